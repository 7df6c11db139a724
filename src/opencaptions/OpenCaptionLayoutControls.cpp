/*
 * Carries out the open-caption layout controls: page position, vertical offset, display, area,
 * alignment, saved areas and style snapshots. Display, area and alignment changes are handed to
 * the captions manager; position and offset changes are made on the current page, redrawn, saved,
 * and given an undo that restores the record taken beforehand. A vertical offset edit can span
 * many calls, so its page uuid and first snapshot wait in AppState until finishVerticalOffsetEdit.
 * Saved areas are kept both as a list in AppState and as database records, and the actions here
 * update the two together.
 */
#include "OpenCaptionLayoutControls.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>

#include "captions/CaptionEditingController.h"
#include "captions/CaptionEditingHost.h"
#include "captions/CaptionsModeRules.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBOpenCaptionArea.h"
#include "model/QBTimeConversions.h"
#include "opencaptions/OpenCaptionAreaMenu.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/SortedByName.h"
#include "platform/clouddb/Database.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"
#include "state/SaveFailures.h"
#include "transcript/EditGuards.h"

namespace {

QString tr(const char* text) { return QCoreApplication::translate("OpenCaptionStyle", text); }

}  // namespace

namespace openCaptionLayout {

// Lists the nine buttons from the top row down, left to right. A tag is ten times the row plus the
// column, with row 0 at the bottom: 12 is middle right, 20 top left. A current position that
// matches no tag leaves every button "off".
std::vector<PositionButton> positionButtons(int32_t currentPosition) {
  static const char* const rowNames[] = {"bottom", "middle", "top"};
  static const char* const columnNames[] = {"left", "center", "right"};
  static const int columnX[] = {10, 70, 130};
  std::vector<PositionButton> buttons;
  for (int row = 2; row >= 0; --row) {
    // Rows lie at 80, 45 and 10 points from the bottom of the view.
    const int fromBottom = 10 + 35 * row;
    for (int column = 0; column < 3; ++column) {
      // QRect counts y from the top, so the distance from the bottom and the button's height of 25
      // are both taken off the popover's height.
      const int32_t tag = 10 * row + column;
      buttons.push_back({tag, QRect(columnX[column], kPositionPopoverHeight - fromBottom - 25, 50, 25),
                         QStringLiteral("caption-large-%1-%2-%3")
                             .arg(QLatin1String(rowNames[row]), QLatin1String(columnNames[column]),
                                  tag == currentPosition ? QLatin1String("on") : QLatin1String("off"))});
    }
  }
  return buttons;
}

// Editing needs a page, a paused player, a closed caption editor and an editable file; pasting
// also needs a copied offset. Without a page the value shows 0 and everything is disabled.
VerticalOffsetControls verticalOffsetControls(const VerticalOffsetInputs& in) {
  VerticalOffsetControls c;
  c.value = in.pageOffset ? static_cast<double>(*in.pageOffset) : 0;
  c.fieldEnabled = in.pageOffset && in.playerRate == 0 && !in.captionEditorPopoverOpen && in.fileIsEditable;
  c.copyEnabled = c.fieldEnabled;
  c.pasteEnabled = c.fieldEnabled && in.hasCopiedOffset;
  return c;
}

// A record without a numeric offset counts as 0. Rounding is the same as when a page's offset is
// set, so the two can be compared for equality.
int64_t verticalOffsetOfRecord(const clouddb::Value& record) {
  const clouddb::Value offset = record.child(QStringLiteral("vertical_offset"));
  return offset.isNumber() ? std::llround(offset.toDouble()) : 0;
}

// Returns the list's own object and not a copy, so a change made to it shows in the saved list.
// Null entries are skipped.
QBOpenCaptionAreaPtr savedCaptionAreaWithUUID(const QString& uuid, const std::vector<QBOpenCaptionAreaPtr>& savedAreas) {
  if (uuid.isEmpty()) return nullptr;
  const auto it = std::find_if(savedAreas.begin(), savedAreas.end(),
                               [&](const QBOpenCaptionAreaPtr& area) { return area && area->presetUUID() == uuid; });
  return it == savedAreas.end() ? nullptr : *it;
}

// Decides which area a menu choice leads to: a preset first, then the custom area, then a saved
// one. An empty result means there is nothing to apply, because the choice is empty, unknown or
// already in use.
AreaChoice areaForChoice(const QString& presetUUID, const QBOpenCaptionAreaPtr& current,
                         const std::vector<QBOpenCaptionAreaPtr>& savedAreas) {
  if (presetUUID.isEmpty() || (current && presetUUID == current->presetUUID())) return {};
  if (QBOpenCaptionAreaPtr builtIn = openCaptionArea::builtInAreaWithUUID(presetUUID)) return {builtIn, false};
  if (presetUUID == QBOpenCaptionArea::customUUID()) {
    // The custom area is made from the insets of the current one, so it cannot be chosen when
    // there is none.
    if (!current) return {};
    return {openCaptionArea::customAreaFromArea(current), true};
  }
  // A copy is handed out so that later changes to the file's area do not reach the saved one.
  if (const QBOpenCaptionAreaPtr saved = savedCaptionAreaWithUUID(presetUUID, savedAreas)) return {saved->copy(), false};
  return {};
}

}  // namespace openCaptionLayout

