#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "model/QBModelFwd.h"
#include "opencaptions/PrimaryButtonQuery.h"
#include "platform/clouddb/Value.h"

class AppState;
class CaptionEditingController;
class QBCaptionsManager;

// The layout controls' decisions that need no state: the position popover's buttons, the enabling
// of the vertical offset controls, the offset a page record holds and the area a pop-up choice
// stands for.
namespace openCaptionLayout {

// The position popover: a 190 x 115 view of nine 50 x 25 buttons.
inline constexpr int kPositionPopoverWidth = 190;
inline constexpr int kPositionPopoverHeight = 115;

// One button of the position popover: its tag (the position it sets: 10 x row + column, rows
// from the bottom), its frame in top-down coordinates of the popover's view and its image,
// "caption-large-<row>-<column>-on" for the page's present position, else "-off".
struct PositionButton {
  int32_t tag = 0;
  QRect frame;
  QString image;
  bool operator==(const PositionButton&) const = default;
};
// Top row first, left to right.
std::vector<PositionButton> positionButtons(int32_t currentPosition);

// What the vertical offset field and its copy and paste buttons show for the current page.
struct VerticalOffsetControls {
  double value = 0;
  bool fieldEnabled = false;
  bool copyEnabled = false;
  bool pasteEnabled = false;
  bool operator==(const VerticalOffsetControls&) const = default;
};
struct VerticalOffsetInputs {
  std::optional<int64_t> pageOffset;  // none without a current page
  double playerRate = 0;
  bool captionEditorPopoverOpen = false;
  bool fileIsEditable = true;
  bool hasCopiedOffset = false;
};
// The page's offset (0 without one); the field and copy only for a page while paused, with no
// caption editor popover open, on a file that may be edited; paste also needs a copied offset.
VerticalOffsetControls verticalOffsetControls(const VerticalOffsetInputs& in);

// A page record's "vertical_offset", which the record leaves out when it is 0.
int64_t verticalOffsetOfRecord(const clouddb::Value& record);

// The area a choice of the area pop-up applies, or none: the built-in area of that uuid; for the
// custom uuid, a custom copy of the current area (and the overlay is to be turned on, so that its
// edges can be dragged); else a copy of the saved area of that uuid. None for the current area's
// own uuid or an unknown one.
struct AreaChoice {
  QBOpenCaptionAreaPtr area;
  bool turnsOverlayOn = false;
};
AreaChoice areaForChoice(const QString& presetUUID, const QBOpenCaptionAreaPtr& current,
                         const std::vector<QBOpenCaptionAreaPtr>& savedAreas);

// The first saved area whose preset uuid is `uuid` (the listed object); none for an empty uuid.
QBOpenCaptionAreaPtr savedCaptionAreaWithUUID(const QString& uuid, const std::vector<QBOpenCaptionAreaPtr>& savedAreas);

}  // namespace openCaptionLayout

// What the layout controls need of the window: the position popover, the offset controls, the
// area delete alert and the style panel's refresh. The name prompt is caption editing's host's.
class OpenCaptionLayoutControlsHost {
 public:
  virtual ~OpenCaptionLayoutControlsHost() = default;
  // Opens the position popover on the caption toolbar's position button, built anew with the
  // button of `position` on; each button's press reaches buttonPressedCaptionPositionOption. While
  // it shows, the press of the position button closes it instead.
  virtual void showCaptionPositionPopover(int32_t position) = 0;
  virtual void closeCaptionPositionPopover() = 0;
  // Whether the style panel has its vertical offset field (its tabs may not be made yet).
  virtual bool hasVerticalOffsetField() const = 0;
  virtual void showVerticalOffsetControls(const openCaptionLayout::VerticalOffsetControls& controls) = 0;
  // The delete alert ("Delete" first, "Cancel"); `answer` gets true for Delete.
  virtual void confirmDeleteArea(const QString& message, const QString& informativeText,
                                 std::function<void(bool confirmed)> answer) = 0;
  virtual void refreshStylePanel() = 0;
};

