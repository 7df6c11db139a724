/*
 * Works out values for a caption card editor: styled text pieces, offsets, widths and boxes, with
 * no stored state and no widget calls. Styled cuts go through slice, which clamps its range, so
 * split and lines keep text and runs in step by calling it. split and splitEnabled both take the
 * cut from splitCut, so they judge the same point. A prefix counts protected leading characters,
 * and zero or less protects nothing.
 */
#include "CaptionPageEditorText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace editortext {

namespace {

bool isSpaceOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// The piece [start, end) without the spaces and tabs at the sides asked for.
QBStyledText trimmedSlice(const QBStyledText& text, qsizetype start, qsizetype end, bool leading, bool trailing) {
  if (leading)
    while (start < end && isSpaceOrTab(text.text.at(start))) ++start;
  // This loop stops at the start that the leading trim has already moved, so a piece of blanks
  // ends up empty instead of crossing over.
  if (trailing)
    while (end > start && isSpaceOrTab(text.text.at(end - 1))) --end;
  return slice(text, start, end - start);
}

}  // namespace

QBStyledText slice(const QBStyledText& text, qsizetype start, qsizetype length) {
  const qsizetype size = text.text.size();
  start = std::clamp<qsizetype>(start, 0, size);
  // A negative length counts as zero and the end stops at the text: start 3 and length 10 in a
  // text of 5 give [3, 5).
  const qsizetype end = std::clamp<qsizetype>(start + std::max<qsizetype>(length, 0), start, size);
  QBStyledText out(text.text.mid(start, end - start));
  for (const QBStyledTextRun& run : text.runs) {
    const qsizetype from = std::max(run.start, start);
    const qsizetype to = std::min(run.start + run.length, end);
    // A run outside the cut ends here. A run [2, 6) cut to [4, 10) overlaps in [4, 6) and is
    // stored with start 0 and length 2.
    if (to <= from) continue;
    out.runs.append({from - start, to - from, run.bold, run.italic});
  }
  return out;
}

QBStyledText sliceFrom(const QBStyledText& text, qsizetype start) { return slice(text, start, text.text.size() - start); }

QBStyledText concat(const QBStyledText& a, const QBStyledText& b) {
  QBStyledText out = a;
  out.text += b.text;
  for (QBStyledTextRun run : b.runs) {
    // The shift is the length of the first text alone, since out.text already holds both.
    run.start += a.text.size();
    out.runs.append(run);
  }
  return out;
}

QList<QBStyledText> lines(const QBStyledText& text) {
  QList<QBStyledText> out;
  qsizetype start = 0;
  const qsizetype size = text.text.size();
  // The index runs up to size itself, so a last piece without a closing newline is still added.
  for (qsizetype i = 0; i <= size; ++i) {
    if (i < size && text.text.at(i) != QLatin1Char('\n')) continue;
    if (i > start) out.append(slice(text, start, i - start));
    start = i + 1;
  }
  return out;
}

QStringList lines(const QString& text) {
  QStringList out;
  for (const QString& piece : text.split(QLatin1Char('\n')))
    if (!piece.isEmpty()) out << piece;
  return out;
}