OpenCaptionLayoutControls::OpenCaptionLayoutControls(AppState& ad, QBCaptionsManager& manager, QObject* parent)
    : QObject(parent), ad_(ad), manager_(manager) {}

// Every refresh of the caption buttons also brings the offset field up to the current page, and
// ends an offset edit that was left open.
void OpenCaptionLayoutControls::followCaptionButtons(CaptionEditingController& editing) {
  connect(&editing, &CaptionEditingController::captionButtonsRefreshRequested, this,
          [this] { updateCaptionVerticalOffsetFieldForPage(manager_.currentCaptionPage()); });
}

bool OpenCaptionLayoutControls::isOpen() const { return manager_.isCaptionTypeOpen(); }

bool OpenCaptionLayoutControls::fileIsEditable() const { return EditGuards::fileIsEditable(ad_); }

// The page's stored form as undo needs it, or an empty value when there is no editing controller,
// no page or no page uuid.
clouddb::Value OpenCaptionLayoutControls::recordOfPage(const QBCaptionPagePtr& page) const {
  CaptionEditingController* editing = manager_.captionEditing();
  if (!editing || !page || page->uuid().isEmpty()) return {};
  return editing->pageStore().snapshotsForCaptionPages({page}).value(page->uuid());
}

// Offset changes call this before redrawing; without a layout engine there is nothing to drop.
void OpenCaptionLayoutControls::dropOpenCaptionBakes() {
  if (OpenCaptionEngine* engine = manager_.openLayoutEngine()) engine->invalidateOpenCaptionBakes();
}

void OpenCaptionLayoutControls::redrawCaptionAtPlayerTime() {
  manager_.displayCaptionPageAtTime(manager_.playerCurrentTime(), true);
}

// Registers an undo that puts the page back to `record`, which must have been taken before the
// change. Without an undo manager the change stands but cannot be undone.
void OpenCaptionLayoutControls::registerPageRestore(const QString& pageUUID, const clouddb::Value& record,
                                                    const QString& actionName) {
  CaptionEditingController* editing = manager_.captionEditing();
  UndoManager* undo = editing ? editing->undoManager() : nullptr;
  if (!undo) return;
  // The undo remembers where the player stood, in milliseconds; -1 stands for no display player.
  const qint64 seekTime =
      manager_.displayPlayer() ? ad_.convertCMTimeToMilliseconds(manager_.playerCurrentTime()) : qint64(-1);
  const UndoGroup group(undo, actionName);
  undo->registerUndo(editing, [editing, snapshots = QBCaptionPageSnapshots{{pageUUID, record}}, seekTime, actionName] {
    editing->pageStore().restoreCaptionPagesFromSnapshots(snapshots, {}, {}, seekTime, actionName);
  });
  undo->setActionName(actionName);
}

// ---- The position popover ----

