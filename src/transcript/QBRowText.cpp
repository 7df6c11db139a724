/*
 * Turns a run of words into one row of text, lays it out on a fixed line grid and answers geometry
 * questions about it. build() joins the words into a string and records style runs as character
 * positions in it; layout() then cuts the string into paragraphs, each with its own QTextLayout.
 * The rectangle and hit-testing methods read those paragraphs, so they give nothing useful until
 * layout() has run. Outside the paragraphs positions count from the start of the row, inside them
 * from the start of the paragraph.
 */
#include "QBRowText.h"

#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"

#include <QHash>
#include <QTextOption>

#include <algorithm>

// The words must be sorted by start time, since both ends are found by binary search. The interval
// is half-open: with starts 0, 5 and 10, asking for 5 to 10 yields only the word at 5. The second
// search begins where the first stopped, so an end before the start gives an empty span.
std::span<const QBWordPtr> wordsStartingIn(const std::vector<QBWordPtr>& words, qint64 start, qint64 end) {
  const auto byStart = [](const QBWordPtr& word, qint64 time) { return word->start() < time; };
  const auto first = std::lower_bound(words.begin(), words.end(), start, byStart);
  const auto last = std::lower_bound(first, words.end(), end, byStart);
  return {first, last};
}

// Besides filling the row, this writes each word's character positions and speaker range into the
// shared word objects, so building another row from the same words overwrites them. The character
// end is inclusive: "Hi" and "all" become "Hi all", with positions 0 to 1 and 3 to 5.
std::shared_ptr<QBRowText> QBRowText::build(std::span<const QBWordPtr> words, const QBSpeakerRangePtr& range,
                                            bool underlineGroups) {
  auto row = std::make_shared<QBRowText>();
  row->words_.assign(words.begin(), words.end());
  QString& s = row->string_;
  std::array<bool, QBRowStyleCount> previous{};
  QString previousGroup;
  for (const QBWordPtr& w : row->words_) {
    // The first word's paragraph flag has no effect, so a row does not open with a line break.
    const bool paragraph = !s.isEmpty() && w->newParagraph();
    if (!s.isEmpty()) s.append(paragraph ? QLatin1Char('\n') : QLatin1Char(' '));
    const qint64 start = s.size();
    const qint64 length = w->name().size();
    w->setCharacterStart(start);
    s.append(w->name());
    w->setCharacterEnd(s.size() - 1);
    w->setRenderedInSpeakerRange(range);

    // The place in this array is also the index into runs_, so the order has to match QBRowStyle.
    const std::array<bool, QBRowStyleCount> has{w->status() == QBWordStatusNotHeard, w->favorite(),
                                                !w->groupId().isNull(), w->verbatimOnly(), w->isOverridden()};
    for (int kind = 0; kind < QBRowStyleCount; ++kind) {
      if (!has[kind]) continue;
      // Neighbouring words with the same style share one run that also covers the space between
      // them, hence the extra 1: "Hi all" with both words styled grows from {0, 2} to {0, 6}. A
      // paragraph break starts a new run, and so does a change of group id.
      bool joins = previous[kind] && !paragraph;
      if (kind == static_cast<int>(QBRowStyle::Group)) joins = joins && previousGroup == w->groupId();
      auto& runs = row->runs_[kind];
      if (joins && !runs.empty())
        runs.back().length += length + 1;
      else
        runs.push_back({start, length});
    }
    previous = has;
    previousGroup = w->groupId();
    if (w->emphasis()) row->emphasis_.push_back({start, length});
    if (w->bold() || w->italic()) row->fonts_.push_back({{start, length}, w->bold(), w->italic()});
  }
  if (!underlineGroups) row->runs_[static_cast<int>(QBRowStyle::Group)].clear();
  return row;
}

namespace {

bool sameFonts(const std::vector<QBRowText::FontRun>& a, const std::vector<QBRowText::FontRun>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.run == y.run && x.bold == y.bold && x.italic == y.italic;
  });
}

}  // namespace