// The layout controls of captions that are not template values: the caption position popover of a
// closed-caption page, the open-caption display type, the caption area with the user's saved
// areas (users/<uid>/caption_areas/<uuid>, kept in name order on the state), the alignments, the
// per-page vertical offset with its copy and paste, and the style snapshots.
//
// Only the position popover, the commit, the offset controls' update and the saved areas' lookup
// and sort act whatever the caption type; the rest act only on open captions. Nothing that would
// change the file acts while it may only be viewed.
//
// The vertical offset is edited live: the first change of a drag takes the page's record, every
// step moves the caption at once, and the change made with the mouse button up (a drag's release,
// a typed value, the reset) saves the page once and registers one undo step.
class OpenCaptionLayoutControls : public QObject {
  Q_OBJECT

 public:
  OpenCaptionLayoutControls(AppState& ad, QBCaptionsManager& manager, QObject* parent = nullptr);

  void setHost(OpenCaptionLayoutControlsHost* host) { host_ = host; }
  // Whether the primary mouse button is held now; by default the application's mouse state.
  void setPrimaryButtonQuery(std::function<bool()> query) { primaryButton_.set(std::move(query)); }
  // A drag step of a value field rather than its final action.
  bool sliderIsMidDrag() const { return primaryButton_.held(); }
  // The offset controls follow every refresh of the caption toolbar.
  void followCaptionButtons(CaptionEditingController& editing);

  // The position popover and its nine buttons (the tag is the position).
  void buttonPressedCaptionPosition();
  void buttonPressedCaptionPositionOption(int32_t tag);
  // The display pop-up's tag (0 Lines, 1 Words).
  void captionDisplayChanged(int64_t displayType);
  // The area pop-up's preset uuid.
  void captionAreaChanged(const QString& presetUUID);
  // The area actions pull-down's tag (openCaptionAreaMenu).
  void captionAreaActionSelected(qint64 tag);
  void captionVerticalAlignmentChanged(int64_t alignment);
  void captionHorizontalAlignmentChanged(int64_t alignment);
  // The offset field's value, at every step of a drag and once at its end.
  void captionVerticalOffsetChanged(double value);
  // Saves the page and registers the restore of `snapshot` under the name, when its offset changed.
  void commitCaptionVerticalOffsetForPage(const QBCaptionPagePtr& page, const clouddb::Value& snapshot,
                                          const QString& actionName);
  void buttonPressedCopyCaptionVerticalOffset();
  void buttonPressedPasteCaptionVerticalOffset();
  // Shows the page's offset and enables the three offset controls; nothing while an offset edit is
  // under way, so a drag is not disturbed (an edit left open with the button up, or whose page
  // went, ends first).
  void updateCaptionVerticalOffsetFieldForPage(const QBCaptionPagePtr& page);
  void buttonPressedTakeCaptionSnapshot();
  void buttonPressedRecallPreviousCaptionSnapshot();
  void buttonPressedRecallNextCaptionSnapshot();

  // The listed saved area (not a copy) whose preset uuid is `uuid`; none for an empty one.
  QBOpenCaptionAreaPtr savedCaptionAreaWithUUID(const QString& uuid) const;
  // Sorts the saved areas by name and, for open captions, refreshes the style panel.
  void sortCaptionAreasUserAndRefreshStrip();

 private:
  bool isOpen() const;
  bool fileIsEditable() const;
  clouddb::Value recordOfPage(const QBCaptionPagePtr& page) const;
  // Every page's bake goes, so the changed page is baked anew where it is drawn.
  void dropOpenCaptionBakes();
  void redrawCaptionAtPlayerTime();
  // Ends the open offset edit: its page (when it still exists) is committed.
  void finishVerticalOffsetEdit();
  // Registers the restore of one page from its record as one named undo step.
  void registerPageRestore(const QString& pageUUID, const clouddb::Value& record, const QString& actionName);
  void saveAsNewArea(const QBOpenCaptionAreaPtr& area);
  void renameArea(const QBOpenCaptionAreaPtr& area);
  void deleteArea(const QBOpenCaptionAreaPtr& area);
  void writeAreaRecord(const QBOpenCaptionArea& area);

  AppState& ad_;
  QBCaptionsManager& manager_;
  OpenCaptionLayoutControlsHost* host_ = nullptr;
  PrimaryButtonQuery primaryButton_;
};