void OpenCaptionLayoutControls::buttonPressedCaptionPosition() {
  const QBCaptionPagePtr& page = manager_.currentCaptionPage();
  if (!page || !host_) return;
  host_->showCaptionPositionPopover(page->position());
}

// Applies the chosen tag to the current page. Choosing the position the page already has saves
// nothing and registers no undo, but the popover closes all the same.
void OpenCaptionLayoutControls::buttonPressedCaptionPositionOption(int32_t tag) {
  // Whatever the choice, the popover has done its work.
  const auto close = qScopeGuard([this] {
    if (host_) host_->closeCaptionPositionPopover();
  });
  const QBCaptionPagePtr page = manager_.currentCaptionPage();
  CaptionEditingController* editing = manager_.captionEditing();
  if (!page || !editing || page->position() == tag || !fileIsEditable()) return;
  // Taken before setPosition, since a record read afterwards could hold the new position and undo
  // would change nothing.
  const clouddb::Value record = recordOfPage(page);
  page->setPosition(tag);
  redrawCaptionAtPlayerTime();
  editing->saveUpdatedCaptionPages({page});
  registerPageRestore(page->uuid(), record, tr("Change Caption Position"));
  editing->refreshCaptionButtons();
}

// ---- Display, area and alignments ----

void OpenCaptionLayoutControls::captionDisplayChanged(int64_t displayType) {
  if (!isOpen() || !fileIsEditable()) return;
  const QBOpenCaptionTemplatePtr current = manager_.openCaptionTemplate();
  if (!current || current->displayType() == displayType) return;
  // The change is made in a copy, so the template in use stays as it was until the manager applies
  // the new one.
  const QBOpenCaptionTemplatePtr changed = current->copy();
  changed->setDisplayType(displayType);
  manager_.applyOpenCaptionTemplate(changed, tr("Display"));
}

void OpenCaptionLayoutControls::captionAreaChanged(const QString& presetUUID) {
  if (!isOpen() || !fileIsEditable()) return;
  const openCaptionLayout::AreaChoice choice =
      openCaptionLayout::areaForChoice(presetUUID, manager_.captionArea(), ad_.captionAreasUser());
  // Comes before the overlay setting, so a choice with no effect does not switch the overlay on.
  if (!choice.area) return;
  // The custom area keeps the insets it starts from: its edges are shaped on the overlay.
  if (choice.turnsOverlayOn) manager_.defaults().setBool(QString::fromLatin1(captionsmode::kOpenCaptionShowOverlayKey), true);
  manager_.applyCaptionArea(choice.area);
}

void OpenCaptionLayoutControls::captionVerticalAlignmentChanged(int64_t alignment) {
  // Choosing the alignment already in force ends here, without applying anything.
  if (!isOpen() || !fileIsEditable() || alignment == manager_.openCaptionVerticalAlignment()) return;
  manager_.applyOpenCaptionVerticalAlignment(alignment);
}

void OpenCaptionLayoutControls::captionHorizontalAlignmentChanged(int64_t alignment) {
  if (!isOpen() || !fileIsEditable() || alignment == manager_.openCaptionHorizontalAlignment()) return;
  manager_.applyOpenCaptionHorizontalAlignment(alignment);
}

// ---- Saved areas ----

QBOpenCaptionAreaPtr OpenCaptionLayoutControls::savedCaptionAreaWithUUID(const QString& uuid) const {
  return openCaptionLayout::savedCaptionAreaWithUUID(uuid, ad_.captionAreasUser());
}

// Needed after every change to the saved areas, renaming included, because a new name can move an
// area in the list. The style panel is refreshed only while open captions are showing.
void OpenCaptionLayoutControls::sortCaptionAreasUserAndRefreshStrip() {
  std::vector<QBOpenCaptionAreaPtr> list = ad_.captionAreasUser();
  opencaptions::sortByName(list);
  ad_.setCaptionAreasUser(std::move(list));
  if (host_ && isOpen()) host_->refreshStylePanel();
}