// Returns the height of the row. Layouts of unchanged paragraphs are moved out of `previous`, not
// copied, so afterwards that row can no longer measure those paragraphs.
double QBRowText::layout(const QFont& font, double width, double lineHeight, QBRowText* previous) {
  // Split into paragraphs with their own font runs.
  paragraphs_.clear();
  qint64 start = 0;
  auto fontRun = fonts_.begin();
  // The comparison includes the string's size, so an empty row still gets one empty paragraph and
  // keeps the height of one line.
  while (start <= string_.size()) {
    qint64 end = string_.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = string_.size();
    Paragraph p;
    p.start = start;
    p.text = string_.mid(start, end - start);
    // The iterator carries on from paragraph to paragraph, which relies on the font runs being in
    // text order. Locations are stored relative to the paragraph, so a paragraph that merely moved
    // within the row still compares equal below.
    for (; fontRun != fonts_.end() && fontRun->run.location < end; ++fontRun)
      p.fonts.push_back({{fontRun->run.location - start, fontRun->run.length}, fontRun->bold, fontRun->italic});
    paragraphs_.push_back(std::move(p));
    start = end + 1;
  }

  // Paragraphs whose text and fonts did not change keep their lines.
  QHash<QString, std::vector<Paragraph*>> reusable;
  // Line breaks and line positions depend on the font, width and line height, so a change in one
  // of them rules out reuse altogether.
  if (previous && previous->layoutFont_ == font && previous->layoutWidth_ == width &&
      previous->layoutLineHeight_ == lineHeight) {
    for (Paragraph& old : previous->paragraphs_)
      if (old.layout) reusable[old.text].push_back(&old);
  }

  paragraphsLaidOut_ = 0;
  double y = 0;
  for (Paragraph& p : paragraphs_) {
    p.top = y;
    if (auto it = reusable.find(p.text); it != reusable.end()) {
      for (Paragraph* old : *it) {
        // A layout already taken is null and gets passed over, so two paragraphs with identical
        // text never claim the same one.
        if (!old->layout || !sameFonts(old->fonts, p.fonts)) continue;
        p.layout = std::move(old->layout);
        break;
      }
    }
    if (!p.layout) {
      ++paragraphsLaidOut_;
      p.layout = std::make_unique<QTextLayout>(p.text, font);
      QTextOption option;
      option.setWrapMode(QTextOption::WordWrap);
      p.layout->setTextOption(option);
      QList<QTextLayout::FormatRange> formats;
      for (const FontRun& run : p.fonts) {
        QTextCharFormat format;
        if (run.bold) format.setFontWeight(QFont::Bold);
        if (run.italic) format.setFontItalic(true);
        formats.append({static_cast<int>(run.run.location), static_cast<int>(run.run.length), format});
      }
      p.layout->setFormats(formats);
      p.layout->beginLayout();
      // Every line advances exactly one grid line, whatever its own height.
      for (int k = 0;; ++k) {
        QTextLine line = p.layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, k * lineHeight));
      }
      p.layout->endLayout();
    }
    // Reused layouts need this as well, because earlier paragraphs may have grown or shrunk.
    p.layout->setPosition(QPointF(0, p.top));
    // A paragraph break leaves one free grid line.
    y += std::max(1, p.lineCount()) * lineHeight + lineHeight;
  }
  // The free line after the last paragraph is taken off again. With a line height of 20,
  // paragraphs of two lines and one line start at 0 and 60, and the height is 80.
  height_ = paragraphs_.empty() ? 0 : y - lineHeight;
  layoutFont_ = font;
  layoutWidth_ = width;
  layoutLineHeight_ = lineHeight;
  return height_;
}

bool QBRowText::checkRun(QBTextRun run, const char* caller) const {
  if (run.location >= 0 && run.length >= 0 && run.end() <= string_.size()) return true;
  qWarning("%s: run (%lld, %lld) lies outside the row text of %lld characters; skipped", caller,
           static_cast<long long>(run.location), static_cast<long long>(run.length),
           static_cast<long long>(string_.size()));
  return false;
}

// Returns false only for a run outside the text; an empty run inside it succeeds and changes
// nothing.
bool QBRowText::addStyle(QBRowStyle style, QBTextRun run, const char* caller) {
  if (!checkRun(run, caller)) return false;
  if (run.length == 0) return true;
  auto& runs = runs_[static_cast<int>(style)];
  // Runs stay sorted and disjoint: the new run swallows every run it overlaps.
  auto first = std::lower_bound(runs.begin(), runs.end(), run.location,
                                [](const QBTextRun& r, qint64 at) { return r.end() < at; });
  // Runs that merely touch are merged too: adding {3, 2} to {0, 3} gives {0, 5}.
  auto last = first;
  QBTextRun merged = run;
  for (; last != runs.end() && last->location <= run.end(); ++last) {
    const qint64 end = std::max(merged.end(), last->end());
    merged.location = std::min(merged.location, last->location);
    merged.length = end - merged.location;
  }
  first = runs.erase(first, last);
  runs.insert(first, merged);
  return true;
}

bool QBRowText::removeStyle(QBRowStyle style, QBTextRun run, const char* caller) {
  if (!checkRun(run, caller)) return false;
  auto& runs = runs_[static_cast<int>(style)];
  std::vector<QBTextRun> kept;
  kept.reserve(runs.size() + 1);
  for (const QBTextRun& r : runs) {
    if (r.end() <= run.location || r.location >= run.end()) {
      kept.push_back(r);
      continue;
    }
    // A run reaching past both ends of the removed part is split: taking {2, 3} out of {0, 10}
    // leaves {0, 2} and {5, 5}.
    if (r.location < run.location) kept.push_back({r.location, run.location - r.location});
    if (r.end() > run.end()) kept.push_back({run.end(), r.end() - run.end()});
  }
  runs = std::move(kept);
  return true;
}

