#pragma once

#include "exchange/ExportDocument.h"
#include "model/QBColor.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <memory>
#include <optional>

// The transcript laid out as printed pages, as data: per page the speaker tags, the chunks of word
// lines with their time stamps, and the footer. The painter draws it on any paged device (the PDF
// writer or a printer); the text dump makes a layout reviewable in tests.

// A stretch of a printed line, in UTF-16 code units.
struct PrintRun {
  qsizetype start = 0;
  qsizetype length = 0;
  friend bool operator==(const PrintRun&, const PrintRun&) = default;
};

// A stretch set in the bold and/or italic form of the text font.
struct PrintFontRun {
  PrintRun run;
  bool bold = false;
  bool italic = false;
  friend bool operator==(const PrintFontRun&, const PrintFontRun&) = default;
};

// One line of words: its text, the stretches in bold or italic, the favourite stretches that get
// the yellow band.
struct PrintLine {
  QString text;
  QList<PrintFontRun> fonts;
  QList<PrintRun> favorites;
};

// One printed line laid out in `font` on a single line, without wrapping, its bold and italic
// stretches applied: what is measured is what is drawn.
struct PrintLineLayout {
  QTextLayout layout;
  QTextLine line;
  PrintLineLayout(const PrintLine& text, const QFont& font);
  double width() const { return line.isValid() ? line.naturalTextWidth() : 0; }
};

// Measures printed text. The application measures with the text engine that draws the pages;
// tests use fixed advances.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // The natural width of a line at `size` points, set without wrapping.
  virtual double lineWidth(const PrintLine& line, double size) const = 0;
  // The default line height of the text font at `size` points.
  virtual double defaultLineHeight(double size) const = 0;
};

// Measures with QTextLayout in `base` (family and style; the size is set per call): the font the
// painter draws in.
class FontTextMeasurer final : public TextMeasurer {
 public:
  explicit FontTextMeasurer(QFont base) : base_(std::move(base)) {}
  double lineWidth(const PrintLine& line, double size) const override;
  double defaultLineHeight(double size) const override;
  // The text font at `size` points (one point is one device-independent pixel).
  QFont fontOfSize(double size) const;

 private:
  QFont base_;
};

// The page geometry and text grid of one layout.
struct PrintMetrics {
  static constexpr double kMargin = 54;
  static constexpr double kFooterHeight = 34;
  // Lines close this far before the words column's edge, so that no line wraps again when drawn.
  static constexpr double kLineEndSlack = 16;
  // Text views: their height is lines x line height plus this, the text 3 points below their top.
  static constexpr double kTextViewExtra = 6;
  static constexpr double kTextInsetY = 3;
  // Fewer slots than this a page could not place a continued range's lines (its tag takes one,
  // the widow rule may hold one back) and the page loop would never end.
  static constexpr int kMinimumLinesPerPage = 3;

  double textSize = 12;
  double paragraphSpacing = 7;
  double lineHeight = 0;  // paragraphSpacing + the font's default line height
  double lineFragmentPadding = 0;  // the text's inset from its views' left edge
  double pageWidth = 0;            // the printable area of one page
  double pageHeight = 0;
  double timestampColumnWidth = 0;
  double wordsViewWidth = 0;
  int linesPerPage = 0;

  // ceil(size x 5.8): 12 gives 70, 10 gives 58, 16 gives 93.
  static double timestampColumnWidthForSize(double size);
  // The text lines that fit above the footer: x = (pageHeight - footer) / lineHeight, whole lines,
  // one more when x's fraction is 0.8 or above; never fewer than kMinimumLinesPerPage.
  static int linesPerPageFor(double pageHeight, double lineHeight);
  // The paper less the 54-point margins, each side rounded half away from zero in single
  // precision: Letter gives 504 x 684, A4 487 x 734.
  static QSizeF printableSize(const ExportPaper& paper);
  // Everything above for a text size, a paper and the measurer's font.
  static PrintMetrics make(double textSize, const ExportPaper& paper, double lineFragmentPadding,
                           const TextMeasurer& measurer);
};

// A speaker tag: the range's speaker name (" (continued)" on a continuation) over a bar.
struct PrintTag {
  int slot = 0;
  QString name;
  bool continued = false;
  std::optional<QBColor> color;  // none for a colour name outside the palette: no fill
};

// Lines of one range placed together under a tag, from slot `slot` down.
struct PrintChunk {
  int slot = 0;
  QList<PrintLine> lines;
  QStringList times;  // parallel to lines; empty where no sentence begins
};

struct PrintPage {
  int number = 1;
  QList<PrintTag> tags;
  QList<PrintChunk> chunks;
};

// The pages of a whole transcript.
class PrintLayout {
 public:
  // Lays out every speaker range of `transcript` (its words already the clean or verbatim ones).
  // A transcript without speaker ranges gives one page holding only its footer.
  static PrintLayout build(const ExportTranscript& transcript, const QString& fileName, const PrintMetrics& metrics,
                           const TextMeasurer& measurer);

  const PrintMetrics& metrics() const { return metrics_; }
  const QString& fileName() const { return fileName_; }
  const QList<PrintPage>& pages() const { return pages_; }
  int pageCount() const { return int(pages_.size()); }
  // The rectangle of page `n` (from 1) in the tall view of all pages stacked.
  QRectF rectForPage(int n) const;
  // Where slot `slot` of a page begins, from the page's top.
  double originYForSlot(int slot) const { return metrics_.lineHeight * slot; }

  // One line per slot: "page N", then "  slot  kind  text" rows (tag, line with its time stamp,
  // favourites in [brackets], bold and italic runs listed), then the footer.
  QString dump() const;

  // Lines of one range's words (exposed for the table tests).
  struct RangeLines {
    QList<PrintLine> lines;
    QStringList times;
  };
  static RangeLines linesOfRange(const ExportSpeakerRange& range, const ExportTranscript& transcript,
                                 const PrintMetrics& metrics, const TextMeasurer& measurer);

 private:
  void placeRange(const ExportSpeakerRange& range, const RangeLines& lines);
  void addPage();

  PrintMetrics metrics_;
  QString fileName_;
  QList<PrintPage> pages_;
  int nextLineOnPage_ = 0;
};