// The uuid is the record's key and is not part of the dictionary, so an area without one cannot be
// stored. Without a valid reference to the user's areas, only the list in AppState changes.
void OpenCaptionLayoutControls::writeAreaRecord(const QBOpenCaptionArea& area) {
  const clouddb::Reference& areas = ad_.userCaptionAreasRef();
  if (!areas.isValid() || area.presetUUID().isEmpty()) return;
  areas.child(area.presetUUID())
      .setValue(clouddb::Value::fromVariant(openCaptionArea::userDictionary(area)),
                savefailures::loggedCompletion(QStringLiteral("caption area")));
}

// The menu acts on the area the file uses at this moment; an unknown tag does nothing.
void OpenCaptionLayoutControls::captionAreaActionSelected(qint64 tag) {
  if (!isOpen()) return;
  const QBOpenCaptionAreaPtr area = manager_.captionArea();
  if (!area) return;
  switch (tag) {
    case openCaptionAreaMenu::kSaveAsNewArea: return saveAsNewArea(area);
    case openCaptionAreaMenu::kRenameArea: return renameArea(area);
    case openCaptionAreaMenu::kDeleteArea: return deleteArea(area);
    default: return;
  }
}

void OpenCaptionLayoutControls::saveAsNewArea(const QBOpenCaptionAreaPtr& area) {
  // The new area becomes the file's: not on a viewing computer.
  if (!area->isCustom() || !fileIsEditable()) return;
  CaptionEditingController* editing = manager_.captionEditing();
  if (!editing || !editing->host()) return;
  editing->host()->promptForNameWithTitle(tr("Save as New Area"), tr("Custom Area"), [this, area](const QString& typed) {
    const QString name = typed.trimmed();
    // The name arrives later through a callback, so whether the file can be edited is asked again.
    // A name of spaces alone is empty after trimming and cancels the save.
    if (name.isEmpty() || !fileIsEditable()) return;
    // The saved area is a separate object with a new uuid; the file's custom area is left
    // unchanged until the saved one is applied below.
    const QBOpenCaptionAreaPtr saved = area->copy();
    saved->setPresetUUID(::createUUID());
    saved->setName(name);
    std::vector<QBOpenCaptionAreaPtr> list = ad_.captionAreasUser();
    list.push_back(saved);
    ad_.setCaptionAreasUser(std::move(list));
    writeAreaRecord(*saved);
    sortCaptionAreasUserAndRefreshStrip();
    // Same insets, now named by the saved area: nothing to undo in the picture.
    manager_.applyCaptionArea(saved->copy(), false);
  });
}

// Works only for an area in the user's list: a preset or the custom area is not found there and
// nothing happens. The file itself is not written, so no check for an editable file is made.
void OpenCaptionLayoutControls::renameArea(const QBOpenCaptionAreaPtr& area) {
  const QBOpenCaptionAreaPtr saved = savedCaptionAreaWithUUID(area->presetUUID());
  CaptionEditingController* editing = manager_.captionEditing();
  if (!saved || !editing || !editing->host()) return;
  editing->host()->promptForNameWithTitle(tr("Rename Area"), saved->name(), [this, saved, area](const QString& typed) {
    const QString name = typed.trimmed();
    if (name.isEmpty()) return;
    // The file's area shows the new name at once; its stored record follows with its next save.
    saved->setName(name);
    area->setName(name);
    writeAreaRecord(*saved);
    sortCaptionAreasUserAndRefreshStrip();
  });
}

