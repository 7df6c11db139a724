#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <limits>
#include <optional>
#include <vector>

// The window's arithmetic: where the toolbar's pieces go, how the panels of the transcript tab
// share the window, where the right panel's divider may stop and which height its tab view gets.
// Lengths are points (device-independent pixels).
namespace window {

// The interface greys, as one value for red, green and blue on the 0-255 scale.
namespace grey {
constexpr int kLogIn = 46;             // sign-in container, logo scene
constexpr int kCaptionControls = 60;   // caption controls container
constexpr int kFiles = 77;             // files container
constexpr int kTranscriptToolbar = 160;
constexpr int kTranscript = 240;       // transcript container
}  // namespace grey

// ---- Toolbar -------------------------------------------------------------------------------

// The toolbar's one item.
inline const QString kToolbarItemIdentifier = QStringLiteral("SingleContainer");
inline const QString kToolbarItemLabel = QStringLiteral("Single Item");
QStringList toolbarDefaultItemIdentifiers();

struct ToolbarInputs {
  double tabViewWidth = 0;         // T: the main tab view
  double speakersWidth = 0;        // S: the speakers panel
  double rightPanelWidth = 0;      // R: the right panel
  bool openCaptionControlsShown = false;
  std::optional<double> openCaptionControlsWidth;  // unset: the pane's frame cannot be read
};

struct ToolbarPositions {
  double toolbarMiddleRightPanelWidth = 0;
  float toolbarMiddleTranscriptOffset = 0;
  double currentFileDisplayPosition = 0;  // from the trailing edge (negative)
  double captionsButtonPosition = 0;      // from the trailing edge (negative)
};

ToolbarPositions toolbarPositions(const ToolbarInputs& in);

// ---- Transcript toolbar (editing and navigation rows) --------------------------------------

constexpr double kEditingControlsWidth = 480;
constexpr double kEditingControlsHeight = 90;
constexpr int kControlsAnimationMs = 300;

// The height constant of the transcript toolbar and the position of its bottom edge.
constexpr double toolbarTranscriptHeight(bool editingShown) { return editingShown ? 150 : 75; }
constexpr double toolbarTranscriptBottomPosition(bool navigationShown) { return navigationShown ? 0 : -35; }
// What the toolbar takes of the transcript column: its height less what its bottom is pulled up.
constexpr double toolbarTranscriptVisibleHeight(double height, double bottomPosition) {
  return height + bottomPosition;
}

// ---- Files area ------------------------------------------------------------------------------

struct FilesAreaFrames {
  QRectF pending;
  QRectF files;
};
// The pending list left of the centre and the files list right of it, 10 points from the centre,
// top and bottom; in the large layout both are 800 wide, in the small one they reach 20 points from
// the container's sides.
FilesAreaFrames filesAreaFrames(QSizeF container, bool largeSize);

// ---- Sign-in screen --------------------------------------------------------------------------

// The two constants the sign-in screen animates and the form's opacity.
struct LogInPose {
  double logoSceneCenterX = 0;
  double authViewLeading = 0;
  double formAlpha = 0;
};
LogInPose logInStartPose(double containerWidth);
LogInPose logInFinalPose(double containerWidth);
constexpr int kLogInAnimationMs = 400;
constexpr double kAuthViewHeight = 500;

// ---- Right panel tabs ------------------------------------------------------------------------

constexpr int kRightPanelTabMedia = 0;
constexpr int kRightPanelTabWords = 1;
constexpr int kRightPanelTabSearch = 2;
constexpr int kRightPanelTabCount = 3;

struct RightPanelTabState {
  bool tabViewHidden = true;
  int selectedIndex = -1;  // the tab and segment to select; -1: every segment deselected
};
RightPanelTabState rightPanelTabState(qint64 storedIndex, int tabCount = kRightPanelTabCount);

// The editing panel (kEditingControlsWidth wide) and the word-attribute row (`attributesWidth`)
// in a transcript toolbar `toolbarWidth` wide: the panel centred with the row 16 to its left. When
// that would push the row past 8 from the left edge (a narrow toolbar, beside a wide video), the
// row stays 8 from the edge and the panel moves right of it, as far as 8 from the right edge; only
// a toolbar too narrow for both lets them meet.
struct EditingRowPlaces {
  int editingX = 0;
  int attributesX = 0;
};
EditingRowPlaces editingRowPlaces(int toolbarWidth, int attributesWidth);

// The index to store after the user clicks segment `selectedSegment`: clicking the open tab
// collapses the tab view (-1).
qint64 rightPanelTabAfterClick(int selectedSegment, qint64 storedIndex);
// The right panel's Search tab (segments: Media, Words, Search).
inline constexpr int kRightPanelSearchTab = 2;
// Whether a click on segment `selectedSegment` (with `storedIndex` the tab open before it) should put
// the focus in the search field: it opened the Search tab, so the next keys are a search, never a
// word edit of the transcript.
bool clickFocusesSearchField(int selectedSegment, qint64 storedIndex);

// ---- Tab view height -------------------------------------------------------------------------

enum class TabViewHeightRule { Hidden, Minimum, Autofit };

struct TabViewHeightInputs {
  bool tabViewHidden = false;
  double aspectRatio = 0;        // r: video height / width
  double mediaPanelHeight = 0;   // P before rounding up
  double rightPanelWidth = 0;    // W
  double rightPanelHeight = 0;   // H
  double captionControlsHeight = 0;  // C
  double minimumHeight = 0;      // M
};

struct TabViewHeight {
  TabViewHeightRule rule = TabViewHeightRule::Minimum;
  double autofitHeight = 0;  // P rounded up, for the autofit rule
};
TabViewHeight tabViewHeight(const TabViewHeightInputs& in);

// The frames inside the right panel: the viewer on top, the caption controls under it, then the
// tab buttons and the tab view.
struct RightPanelFrames {
  QRectF viewer;
  QRectF captionControls;
  QRectF tabButtons;
  QRectF tabView;
};
constexpr double kTabButtonsHeight = 32;
RightPanelFrames rightPanelFrames(QSizeF panel, double aspectRatio, double captionControlsHeight,
                                  const TabViewHeight& height, double minimumHeight);

// ---- Split view ------------------------------------------------------------------------------

constexpr double kSnapDistance = 50;
constexpr int kNotFound = std::numeric_limits<int>::max();

struct SplitSnapInputs {
  int speakersIndex = kNotFound;    // a
  int rightPanelIndex = kNotFound;  // b
  double aspectRatio = 0;           // r
  double backingScaleFactor = 1;    // k
  double viewerHeight = 0;          // h
  double splitWidth = 0;
  double dividerThickness = 1;
  std::vector<double> subviewWidths;  // frame widths of the arranged subviews, in order
  bool tabViewHidden = false;
};

// The position divider `divider` may take when the user proposes `proposed`.
double constrainSplitPosition(double proposed, int divider, const SplitSnapInputs& in);

// After a change of panels: the position to move the divider left of the right panel to, or none
// when it stays. `currentPosition` is that divider's position now.
std::optional<double> snapRightPanelToFitVideo(double currentPosition, const SplitSnapInputs& in);

}  // namespace window
