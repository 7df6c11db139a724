#pragma once

#include "model/QBStyledText.h"

#include <QList>
#include <QString>

#include <cstdint>

// What the caption page editor decides about the text of its cards, apart from any widget: the
// card and popover widths, the protected prefix, Split, the merge of a card into the previous one,
// the rule for Return, the bold and italic toggles and the boxes drawn behind the lines. The
// editor's widgets only apply these answers. Lengths and offsets are UTF-16 code units.
namespace editortext {

// --- Styled text pieces ---
// The characters [start, start + length) of the text, with the runs that cover them cut to them.
QBStyledText slice(const QBStyledText& text, qsizetype start, qsizetype length);
QBStyledText sliceFrom(const QBStyledText& text, qsizetype start);
// `a` then `b`, the runs of `b` shifted behind `a`.
QBStyledText concat(const QBStyledText& a, const QBStyledText& b);
// The non-empty pieces between newline characters, in order, each keeping its runs. A text that is
// empty or holds only newlines has none.
QList<QBStyledText> lines(const QBStyledText& text);
QStringList lines(const QString& text);
// Whether the text holds anything but white space and newlines.
bool hasContent(const QString& text);

// --- Widths ---
// The width of a card for `maxCharactersPerLine` (40 below 1) characters, given the width of the
// 26 lower-case letters in the editor's font: room for that many average letters plus 10 points on
// each side.
double cardWidth(double alphabetWidth, int64_t maxCharactersPerLine);
// The popover's width for `count` cards (at least one): every card and its spacing while the strip
// fits 1000 points; beyond that as many whole cards as fit and a quarter of the next.
double popoverWidthForPageCount(int64_t count, double cardWidth);
inline constexpr double kPopoverHeight = 209;
// The least popover width at which the bottom row's two groups do not overlap: the left group
// (page arrows, Split, Bold, Italic) ends at `leftGroupRight`, 10 points are kept after it, and the
// right group (Delete or Cancel, to the right edge) needs `rightGroupWidth`.
inline double minPopoverWidth(double leftGroupRight, double rightGroupWidth) {
  return leftGroupRight + 10.0 + rightGroupWidth;
}

// --- The cards' delete badges ---
// The sRGB grey levels (0 to 255) of a badge: its background, its 1-point border and the tint of
// its cross; brighter on the active card.
struct BadgeGreys {
  int background = 0;
  int border = 0;
  int symbol = 0;
  friend bool operator==(const BadgeGreys&, const BadgeGreys&) = default;
};
inline constexpr BadgeGreys deleteBadgeGreys(bool active) {
  return active ? BadgeGreys{165, 200, 65} : BadgeGreys{121, 142, 61};
}

// --- The protected prefix ---
struct Range {
  qsizetype location = 0;
  qsizetype length = 0;
  friend bool operator==(const Range&, const Range&) = default;
};
// A proposed selection moved out of the first `prefix` characters: a range starting inside them
// starts at `prefix` and loses what lay before (never below 0 long).
Range clampSelection(Range proposed, qsizetype prefix);
// Whether a change of `range` may happen: only at or after the prefix.
bool mayChangeText(Range range, qsizetype prefix);

// --- Split ---
// Where Split cuts: the caret or the start of the selection, never inside the prefix.
qsizetype splitCut(qsizetype textLength, Range selection, qsizetype prefix);
// Split is offered when both the text from the prefix to the cut and from the cut to the end hold
// something other than white space.
bool splitEnabled(const QString& text, Range selection, qsizetype prefix);
// The pieces of a Split: the card keeps `before`; `middle` (the selection) and `after` become new
// cards when they hold something. Only spaces and tabs are trimmed at the cuts. `happens` is false
// when neither the middle nor the after piece holds anything.
struct SplitResult {
  bool happens = false;
  QBStyledText before;
  QList<QBStyledText> newCards;  // the middle and / or the after piece, in order
};
SplitResult split(const QBStyledText& text, Range selection, qsizetype prefix);

// --- Merge ---
// A card merged into the previous one: the joined text and where the caret goes. A space (plain,
// as typed) joins the two only when neither side has one at the seam.
struct MergeResult {
  QBStyledText text;
  qsizetype caret = 0;
};
MergeResult merge(const QBStyledText& previous, const QBStyledText& current);

// --- Return ---
// Return with the caret at `caret` (no selection): the range that the line break replaces. The
// space just before the caret (past the prefix) or else the one just after it is replaced;
// elsewhere the break is inserted (an empty range at the caret).
Range returnReplacement(const QString& text, qsizetype caret, qsizetype prefix);

// --- Bold and italic ---
enum Trait : int { Italic = 1, Bold = 2 };
// A run of the selection as the text view has it: `hasFont` false for a run without a font of its
// own, which counts as lacking every trait.
struct TraitRun {
  bool hasFont = true;
  bool bold = false;
  bool italic = false;
};
bool runHasTrait(const TraitRun& run, Trait trait);
// Whether every run of the selection has the trait (false for none).
bool selectionHasTrait(const QList<TraitRun>& runs, Trait trait);
// The toggle of a selection: the trait removed when every run had it, added otherwise.
bool toggledTraitValue(const QList<TraitRun>& runs, Trait trait);
// Ctrl+B and Ctrl+I count only with Ctrl alone: none of Shift, Alt and Meta.
enum class StyleShortcut { None, Bold, Italic };
StyleShortcut styleShortcut(int key, bool ctrl, bool shift, bool alt, bool meta);

// --- Boxes behind the lines and selection bands ---
struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};
// The box behind a line whose used rectangle starts at `usedX` and is `usedWidth` wide with its
// baseline at `baseline`, for a font of `ascent` and `descent` (both positive): 4 points wider than
// the text on each side, 2 taller above and below, raised by one. No box for an empty line.
bool lineBox(double usedX, double usedWidth, double baseline, double ascent, double descent, Box* out);
// A selection band over a fragment of the line at `lineTop` whose first baseline lies `baselineOffset`
// below it: the height of the boxes.
Box selectionBand(double x, double width, double lineTop, double baselineOffset, double ascent, double descent);

}  // namespace editortext