bool hasContent(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

double cardWidth(double alphabetWidth, int64_t maxCharactersPerLine) {
  const int64_t n = maxCharactersPerLine < 1 ? 40 : maxCharactersPerLine;
  // An alphabet 260 wide and 40 characters give 260 / 26 * 40 + 20 = 420.
  return std::ceil(alphabetWidth / 26.0 * double(n)) + 20.0;
}

double popoverWidthForPageCount(int64_t count, double cardWidth) {
  const double k = double(std::max<int64_t>(count, 1));
  const double step = cardWidth + 12.0;
  const double strip = k * step + 30.0;
  if (strip <= 1000.0) return strip + 40.0;
  // Cards 200 wide have a step of 212: four make a strip of 878 and a width of 918, while five
  // make 1090, so the width becomes 4 * 212 + 50 + 40 = 938.
  const double whole = std::max(std::floor(1000.0 / step), 1.0);
  return whole * step + cardWidth * 0.25 + 40.0;
}

Range clampSelection(Range proposed, qsizetype prefix) {
  if (prefix <= 0 || proposed.location >= prefix) return proposed;
  // With a prefix of 4, a selection at 2 of length 5 becomes one at 4 of length 3.
  return {prefix, std::max<qsizetype>(proposed.location + proposed.length - prefix, 0)};
}

bool mayChangeText(Range range, qsizetype prefix) { return prefix <= 0 || range.location >= prefix; }

qsizetype splitCut(qsizetype textLength, Range selection, qsizetype prefix) {
  const qsizetype p = std::max<qsizetype>(prefix, 0);
  // The outer minimum lets the text length win over a prefix longer than the text.
  return std::min(std::max(p, std::min(selection.location, textLength)), textLength);
}

bool splitEnabled(const QString& text, Range selection, qsizetype prefix) {
  const qsizetype p = std::min(std::max<qsizetype>(prefix, 0), text.size());
  const qsizetype cut = splitCut(text.size(), selection, prefix);
  return hasContent(text.mid(p, cut - p)) && hasContent(text.mid(cut));
}

SplitResult split(const QBStyledText& text, Range selection, qsizetype prefix) {
  SplitResult result;
  const qsizetype length = text.text.size();
  const qsizetype cut = splitCut(length, selection, prefix);
  const qsizetype end = std::min(selection.location + selection.length, length);
  // A selection that ends inside the prefix lies before the cut; the maximum then makes the middle
  // empty instead of negative.
  const qsizetype m = std::max(cut, end);
  const QBStyledText middle = trimmedSlice(text, cut, m, true, true);
  const QBStyledText after = trimmedSlice(text, m, length, true, false);
  const bool middleHas = hasContent(middle.text);
  const bool afterHas = hasContent(after.text);
  if (!middleHas && !afterHas) return result;
  result.happens = true;
  // In "one two three" with "two" selected, the cut is 4 and m is 7, which gives "one", "two" and
  // "three".
  result.before = trimmedSlice(text, 0, cut, false, true);
  if (middleHas) result.newCards.append(middle);
  if (afterHas) result.newCards.append(after);
  return result;
}

MergeResult merge(const QBStyledText& previous, const QBStyledText& current) {
  if (previous.text.isEmpty()) return {current, 0};
  if (current.text.isEmpty()) return {previous, previous.text.size()};
  if (!isSpaceOrTab(previous.text.back()) && !isSpaceOrTab(current.text.front()))
    return {concat(concat(previous, QBStyledText(QStringLiteral(" "))), current), previous.text.size() + 1};
  return {concat(previous, current), previous.text.size()};
}

Range returnReplacement(const QString& text, qsizetype caret, qsizetype prefix) {
  caret = std::clamp<qsizetype>(caret, 0, text.size());
  // The strict comparison matters: with the caret right at the prefix, the character before it
  // belongs to the prefix and must stay.
  if (caret > prefix && caret > 0 && text.at(caret - 1) == QLatin1Char(' ')) return {caret - 1, 1};
  if (caret < text.size() && text.at(caret) == QLatin1Char(' ')) return {caret, 1};
  return {caret, 0};
}

bool runHasTrait(const TraitRun& run, Trait trait) {
  if (!run.hasFont) return false;
  return trait == Bold ? run.bold : run.italic;
}

bool selectionHasTrait(const QList<TraitRun>& runs, Trait trait) {
  // std::all_of is true for an empty list, so that case is answered first.
  if (runs.isEmpty()) return false;
  return std::all_of(runs.begin(), runs.end(), [trait](const TraitRun& run) { return runHasTrait(run, trait); });
}

bool toggledTraitValue(const QList<TraitRun>& runs, Trait trait) { return !selectionHasTrait(runs, trait); }

StyleShortcut styleShortcut(int key, bool ctrl, bool shift, bool alt, bool meta) {
  if (!ctrl || shift || alt || meta) return StyleShortcut::None;
  if (key == 'B') return StyleShortcut::Bold;
  if (key == 'I') return StyleShortcut::Italic;
  return StyleShortcut::None;
}

bool lineBox(double usedX, double usedWidth, double baseline, double ascent, double descent, Box* out) {
  if (usedWidth <= 0) return false;
  // A null out is allowed; the caller then learns only whether there is a box.
  if (out) *out = {usedX - 4.0, baseline - ascent - 1.0, usedWidth + 8.0, ascent + descent + 4.0};
  return true;
}

Box selectionBand(double x, double width, double lineTop, double baselineOffset, double ascent, double descent) {
  return {x, lineTop + baselineOffset - ascent, width, ascent + descent + 4.0};
}

}  // namespace editortext
