/*
 * Computes positions and frames for the window from plain numbers, touching no widget and keeping
 * no state, so callers measure first and apply the result themselves. For the right panel, the
 * stored tab index decides whether the tab view is hidden, tabViewHeight picks a height rule and
 * rightPanelFrames turns that rule into rectangles. Dragging a divider and snapping it after a
 * panel change share constrainSplitPosition, so both settle on the same place.
 */
#include "WindowGeometry.h"

#include <algorithm>
#include <cmath>

namespace window {

QStringList toolbarDefaultItemIdentifiers() { return {kToolbarItemIdentifier}; }

ToolbarPositions toolbarPositions(const ToolbarInputs& in) {
  const double T = in.tabViewWidth;
  const double S = in.speakersWidth;
  const double R = in.rightPanelWidth;
  double O = 0;
  // The extra 1 is the divider. Controls whose width is unknown still count as 1, which keeps O
  // above 0 for the captions button below.
  if (in.openCaptionControlsShown) O = in.openCaptionControlsWidth ? *in.openCaptionControlsWidth + 1 : 1;

  ToolbarPositions out;
  out.toolbarMiddleRightPanelWidth = R + 1;
  // Half the width left for the transcript. With T = 1200, S = 200, R = 400 and no caption
  // controls it is (1200 - 602) / 2 = 299, which puts the offset at 201 + 299 - 240 = 260 and the
  // file display at -913.
  const double margin = (T - (O + (S + 1) + R + 1)) * 0.5;
  out.toolbarMiddleTranscriptOffset = std::floor(static_cast<float>((S + 1) + margin - 240));
  out.currentFileDisplayPosition = -(R + 1 + O - 17 + margin + 230);
  out.captionsButtonPosition = O > 0 ? -(O + R - 30 + 3) : -(O + R - 40 + 3);
  return out;
}

FilesAreaFrames filesAreaFrames(QSizeF container, bool largeSize) {
  const double w = container.width();
  const double h = container.height();
  const double centre = w * 0.5;
  const double top = 10;
  const double height = std::max(0.0, h - 20);
  FilesAreaFrames f;
  const double pendingRight = centre - 10;
  const double filesLeft = centre + 10;
  // A container 1000 wide gives 20 to 490 and 510 to 980 in the small layout. The large one needs
  // 1620; in a narrower container its frames run past the sides.
  const double pendingLeft = largeSize ? pendingRight - 800 : 20;
  const double filesRight = largeSize ? filesLeft + 800 : w - 20;
  f.pending = QRectF(pendingLeft, top, std::max(0.0, pendingRight - pendingLeft), height);
  f.files = QRectF(filesLeft, top, std::max(0.0, filesRight - filesLeft), height);
  return f;
}

// Both constants travel a quarter of the width: at 1200 the logo goes from 0 to -300 and the form
// from 280 to -20.
LogInPose logInStartPose(double w) { return {0, w * 0.25 - 20, 0}; }
LogInPose logInFinalPose(double w) { return {-(w * 0.25), -20, 1}; }

RightPanelTabState rightPanelTabState(qint64 storedIndex, int tabCount) {
  // The range is checked on the 64-bit value, so the cast below cannot cut off a large stored
  // number.
  if (storedIndex < 0 || storedIndex >= tabCount) return {true, -1};
  return {false, static_cast<int>(storedIndex)};
}

qint64 rightPanelTabAfterClick(int selectedSegment, qint64 storedIndex) {
  return selectedSegment == storedIndex ? -1 : selectedSegment;
}

EditingRowPlaces editingRowPlaces(int toolbarWidth, int attributesWidth) {
  constexpr int kEdge = 8;
  constexpr int kGap = 16;
  const int panel = static_cast<int>(kEditingControlsWidth);
  EditingRowPlaces places;
  places.editingX = toolbarWidth / 2 - panel / 2;
  places.attributesX = places.editingX - attributesWidth - kGap;
  if (places.attributesX >= kEdge) return places;
  places.attributesX = kEdge;
  const int clear = kEdge + attributesWidth + kGap;
  // With a row of 200, a toolbar of 800 moves the panel from 160 to 224, just clear of the row. At
  // 600 the right edge stops it at 112 and the two overlap. Below 496 the centred place is kept.
  places.editingX = std::max(places.editingX, std::min(clear, toolbarWidth - kEdge - panel));
  return places;
}

bool clickFocusesSearchField(int selectedSegment, qint64 storedIndex) {
  return rightPanelTabAfterClick(selectedSegment, storedIndex) == kRightPanelSearchTab;
}

TabViewHeight tabViewHeight(const TabViewHeightInputs& in) {
  if (in.tabViewHidden) return {TabViewHeightRule::Hidden, 0};
  const double r = in.aspectRatio;
  const double P = std::ceil(in.mediaPanelHeight);
  const double W = in.rightPanelWidth;
  const double H = in.rightPanelHeight;
  const double C = in.captionControlsHeight;
  const double M = in.minimumHeight;
  // Autofit is for a portrait video too tall to fit at full width above the minimum tab height,
  // when the media panel needs less than that minimum. With r = 1.5, W = 400, H = 900, C = 60, M =
  // 300 and P = 200, 600 exceeds 540 and the tab view gets 200.
  if (r > 1 && r * W > H - C - std::max(P, M) && P > 0 && M > P) return {TabViewHeightRule::Autofit, P};
  return {TabViewHeightRule::Minimum, 0};
}

RightPanelFrames rightPanelFrames(QSizeF panel, double r, double C, const TabViewHeight& rule, double M) {
  const double W = panel.width();
  const double H = panel.height();
  RightPanelFrames f;
  double tab = 0;
  const double free = std::max(0.0, H - C - kTabButtonsHeight);
  // Without a known ratio the video claims all the free height, so the Minimum rule falls back to
  // M.
  const double videoHeight = r > 0 ? W * r : free;
  switch (rule.rule) {
    case TabViewHeightRule::Hidden: tab = 0; break;
    case TabViewHeightRule::Autofit: tab = rule.autofitHeight; break;
    case TabViewHeightRule::Minimum: tab = std::max(M, free - videoHeight); break;
  }
  // Keeps the viewer's height from going negative when the panel is short.
  tab = std::min(tab, free);
  const double viewer = free - tab;
  f.viewer = QRectF(0, 0, W, viewer);
  f.captionControls = QRectF(0, viewer, W, C);
  f.tabButtons = QRectF(0, viewer + C, W, kTabButtonsHeight);
  f.tabView = QRectF(0, viewer + C + kTabButtonsHeight, W, tab);
  return f;
}

double constrainSplitPosition(double p, int i, const SplitSnapInputs& in) {
  const int a = in.speakersIndex;
  const int b = in.rightPanelIndex;
  // kNotFound is the largest int, so a missing speakers panel fails the first test, but a missing
  // right panel would pass it and needs its own.
  if (!(a < i && i < b) || b == kNotFound) return p;
  const double r = in.aspectRatio;
  if (!(r > 1)) return p;
  const double k = in.backingScaleFactor > 0 ? in.backingScaleFactor : 1;
  // The width the video fills at this height, rounded down to whole device pixels: 801 / 1.6 =
  // 500.625 becomes 500.5 at scale 2.
  const double v = std::floor(in.viewerHeight / r * k) / k;
  double x = in.splitWidth - v - in.dividerThickness;
  for (int j = i + 1; j < b && j < static_cast<int>(in.subviewWidths.size()); ++j) {
    // Panels between this divider and the right panel keep their widths, so each moves the target
    // left by its width and one divider.
    x -= in.subviewWidths[static_cast<size_t>(j)] + in.dividerThickness;
  }
  // With the tab view hidden, the right panel may not get narrower than the video. For x = 899, a
  // proposed 960 becomes 899; with tabs shown it stays, being more than 50 away.
  if (in.tabViewHidden && p > x) return x;
  return std::abs(p - x) <= kSnapDistance ? x : p;
}

std::optional<double> snapRightPanelToFitVideo(double currentPosition, const SplitSnapInputs& in) {
  const int n = in.rightPanelIndex;
  if (n == kNotFound || n <= 0) return std::nullopt;
  // Divider n - 1 is the one left of panel n. An unmoved position comes back unchanged, so the
  // exact comparison below is enough.
  const double result = constrainSplitPosition(currentPosition, n - 1, in);
  if (result == currentPosition) return std::nullopt;
  return result;
}

}  // namespace window
