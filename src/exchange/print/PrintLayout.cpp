#include "exchange/print/PrintLayout.h"

#include "state/TextMetrics.h"
#include "exchange/formats/TranscriptText.h"
#include "model/QBText.h"

#include <QMap>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

// --- Measuring ---

QFont FontTextMeasurer::fontOfSize(double size) const {
  QFont font = base_;
  // As the transcript's own text: sizes in points, one point one device-independent pixel.
  font.setPixelSize(std::max(1, int(std::lround(size))));
  return font;
}

PrintLineLayout::PrintLineLayout(const PrintLine& text, const QFont& font) : layout(text.text, font) {
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  QList<QTextLayout::FormatRange> formats;
  for (const PrintFontRun& run : text.fonts) {
    QTextCharFormat format;
    format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(run.italic);
    formats << QTextLayout::FormatRange{int(run.run.start), int(run.run.length), format};
  }
  layout.setFormats(formats);
  layout.beginLayout();
  line = layout.createLine();
  if (line.isValid()) {
    line.setLineWidth(std::numeric_limits<int>::max() / 4);
    line.setPosition({0, 0});
  }
  layout.endLayout();
}

double FontTextMeasurer::lineWidth(const PrintLine& line, double size) const {
  return PrintLineLayout(line, fontOfSize(size)).width();
}

double FontTextMeasurer::defaultLineHeight(double size) const { return TextMetrics::defaultLineHeight(fontOfSize(size)); }

// --- Metrics ---

double PrintMetrics::timestampColumnWidthForSize(double size) { return std::ceil(size * 5.8); }

int PrintMetrics::linesPerPageFor(double pageHeight, double lineHeight) {
  if (!(lineHeight > 0)) return kMinimumLinesPerPage;
  const double x = (pageHeight - kFooterHeight) / lineHeight;
  const double f = std::floor(x);
  const double lines = x - f >= 0.8 ? std::ceil(x) : f;
  // A text size that leaves fewer slots would never finish laying out a long range.
  if (!(lines >= kMinimumLinesPerPage)) return kMinimumLinesPerPage;
  return int(std::min(lines, double(std::numeric_limits<int>::max() / 2)));
}

QSizeF PrintMetrics::printableSize(const ExportPaper& paper) {
  const float width = float(paper.width - 2 * kMargin);
  const float height = float(paper.height - 2 * kMargin);
  return {std::round(width), std::round(height)};
}

PrintMetrics PrintMetrics::make(double textSize, const ExportPaper& paper, double lineFragmentPadding,
                                const TextMeasurer& measurer) {
  PrintMetrics m;
  m.textSize = textSize;
  m.paragraphSpacing = TextMetrics::paragraphSpacingForSize(textSize);
  m.lineHeight = m.paragraphSpacing + measurer.defaultLineHeight(textSize);
  m.lineFragmentPadding = lineFragmentPadding;
  const QSizeF page = printableSize(paper);
  m.pageWidth = page.width();
  m.pageHeight = page.height();
  m.timestampColumnWidth = timestampColumnWidthForSize(textSize);
  m.wordsViewWidth = m.pageWidth - m.timestampColumnWidth;
  m.linesPerPage = linesPerPageFor(m.pageHeight, m.lineHeight);
  return m;
}

// --- Lines of a range ---

namespace {

// The line under construction.
class LineBuilder {
 public:
  PrintLine line;

  // The word's text (with its joining space when the line is not empty) in the word's fonts.
  PrintLine withPiece(const ExportWord& word) const {
    PrintLine trial = line;
    appendPiece(trial, word);
    return trial;
  }
  void append(const ExportWord& word) { appendPiece(line, word); }

