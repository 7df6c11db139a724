#pragma once

#include "model/QBModelFwd.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// A run of row text, in UTF-16 code units.
struct QBTextRun {
  qint64 location = 0;
  qint64 length = 0;
  qint64 end() const { return location + length; }
  friend bool operator==(const QBTextRun&, const QBTextRun&) = default;
};

// The word states a row paints from its runs. Runs of one style are joined across the single
// space between consecutive words, never across a paragraph break, so a favourite phrase is one
// band.
enum class QBRowStyle { NotHeard, Favorite, Group, VerbatimOnly, Overridden };
inline constexpr int QBRowStyleCount = 5;

// The styled text of one speaker range's words row: the string, the style runs, the per-word
// emphasis and font runs, and the row's layout on the line grid.
//
// Only fonts go into the layout. Colours, backgrounds, underline, strike-through and emphasis
// are painted from the runs, so restyling a word (heard, favourite) changes runs and repaints
// without laying the row out again.
class QBRowText {
 public:
  struct FontRun {
    QBTextRun run;
    bool bold = false;
    bool italic = false;
  };
  // One paragraph of the row, laid out on its own; `top` is its first line's y in the row.
  struct Paragraph {
    qint64 start = 0;  // offset of its first character in the row string
    QString text;
    std::vector<FontRun> fonts;  // relative to `start`
    std::unique_ptr<QTextLayout> layout;
    double top = 0;
    int lineCount() const { return layout ? layout->lineCount() : 0; }
  };

  // Builds the text of `words` (one range's words in order), writing each word's characterStart,
  // characterEnd and renderedInSpeakerRange. Group runs are kept only when `underlineGroups`.
  static std::shared_ptr<QBRowText> build(std::span<const QBWordPtr> words, const QBSpeakerRangePtr& range,
                                          bool underlineGroups);

  const QString& string() const { return string_; }
  const std::vector<QBWordPtr>& words() const { return words_; }
  const std::vector<QBTextRun>& runs(QBRowStyle style) const { return runs_[static_cast<int>(style)]; }
  const std::vector<QBTextRun>& emphasis() const { return emphasis_; }
  const std::vector<FontRun>& fonts() const { return fonts_; }

  // Lays the row out `width` points wide in `font`, each line one `lineHeight` below the last
  // and a free line between paragraphs. Paragraphs of `previous` whose text, fonts, width and
  // font are unchanged are taken over without new layout. Returns the row's text height.
  double layout(const QFont& font, double width, double lineHeight, QBRowText* previous = nullptr);
  const std::vector<Paragraph>& paragraphs() const { return paragraphs_; }
  double height() const { return height_; }
  // The line grid of the last layout().
  double lineHeight() const { return layoutLineHeight_; }
  // How many paragraphs the last layout() had to lay out itself (the others were taken over).
  int paragraphsLaidOut() const { return paragraphsLaidOut_; }

  // Where `run` lies after layout(): one rectangle per line it touches, a full grid line high, in
  // row coordinates.
  std::vector<QRectF> lineRectsOfRun(QBTextRun run) const;
  // The band painted behind a background run (`pad` wider on each side): a one-line row's band
  // reaches 3 points below the line, as does a band on the view's last line (the view being
  // `viewHeight` high); other bands leave the line spacing clear, 5 points on the run's first
  // and last line and 7 on lines it crosses whole. A line of the free line between paragraphs
  // gets no band.
  std::vector<QRectF> backgroundRects(QBTextRun run, double pad, double viewHeight) const;
  // The band of one line's piece of a background run, by the rule above: `piece` is the piece a
  // full `grid` line high in the view's coordinates. The printed transcript fills its favourite
  // bands by the same rule on the export line grid.
  static QRectF backgroundBand(const QRectF& piece, double pad, double grid, double viewHeight, bool oneLineText,
                               bool crossedWhole);
  // The outline around an emphasised run: 2 points wider on each side than the word, as high as
  // its background would be, inset half a point for a one-point stroke.
  std::vector<QRectF> emphasisRects(QBTextRun run, double viewHeight) const;

  // The character under `point` (row coordinates), without the fraction: a point beside a line
  // gives its nearest end, one in the free line after a paragraph the paragraph's last line, one
  // below the text the last line. -1 before layout or for an empty row.
  qint64 characterIndexAt(const QPointF& point) const;
  // The line holding character `c`: its top in the row and its baseline below that top; null
  // outside the text or before layout.
  struct LinePlace {
    double top = 0;
    double ascent = 0;
  };
  std::optional<LinePlace> lineOfCharacter(qint64 c) const;

  // Adds or removes a style over characters of the row. A run outside the row text is logged
  // with `caller` and skipped; returns whether it was applied.
  bool addStyle(QBRowStyle style, QBTextRun run, const char* caller);
  bool removeStyle(QBRowStyle style, QBTextRun run, const char* caller);
  // Whether `run` lies inside the row text (logged with `caller` when not).
  bool checkRun(QBTextRun run, const char* caller) const;

 private:
  QString string_;
  std::vector<QBWordPtr> words_;
  std::array<std::vector<QBTextRun>, QBRowStyleCount> runs_;
  std::vector<QBTextRun> emphasis_;
  std::vector<FontRun> fonts_;
  std::vector<Paragraph> paragraphs_;
  QFont layoutFont_;
  double layoutWidth_ = -1;
  double layoutLineHeight_ = -1;
  double height_ = 0;
  int paragraphsLaidOut_ = 0;
};

// The words of `words` (sorted by start) that start in [start, end), found by binary search.
std::span<const QBWordPtr> wordsStartingIn(const std::vector<QBWordPtr>& words, qint64 start, qint64 end);