void OpenCaptionLayoutControls::deleteArea(const QBOpenCaptionAreaPtr& area) {
  // The file's area becomes a custom copy: not on a viewing computer.
  const QBOpenCaptionAreaPtr saved = savedCaptionAreaWithUUID(area->presetUUID());
  // Presets and the custom area are not in the user's list, so they cannot be deleted here.
  if (!saved || !host_ || !fileIsEditable()) return;
  host_->confirmDeleteArea(tr("Delete \u201c%1\u201d?").arg(saved->name()),
                           tr("This cannot be undone. Files using this area keep its values."),
                           [this, saved, area](bool confirmed) {
                             // The answer comes later, and the file may have stopped being
                             // editable while the question was open.
                             if (!confirmed || !fileIsEditable()) return;
                             std::vector<QBOpenCaptionAreaPtr> list = ad_.captionAreasUser();
                             // Removes the very object found before the question was asked.
                             list.erase(std::remove(list.begin(), list.end(), saved), list.end());
                             ad_.setCaptionAreasUser(std::move(list));
                             const clouddb::Reference& areas = ad_.userCaptionAreasRef();
                             if (areas.isValid()) {
                               areas.child(saved->presetUUID())
                                   .removeValue(savefailures::loggedCompletion(QStringLiteral("caption area removal")));
                             }
                             // The same insets as custom: the picture does not change.
                             manager_.applyCaptionArea(openCaptionArea::customAreaFromArea(area), false);
                             // Runs after the file has moved to its custom copy, so the refreshed
                             // panel no longer meets the deleted area as the one in use.
                             sortCaptionAreasUserAndRefreshStrip();
                           });
}

// ---- The vertical offset ----

void OpenCaptionLayoutControls::captionVerticalOffsetChanged(double value) {
  if (!isOpen() || !fileIsEditable()) return;
  const QBCaptionPagePtr page = manager_.currentCaptionPage();
  if (page && !page->uuid().isEmpty()) {
    if (page->uuid() != ad_.captionVerticalOffsetPageUUID()) {
      // The playhead moved to another page while the field was held: the earlier page's change is
      // committed before this page's edit begins, so it is neither lost nor left without undo.
      if (!ad_.captionVerticalOffsetPageUUID().isEmpty()) finishVerticalOffsetEdit();
      // AppState has room for one edit, so the snapshot may be replaced only after the earlier
      // edit has been finished. It must also be taken before the new offset is set below.
      ad_.setCaptionVerticalOffsetSnapshot(recordOfPage(page).toVariant().toMap());
      ad_.setCaptionVerticalOffsetPageUUID(page->uuid());
    }
    // Halves go away from zero: 12.5 becomes 13 and -12.5 becomes -13.
    page->setVerticalOffset(std::llround(value));
    dropOpenCaptionBakes();
    redrawCaptionAtPlayerTime();
  }
  // The final change ends the edit, also when the playhead has left every page meanwhile.
  if (!sliderIsMidDrag() && !ad_.captionVerticalOffsetPageUUID().isEmpty()) finishVerticalOffsetEdit();
}

// Ends the open edit and commits it if its page can still be found; otherwise the edit is dropped
// and nothing is saved.
void OpenCaptionLayoutControls::finishVerticalOffsetEdit() {
  const QString uuid = ad_.captionVerticalOffsetPageUUID();
  const clouddb::Value snapshot = clouddb::Value::fromVariant(ad_.captionVerticalOffsetSnapshot());
  // Both fields are emptied before the commit. Should saving lead to a refresh of the caption
  // buttons, updateCaptionVerticalOffsetFieldForPage then finds no open edit and does not come
  // back here.
  ad_.setCaptionVerticalOffsetPageUUID({});
  ad_.setCaptionVerticalOffsetSnapshot({});
  CaptionEditingController* editing = manager_.captionEditing();
  if (const QBCaptionPagePtr page = editing ? editing->captionPageForUUID(uuid) : nullptr) {
    commitCaptionVerticalOffsetForPage(page, snapshot, tr("Caption Vertical Offset"));
  }
}

// The page already holds its new offset; saving and undo are all that remain. A drag that ends
// where it began equals the snapshot and leaves neither a save nor an undo step.
void OpenCaptionLayoutControls::commitCaptionVerticalOffsetForPage(const QBCaptionPagePtr& page,
                                                                   const clouddb::Value& snapshot,
                                                                   const QString& actionName) {
  CaptionEditingController* editing = manager_.captionEditing();
  if (!page || !editing || openCaptionLayout::verticalOffsetOfRecord(snapshot) == page->verticalOffset()) return;
  editing->saveUpdatedCaptionPages({page});
  registerPageRestore(page->uuid(), snapshot, actionName);
}