  // A favourite word: one stretch with the favourite before it on this line, space included;
  // otherwise a stretch of its own after the space that will join it.
  void recordFavorite(const ExportWord& word, bool previousFavorite) {
    if (!word.favorite) return;
    if (previousFavorite && !line.favorites.isEmpty()) {
      line.favorites.last().length += word.text.size() + 1;
      return;
    }
    const qsizetype start = line.text.isEmpty() ? 0 : line.text.size() + 1;
    line.favorites << PrintRun{start, word.text.size()};
  }

  PrintLine take() {
    PrintLine closed = std::move(line);
    line = PrintLine{};
    return closed;
  }

 private:
  static void appendPiece(PrintLine& target, const ExportWord& word) {
    const qsizetype start = target.text.size();
    if (!target.text.isEmpty()) target.text += QLatin1Char(' ');
    target.text += word.text;
    if (!word.bold && !word.italic) return;
    // The bold or italic covers the joining space too.
    const PrintRun run{start, target.text.size() - start};
    if (!target.fonts.isEmpty()) {
      PrintFontRun& last = target.fonts.last();
      if (last.bold == word.bold && last.italic == word.italic && last.run.start + last.run.length == start) {
        last.run.length += run.length;
        return;
      }
    }
    target.fonts << PrintFontRun{run, word.bold, word.italic};
  }
};

}  // namespace

PrintLayout::RangeLines PrintLayout::linesOfRange(const ExportSpeakerRange& range, const ExportTranscript& transcript,
                                                  const PrintMetrics& metrics, const TextMeasurer& measurer) {
  RangeLines out;
  LineBuilder builder;
  QString pendingTime;
  bool previousFavorite = false;
  bool sentenceEnded = false;
  const double limit = metrics.wordsViewWidth - PrintMetrics::kLineEndSlack;
  const auto closeLine = [&] {
    out.lines << builder.take();
    out.times << pendingTime;
    pendingTime.clear();
  };
  for (qsizetype i = 0; i < range.words.size(); ++i) {
    const ExportWord& word = range.words.at(i);
    const double trial = measurer.lineWidth(builder.withPiece(word), metrics.textSize);
    if (trial > limit || word.newParagraph) {
      // Closed even when empty: a word too wide for any line stands on a line of its own.
      closeLine();
      if (word.newParagraph) {
        out.lines << PrintLine{};
        out.times << QString();
      }
      builder.recordFavorite(word, false);
      builder.append(word);
    } else {
      builder.recordFavorite(word, previousFavorite);
      builder.append(word);
    }
    if (i == 0 || (sentenceEnded && pendingTime.isEmpty())) pendingTime = exporttext::timeText(transcript, word.start);
    sentenceEnded = qbtext::hasStoppingPunctuation(word.text);
    previousFavorite = word.favorite;
  }
  // A range without words still has its one (empty) line.
  closeLine();
  return out;
}

// --- Pages ---

void PrintLayout::addPage() {
  PrintPage page;
  page.number = int(pages_.size()) + 1;
  pages_ << std::move(page);
  nextLineOnPage_ = 0;
}

void PrintLayout::placeRange(const ExportSpeakerRange& range, const RangeLines& lines) {
  const int perPage = metrics_.linesPerPage;
  qsizetype completed = 0;
  qsizetype pending = lines.lines.size();
  while (pending > 0) {
    const int free = perPage - nextLineOnPage_;
    // A range's first chunk starts a page rather than leave its tag with no line or one line
    // of several under it at the foot of a page.
    const bool firstChunkTooLow = completed == 0 && (free < 2 || (free == 2 && pending >= 2));
    if (pages_.isEmpty() || nextLineOnPage_ >= perPage || firstChunkTooLow) addPage();
    // A continuation never opens with the blank line of a paragraph break.
    if (completed > 0 && lines.lines.at(completed).text.isEmpty()) {
      ++completed;
      --pending;
    }
    const int available = perPage - nextLineOnPage_;
    PrintPage& page = pages_.last();
    page.tags << PrintTag{nextLineOnPage_,
                          completed > 0 ? range.speakerName + QStringLiteral(" (continued)") : range.speakerName,
                          completed > 0, range.speakerColor};
    ++nextLineOnPage_;

    qsizetype count = 0;
    qsizetype placed = 0;
    if (pending < available) {
      count = placed = pending;
    } else {
      count = placed = perPage - nextLineOnPage_;
      // A paragraph's first line never stands alone at the foot of a page: it moves on, and the
      // page's last slot stays blank.
      const qsizetype last = completed + count - 1;
      if (count > 0 && !lines.lines.at(last).text.isEmpty() && last >= 1 && lines.lines.at(last - 1).text.isEmpty())
        placed = count - 1;
    }
    if (placed > 0) {
      page.chunks << PrintChunk{nextLineOnPage_, lines.lines.mid(completed, placed), lines.times.mid(completed, placed)};
    }
    nextLineOnPage_ += int(count);
    completed += placed;
    pending -= placed;
  }
}

