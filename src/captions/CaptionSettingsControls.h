#pragma once

#include <QString>

#include <cstdint>
#include <limits>

// What the caption settings sheet's controls decide, without a display: the sample phrases of the
// choice tiles with their marked word, where a phrase sits in its tile, and which keystrokes a
// limit field takes.
namespace captioncontrols {

// The not-found location: a sample without a marked word.
inline constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

// The marked word of a sample phrase, in UTF-16 code units of the phrase without its braces.
struct MarkedRange {
  int64_t location = kNotFound;
  int64_t length = 0;
  bool found() const { return location != kNotFound; }
  friend bool operator==(const MarkedRange&, const MarkedRange&) = default;
};

// The sample text without any "{" or "}". `marked` (when given) gets the word between the first
// "{" and the first "}" when both exist in that order, else the not-found range.
QString phraseFromMarkedString(const QString& marked, MarkedRange* markedRange = nullptr);

// Where a phrase is anchored in its tile: 0 from the left edge (the marked word starts the phrase),
// 2 from the right edge (it ends the phrase), 1 centred (inside, or no marked word).
inline constexpr int kHugLeft = 0;
inline constexpr int kHugCentre = 1;
inline constexpr int kHugRight = 2;
int hugForMarkedRange(const MarkedRange& range, int64_t phraseLength);

// The inset of a phrase anchored at an edge of its tile.
inline constexpr double kContentInset = 12;
// The x at which content `width` wide starts in a tile from `tileLeft`, `tileWidth` wide. Content
// wider than the tile runs past the edge away from its anchor.
double contentOriginXForWidth(double tileLeft, double tileWidth, double width, int hug);
// Whether a tile fades its left and right edges into the background for a hug.
inline bool fadesLeftEdge(int hug) { return hug != kHugLeft; }
inline bool fadesRightEdge(int hug) { return hug != kHugRight; }

// The closed-caption sample's black box behind its text: from `left`, `width` wide; the text
// starts `textInset` right of the box's reference x.
struct ClosedSampleBox {
  double left = 0;
  double width = 0;
  double textX = 0;
};
ClosedSampleBox closedSampleBox(double tileLeft, double tileWidth, double textWidth, int hug);

// Whether a limit field takes a partial entry: not longer than `maxLength` (0: no limit), and made
// only of digits, with "." too when the field has decimals. The empty entry is taken.
bool limitedNumberPartialStringValid(const QString& partial, int maxLength, bool allowsFractionDigits);

}  // namespace captioncontrols