// Reading an offset changes nothing in the file, so it need not be editable.
void OpenCaptionLayoutControls::buttonPressedCopyCaptionVerticalOffset() {
  if (!isOpen()) return;
  const QBCaptionPagePtr page = manager_.currentCaptionPage();
  if (!page) return;
  ad_.setCopiedCaptionVerticalOffset(static_cast<double>(page->verticalOffset()));
  // The field is updated so that pasting becomes available at once.
  updateCaptionVerticalOffsetFieldForPage(page);
}

void OpenCaptionLayoutControls::buttonPressedPasteCaptionVerticalOffset() {
  if (!isOpen() || !fileIsEditable()) return;
  const QBCaptionPagePtr page = manager_.currentCaptionPage();
  const std::optional<double>& copied = ad_.copiedCaptionVerticalOffset();
  // The copied value is rounded before comparing, as it will be when set, so pasting an equal
  // offset does nothing.
  if (!page || !copied || std::llround(*copied) == page->verticalOffset()) return;
  // A paste is complete in one call, so its record is kept here and not in AppState, and must be
  // read before the offset changes.
  const clouddb::Value record = recordOfPage(page);
  page->setVerticalOffset(std::llround(*copied));
  dropOpenCaptionBakes();
  redrawCaptionAtPlayerTime();
  updateCaptionVerticalOffsetFieldForPage(page);
  commitCaptionVerticalOffsetForPage(page, record, tr("Paste Caption Vertical Offset"));
}

// Brings the offset field in line with `page`, which may be null. While the slider is being
// dragged and the edited page still exists, the field is left alone so that it does not jump under
// the user's hand.
void OpenCaptionLayoutControls::updateCaptionVerticalOffsetFieldForPage(const QBCaptionPagePtr& page) {
  if (!ad_.captionVerticalOffsetPageUUID().isEmpty()) {
    // A drag under way is not disturbed. An edit whose final change never came (its page went with
    // its file, say) ends here, so that the controls follow the pages again.
    CaptionEditingController* editing = manager_.captionEditing();
    const bool pageExists = editing && editing->captionPageForUUID(ad_.captionVerticalOffsetPageUUID());
    if (pageExists && sliderIsMidDrag()) return;
    finishVerticalOffsetEdit();
  }
  if (!host_ || !host_->hasVerticalOffsetField()) return;
  openCaptionLayout::VerticalOffsetInputs in;
  // Without a page the offset stays empty, which disables the controls.
  if (page) in.pageOffset = page->verticalOffset();
  in.playerRate = manager_.playerRate();
  in.captionEditorPopoverOpen = ad_.captionEditorPopoverOpen();
  in.fileIsEditable = fileIsEditable();
  in.hasCopiedOffset = ad_.copiedCaptionVerticalOffset().has_value();
  host_->showVerticalOffsetControls(openCaptionLayout::verticalOffsetControls(in));
}

// ---- Style snapshots ----

void OpenCaptionLayoutControls::buttonPressedTakeCaptionSnapshot() {
  // Taking a snapshot does not ask for an editable file; recalling one does, because that changes
  // the style.
  if (!isOpen()) return;
  manager_.takeOpenCaptionSnapshot();
  if (host_) host_->refreshStylePanel();
}

void OpenCaptionLayoutControls::buttonPressedRecallPreviousCaptionSnapshot() {
  if (!isOpen() || !fileIsEditable()) return;
  const int64_t index = manager_.openCaptionSnapshotIndexForStep(-1);
  // With no snapshot to step to, the current style stays as it is.
  if (index != QBCaptionsManager::kNoSnapshotIndex) manager_.recallOpenCaptionSnapshotAtIndex(index);
}

// Works like recalling the previous snapshot, with a step forwards instead of back.
void OpenCaptionLayoutControls::buttonPressedRecallNextCaptionSnapshot() {
  if (!isOpen() || !fileIsEditable()) return;
  const int64_t index = manager_.openCaptionSnapshotIndexForStep(1);
  if (index != QBCaptionsManager::kNoSnapshotIndex) manager_.recallOpenCaptionSnapshotAtIndex(index);
}

#include "moc_OpenCaptionLayoutControls.cpp"