PrintLayout PrintLayout::build(const ExportTranscript& transcript, const QString& fileName, const PrintMetrics& metrics,
                               const TextMeasurer& measurer) {
  PrintLayout layout;
  layout.metrics_ = metrics;
  layout.fileName_ = fileName;
  for (const ExportSpeakerRange& range : transcript.ranges)
    layout.placeRange(range, linesOfRange(range, transcript, metrics, measurer));
  // A document has at least one page, even one with nothing but its footer.
  if (layout.pages_.isEmpty()) layout.addPage();
  return layout;
}

QRectF PrintLayout::rectForPage(int n) const {
  return {0, (n - 1) * metrics_.pageHeight, metrics_.pageWidth, metrics_.pageHeight};
}

// --- Dump ---

namespace {

QString dumpLine(const PrintLine& line) {
  QString text = line.text;
  // Favourite stretches in brackets, inserted from the back so earlier offsets hold.
  QList<PrintRun> favorites = line.favorites;
  std::sort(favorites.begin(), favorites.end(), [](const PrintRun& a, const PrintRun& b) { return a.start > b.start; });
  for (const PrintRun& run : favorites) {
    text.insert(std::min(run.start + run.length, text.size()), QLatin1Char(']'));
    text.insert(std::min(run.start, text.size()), QLatin1Char('['));
  }
  for (const PrintFontRun& run : line.fonts) {
    text += QStringLiteral("  {%1%2 %3+%4}")
                .arg(run.bold ? QStringLiteral("b") : QString(), run.italic ? QStringLiteral("i") : QString())
                .arg(run.run.start)
                .arg(run.run.length);
  }
  return text;
}

}  // namespace

QString PrintLayout::dump() const {
  QString out = QStringLiteral("%1 x %2 pt, %3 lines of %4 pt a page, words %5 pt, times %6 pt\n")
                    .arg(metrics_.pageWidth)
                    .arg(metrics_.pageHeight)
                    .arg(metrics_.linesPerPage)
                    .arg(metrics_.lineHeight)
                    .arg(metrics_.wordsViewWidth)
                    .arg(metrics_.timestampColumnWidth);
  for (const PrintPage& page : pages_) {
    out += QStringLiteral("page %1\n").arg(page.number);
    // Tags and chunks by slot.
    QMap<int, QString> rows;
    for (const PrintTag& tag : page.tags) rows.insert(tag.slot, QStringLiteral("tag   ") + tag.name);
    for (const PrintChunk& chunk : page.chunks) {
      for (qsizetype k = 0; k < chunk.lines.size(); ++k) {
        QString row = QStringLiteral("line  ") + dumpLine(chunk.lines.at(k));
        if (!chunk.times.at(k).isEmpty()) row += QStringLiteral("  @") + chunk.times.at(k);
        rows.insert(chunk.slot + int(k), row);
      }
    }
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
      out += QStringLiteral("%1  %2\n").arg(it.key(), 3).arg(it.value());
    out += QStringLiteral("  footer  %1 | %2\n").arg(fileName_).arg(page.number);
  }
  return out;
}