// Gives one rectangle for each laid-out line the run touches, from top to bottom, each a full grid
// line high.
std::vector<QRectF> QBRowText::lineRectsOfRun(QBTextRun run) const {
  std::vector<QRectF> rects;
  for (const Paragraph& p : paragraphs_) {
    // Clips the run to this paragraph. The newline between paragraphs belongs to neither, so a run
    // covering just that yields no rectangle.
    const qint64 from = std::max(run.location, p.start) - p.start;
    const qint64 to = std::min(run.end(), p.start + static_cast<qint64>(p.text.size())) - p.start;
    if (from >= to || !p.layout) continue;
    for (int k = 0; k < p.layout->lineCount(); ++k) {
      const QTextLine line = p.layout->lineAt(k);
      const qint64 lineFrom = std::max<qint64>(from, line.textStart());
      const qint64 lineTo = std::min<qint64>(to, line.textStart() + line.textLength());
      if (lineFrom >= lineTo) continue;
      const double x1 = line.cursorToX(static_cast<int>(lineFrom));
      // A run ending in the line's trailing space stops at the text's end.
      const double x2 = std::min(line.cursorToX(static_cast<int>(lineTo)), line.naturalTextWidth());
      rects.emplace_back(x1, p.top + line.y(), std::max(0.0, x2 - x1), layoutLineHeight_);
    }
  }
  return rects;
}

std::vector<QRectF> QBRowText::backgroundRects(QBTextRun run, double pad, double viewHeight) const {
  std::vector<QRectF> rects = lineRectsOfRun(run);
  const double grid = layoutLineHeight_;
  const bool oneLineRow = paragraphs_.size() == 1 && paragraphs_.front().lineCount() == 1;
  for (size_t i = 0; i < rects.size(); ++i) {
    // Only pieces between the first and the last count as crossed whole.
    const bool crossedWhole = i > 0 && i + 1 < rects.size();
    rects[i] = backgroundBand(rects[i], pad, grid, viewHeight, oneLineRow, crossedWhole);
  }
  return rects;
}

QRectF QBRowText::backgroundBand(const QRectF& piece, double pad, double grid, double viewHeight, bool oneLineText,
                                 bool crossedWhole) {
  const bool bottomLine = piece.y() > viewHeight - (5 + grid);
  // With a grid of 20 and a view height of 100, a piece below y 75 is 23 high; higher up, a middle
  // piece is 13 and a first or last one 15. Text of a single line gets 23 wherever it sits.
  const double height = oneLineText || bottomLine ? grid + 3 : crossedWhole ? grid - 7 : grid - 5;
  return {piece.x() - pad, piece.y(), piece.width() + 2 * pad, height};
}

std::vector<QRectF> QBRowText::emphasisRects(QBTextRun run, double viewHeight) const {
  std::vector<QRectF> rects = lineRectsOfRun(run);
  for (QRectF& r : rects) {
    const bool bottomLine = r.y() > viewHeight - (layoutLineHeight_ + 5);
    // For a grid of 20, a piece at x 10 and 30 wide becomes 33 wide from x 8.5, and 22 high, or 14
    // on the bottom line.
    r = QRectF(r.x() - 2, r.y(), r.width() + 4, bottomLine ? r.height() - 5 : r.height() + 3).adjusted(0.5, 0.5, -0.5, -0.5);
  }
  return rects;
}

// Returns -1 for an empty or not yet laid out row. Otherwise the result may equal the paragraph's
// end, which is a newline or the string's length, so check it before using it as an index.
qint64 QBRowText::characterIndexAt(const QPointF& point) const {
  if (string_.isEmpty() || paragraphs_.empty()) return -1;
  // The paragraph whose lines (or the free line below them) reach the point.
  auto p = std::upper_bound(paragraphs_.begin(), paragraphs_.end(), point.y(),
                            [](double y, const Paragraph& paragraph) { return y < paragraph.top; });
  const Paragraph& paragraph = p == paragraphs_.begin() ? paragraphs_.front() : *std::prev(p);
  if (!paragraph.layout || paragraph.layout->lineCount() == 0) return paragraph.start;
  // The clamp sends a point in the free line to the last line of text: at grid 20, y 50 in a
  // two-line paragraph from 0 gives 2, held to 1.
  const int line = std::clamp(static_cast<int>((point.y() - paragraph.top) / layoutLineHeight_), 0,
                              paragraph.layout->lineCount() - 1);
  const QTextLine l = paragraph.layout->lineAt(line);
  int cursor = l.xToCursor(point.x(), QTextLine::CursorOnCharacter);
  cursor = std::clamp(cursor, l.textStart(), l.textStart() + l.textLength());
  return paragraph.start + cursor;
}

std::optional<QBRowText::LinePlace> QBRowText::lineOfCharacter(qint64 c) const {
  for (const Paragraph& p : paragraphs_) {
    // The paragraph's end is included, so a newline's position, or the end of the text, resolves
    // to the line before it. The next paragraph starts one later, so no position matches twice.
    if (c < p.start || c > p.start + p.text.size() || !p.layout) continue;
    const QTextLine line = p.layout->lineForTextPosition(static_cast<int>(c - p.start));
    if (!line.isValid()) return std::nullopt;
    return LinePlace{p.top + line.y(), line.ascent()};
  }
  return std::nullopt;
}
