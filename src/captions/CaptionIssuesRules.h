#pragma once

// The caption position button's image and enabling, the issue labels of a page and the geometry
// of the caption issues popover. Pure: the views apply what these answer.

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"
#include "model/QBTimeConversions.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace captionissues {

// The small position image for a page's position (10 x row + column), "caption-small-none" for
// any other value or no page.
QString positionImageName(std::optional<int32_t> position);

struct PositionButtonInput {
  bool openCaptions = false;
  bool hasPage = false;
  double playerRate = 0;
  bool editorPopoverOpen = false;
  bool viewingOnly = false;
};
struct PositionButtonState {
  bool hidden = false;  // open captions: hidden, and an open position popover closes
  bool enabled = false;
  bool operator==(const PositionButtonState&) const = default;
};
PositionButtonState positionButtonState(const PositionButtonInput& input);

// One label per issue bit of the page, in bit order: the reading speed ("%.0f CPS" with the
// characters per second, or "%.0f WPM" with the words per minute when the file's maximum
// characters per second is 0 or less, the value rounded up first), "Duration too short",
// "Duration too long", "Shot change", "Line length", "Too many lines", "Gap too short".
QStringList tokenLabelsForCaptionPage(const QBCaptionPage& page, double maxCharactersPerSecond);

// The issues popover's list: rows of 48 points at a pitch of 52, 360 wide, under a 28-point title.
struct IssuesPopoverGeometry {
  int rows = 1;           // rows in the document (the pages with issues, at least 1)
  int shownRows = 1;      // rows shown before the list scrolls
  double listHeight = 0;  // shown rows x 52 - 4
  double documentHeight = 0;
  double contentHeight = 0;  // list + title band
  bool operator==(const IssuesPopoverGeometry&) const = default;
};
inline constexpr double kIssuesPopoverWidth = 360;
inline constexpr double kIssueRowHeight = 48;
inline constexpr double kIssueRowPitch = 52;
inline constexpr double kIssuesTitleBand = 28;
inline constexpr int kMostIssueRowsShown = 10;
// `roomAbovePoints`: from the top of the button to the top of the screen's visible frame (0
// without a screen); 24 + 28 of it stay free.
IssuesPopoverGeometry issuesPopoverGeometry(int pagesWithIssues, double roomAbovePoints);

// The caption issues button: the count of pages with issues on the issue tint, or a checkmark on
// green when there are none.
struct IssuesButtonLook {
  bool hasIssues = false;
  QString title;  // "%ld", empty without issues
  QString image;  // "checkmark" without issues
  QString accessibleDescription;
  QString toolTip;
  bool operator==(const IssuesButtonLook&) const = default;
};
IssuesButtonLook issuesButtonLook(int64_t pagesWithIssues);

// A row's start time of a page starting at `startFrame`: the file's timecode when it has a start
// timecode and a timecode frame count; else a timecode counted from zero at the video's frame rate
// (its frames a second rounded half away from zero, not drop-frame); else a clock text.
QString issueRowTimeText(int64_t startFrame, const MediaTime& videoFrameDuration, const QBTimecodeFields& timecode);

// One row of the issues list.
struct IssueRow {
  QString time;
  QString firstLine;  // the page's first caption line as shown, its speaker prefix included
  QStringList chips;  // tokenLabelsForCaptionPage
  bool operator==(const IssueRow&) const = default;
};

}  // namespace captionissues
