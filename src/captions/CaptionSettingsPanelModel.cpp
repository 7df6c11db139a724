/*
 * Keeps the state of the caption settings sheet and carries out its buttons. Loading fills the
 * fields from the current file or from a template; later edits change only the fields, which are
 * compared with the selected template to set its title and the action menu. Apply waits until
 * shot-change detection has ended, builds settings from the fields and, outside the initial pass,
 * lets the change tier decide whether to ask first and what the engine must redo. Answers from the
 * host may arrive late, so callbacks check that the model still exists and that the sheet has not
 * ended.
 */
#include "captions/CaptionSettingsPanelModel.h"

#include "captions/CaptionEditingController.h"
#include "captions/CaptionEditingHost.h"
#include "captions/CaptionsLog.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "cloud/MetadataTree.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionTemplate.h"
#include "model/QBFile.h"
#include "model/QBTimeConversions.h"
#include "platform/clouddb/Value.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "transcript/EditGuards.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace captionsettings {

FieldLimits fieldLimits(Field field, bool wordsPerMinute) {
  switch (field) {
    case Field::MaxCharactersPerLine: return {12, 50, 0, 2};
    case Field::MaxLinesPerCaption: return {1, 3, 0, 1};
    case Field::MinGapFrames: return {0, 99, 0, 2};
    case Field::ShotChangeBoundary: return {0, 30, 0, 2};
    case Field::MinCaptionDuration: return {0.5, 2, 2, 4};
    case Field::MaxCaptionDuration: return {2, 8, 2, 4};
    case Field::TargetHold: return {0, 2, 2, 4};
    // The two units have ranges that do not overlap, so a number valid in one is out of range in
    // the other.
    case Field::MaxReadingSpeed: return wordsPerMinute ? FieldLimits{100, 250, 0, 3} : FieldLimits{10, 25, 0, 2};
  }
  return {};
}

QString textForFieldValue(double value, int decimals) { return QString::number(value, 'f', decimals); }

std::optional<double> fieldValueFromText(const QString& text, const FieldLimits& limits) {
  bool ok = false;
  const double number = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(number)) return std::nullopt;
  // The field holds what it shows: an entry with more decimals keeps those it can show.
  const double scale = std::pow(10.0, limits.decimals);
  const double shown = std::round(number * scale) / scale;
  if (shown < limits.minimum || shown > limits.maximum) return std::nullopt;
  return shown;
}

// Looks at each pair of neighbouring pages, which must be in time order. A page ending at frame
// 100 and the next starting at 102 leave a gap of 2, which counts for a minimum of 3 but not for
// one of 2. A pair with a null page is skipped. The minimum must be in the same frame units as the
// pages, so commitApply() converts it first.
int64_t narrowGapCount(const std::vector<QBCaptionPagePtr>& pages, int64_t minGapFrames) {
  int64_t count = 0;
  for (size_t i = 1; i < pages.size(); ++i) {
    if (pages[i - 1] && pages[i] && pages[i]->startFrame() - pages[i - 1]->endFrame() < minGapFrames) ++count;
  }
  return count;
}

}  // namespace captionsettings

namespace {

using captionsettings::Field;

// The context string is part of the key by which translations are looked up, so changing it would
// leave these texts untranslated.
QString text(const char* source) { return QCoreApplication::translate("QBCaptionSettingsViewController", source); }

// A template's title in the list: its name and three spaces, or a bullet once the fields differ.
QString itemTitle(const QBCaptionTemplate& captionTemplate, bool modified) {
  return captionTemplate.name() + (modified ? QStringLiteral(" \u2022") : QStringLiteral("   "));
}

// The caption engine's own side of a settings change.
class ManagerChangeEngine : public CaptionSettingsChangeEngine {
 public:
  explicit ManagerChangeEngine(QBCaptionsManager& manager) : manager_(manager) {}
  int64_t customCaptionPageCount() override { return manager_.customCaptionPageCount(); }
  void removeCustomCaptionPagesAndOverrides() override { manager_.removeCustomCaptionPagesAndOverrides(); }
  void applyCaptionSettingsChangeForTier(QBCaptionSettingsChangeTier tier) override {
    manager_.applyCaptionSettingsChangeForTier(tier);
  }

 private:
  // Borrowed: the manager has to outlive this adapter.
  QBCaptionsManager& manager_;
};

}  // namespace

CaptionSettingsPanelModel::CaptionSettingsPanelModel(AppState& ad, QBCaptionsManager& captionsManager,
                                                     CaptionEditingController& editing, bool isInitialPass,
                                                     QObject* parent)
    : QObject(parent), ad_(ad), captionsManager_(captionsManager), editing_(editing), isInitialPass_(isInitialPass) {}

CaptionSettingsPanelModel::~CaptionSettingsPanelModel() = default;

QString CaptionSettingsPanelModel::selectedCaptionType() const {
  return open_ ? QStringLiteral("open") : QStringLiteral("closed");
}

// Gives null when nothing is selected and also for the separator item, which has no template, so
// callers have to test the result.
QBCaptionTemplatePtr CaptionSettingsPanelModel::selectedTemplate() const {
  if (selected_ < 0 || selected_ >= int(items_.size())) return nullptr;
  return items_[size_t(selected_)].captionTemplate;
}

QString CaptionSettingsPanelModel::fieldText(Field field) const {
  return captionsettings::textForFieldValue(fieldValue(field), limits(field).decimals);
}

// Tells a high frame rate by the conversion itself: a single frame that turns into more than one.
bool CaptionSettingsPanelModel::highFrameRateMessageVisible() const { return ad_.convertFramesForHighFrameRate(1) > 1; }

// --- Loading ---

void CaptionSettingsPanelModel::load() {
  rebuildTemplatePopUp();
  const QBFilePtr file = ad_.currentFile();
  // The type comes from the file, then from the stored default, then falls back to "open". That is
  // only the starting choice of the sheet: commitApply() and changeTier() count a file without a
  // type as "closed".
  QString type = file ? file->captionType() : QString();
  if (type.isEmpty()) type = captionsManager_.defaults().stringForKey(QString::fromLatin1(DefaultsKeys::QBCaptionsDefaultType));
  if (type.isEmpty()) type = QStringLiteral("open");
  // Has to come before the test below, which reads open_. The plain setter is used because
  // captionTypeChanged() would announce a switch and could replace the number of lines.
  setSelectedCaptionTypeOpen(type == QLatin1String("open"));

  // A closed-caption file's own settings count only with the template they came from; without
  // one the sheet opens as for a new file.
  if (file && file->captionSettings() && (open_ || !file->captionTemplateUUID().isEmpty())) {
    setSelectedCaptionWordsVerbatim(file->wordsMode() == QLatin1String("verbatim"));
    // Selecting only moves the index. The field values come from the file, so the check further
    // down can show that they differ from the template they started from.
    selectTemplateWithUUID(file->captionTemplateUUID());
    populateFieldsFromSettings(*file->captionSettings());
  } else {
    setSelectedCaptionWordsVerbatim(false);
    selectTemplateWithUUID(
        captionsManager_.defaults().stringForKey(QString::fromLatin1(DefaultsKeys::QBCaptionsInitialTemplateUUID)));
    if (const QBCaptionTemplatePtr selected = selectedTemplate()) populateFieldsFromSettings(*selected);
    // The template's own line limit does not count for a new open-caption file, which starts with
    // 2 lines.
    if (open_) setField(Field::MaxLinesPerCaption, 2);
  }
  checkForModifiedState();
  // checkForModifiedState() returns early for open captions or without a template, so the menu has
  // to be built here for those cases.
  rebuildActionMenu();

  // A missing or empty list means that no result is known yet; a video without shot changes has a
  // list holding -1. Outside the initial pass detection counts as complete even with an unknown
  // list, so Apply does not wait there.
  const bool unknown = !ad_.shotChangeFrames() || ad_.shotChangeFrames()->empty();
  if (unknown && isInitialPass_) {
    showShotChangeCoarseProgress();
  } else {
    showShotChangeCompleteWithTrueCount(true, false);
  }
  emit changed();
}

void CaptionSettingsPanelModel::rebuildTemplatePopUp() {
  // Taken before the list is cleared, because selected_ is only an index into the old items. The
  // shared pointer keeps the template and its UUID available while the new list is built.
  const QBCaptionTemplatePtr remembered = selectedTemplate();
  items_.clear();
  for (const QBCaptionTemplatePtr& builtIn : ad_.captionTemplatesBuiltIn()) items_.push_back({builtIn, itemTitle(*builtIn, false)});
  if (!ad_.captionTemplatesUser().empty()) {
    // An item without a template is the separator between the built-in and the user's templates.
    // It takes up an index like the others, so code that goes through items_ must allow for its
    // null template.
    items_.push_back({});
    for (const QBCaptionTemplatePtr& own : ad_.captionTemplatesUser()) items_.push_back({own, itemTitle(*own, false)});
  }
  // A rebuilt list shows its first item until the remembered template is found again.
  selected_ = items_.empty() ? -1 : 0;
  if (remembered) selectTemplateWithUUID(remembered->uuid());
}

// Moves the selection to the first item with this UUID. An empty or unknown UUID leaves the
// selection as it was, and the fields are not touched in either case.
void CaptionSettingsPanelModel::selectTemplateWithUUID(const QString& uuid) {
  if (uuid.isEmpty()) return;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].captionTemplate && items_[i].captionTemplate->uuid() == uuid) {
      selected_ = int(i);
      return;
    }
  }
}

void CaptionSettingsPanelModel::populateFieldsFromSettings(const QBCaptionSettings& settings) {
  setField(Field::MaxCharactersPerLine, double(settings.maxCharactersPerLine()));
  setField(Field::MaxLinesPerCaption, double(settings.maxLinesPerPage()));
  setField(Field::MinGapFrames, double(settings.minGapFrames()));
  setField(Field::ShotChangeBoundary, double(settings.shotChangeBoundaryFrames()));
  setField(Field::MinCaptionDuration, settings.minCaptionDurationSeconds());
  setField(Field::MaxCaptionDuration, settings.maxCaptionDurationSeconds());
  setField(Field::TargetHold, settings.targetHoldSecondsAfterSpeechEnd());
  // A positive words-per-minute limit decides the unit; otherwise the field shows characters per
  // second. The unit is settled before the speed is set, because it picks which of the two limits
  // goes into the one field. A stored 160 words per minute gives 160 in that unit, whatever the
  // other limit holds.
  wordsPerMinute_ = settings.maxWordsPerMinute() > 0;
  setField(Field::MaxReadingSpeed,
           double(wordsPerMinute_ ? settings.maxWordsPerMinute() : settings.maxCharactersPerSecond()));
  includesSpaces_ = settings.cpsIncludesSpacesAndPunctuation();
}

// --- Comparing with a template ---

bool CaptionSettingsPanelModel::fieldsMatchTemplate(const QBCaptionTemplate& t) const {
  const bool limitsMatch = fieldValue(Field::MaxCharactersPerLine) == double(t.maxCharactersPerLine()) &&
                           fieldValue(Field::MaxLinesPerCaption) == double(t.maxLinesPerPage()) &&
                           fieldValue(Field::MinGapFrames) == double(t.minGapFrames()) &&
                           fieldValue(Field::ShotChangeBoundary) == double(t.shotChangeBoundaryFrames()) &&
                           fieldValue(Field::MinCaptionDuration) == t.minCaptionDurationSeconds() &&
                           fieldValue(Field::MaxCaptionDuration) == t.maxCaptionDurationSeconds() &&
                           fieldValue(Field::TargetHold) == t.targetHoldSecondsAfterSpeechEnd();
  if (!limitsMatch) return false;
  const double speed = fieldValue(Field::MaxReadingSpeed);
  // Only the speed in the current unit counts, and a template whose limit in that unit is 0 never
  // matches, even if the field holds 0 too. So switching the unit alone already makes the fields
  // differ from a template that limits only the other one. The option for spaces matters for
  // characters per second alone.
  if (wordsPerMinute_) return t.maxWordsPerMinute() != 0 && double(t.maxWordsPerMinute()) == speed;
  return t.maxCharactersPerSecond() != 0 && double(t.maxCharactersPerSecond()) == speed &&
         includesSpaces_ == t.cpsIncludesSpacesAndPunctuation();
}

bool CaptionSettingsPanelModel::isModified() const {
  const QBCaptionTemplatePtr selected = selectedTemplate();
  return selected && !fieldsMatchTemplate(*selected);
}

// Serves both templates and file settings. With `withinRanges` each number is first brought into
// its field's range, as the settings for the engine need; without it a template keeps the field
// values as they are.
void CaptionSettingsPanelModel::writeFieldsInto(QBCaptionSettings& settings, bool withinRanges) const {
  const auto value = [&](Field field) { return withinRanges ? appliedValue(field) : fieldValue(field); };
  // Fields hold doubles while the counts are whole numbers, so they are rounded to the nearest one
  // and not cut off.
  settings.setMaxCharactersPerLine(std::llround(value(Field::MaxCharactersPerLine)));
  settings.setMaxLinesPerPage(std::llround(value(Field::MaxLinesPerCaption)));
  settings.setMinGapFrames(std::llround(value(Field::MinGapFrames)));
  settings.setShotChangeBoundaryFrames(std::llround(value(Field::ShotChangeBoundary)));
  settings.setMinCaptionDurationSeconds(value(Field::MinCaptionDuration));
  settings.setMaxCaptionDurationSeconds(value(Field::MaxCaptionDuration));
  settings.setTargetHoldSecondsAfterSpeechEnd(value(Field::TargetHold));
  const int64_t speed = std::llround(value(Field::MaxReadingSpeed));
  // One speed is always written as 0, since populateFieldsFromSettings() tells the unit from these
  // two numbers. A field of 180 words per minute is stored as 180 and 0, a field of 17 characters
  // per second as 0 and 17.
  settings.setMaxWordsPerMinute(wordsPerMinute_ ? speed : 0);
  settings.setMaxCharactersPerSecond(wordsPerMinute_ ? 0 : speed);
  settings.setCpsIncludesSpacesAndPunctuation(includesSpaces_);
}

// The result has neither UUID nor name yet. Callers must set both before saving it, because the
// UUID is the key in the database and the name sorts the list.
QBCaptionTemplatePtr CaptionSettingsPanelModel::templateFromFields() const {
  auto made = std::make_shared<QBCaptionTemplate>();
  writeFieldsInto(*made, false);
  return made;
}

// Changes the title of the selected item only and does nothing for the separator or without a
// selection. It emits no signal, so the caller has to follow it with changed().
void CaptionSettingsPanelModel::setItemTitle(bool modified) {
  if (selected_ < 0 || selected_ >= int(items_.size()) || !items_[size_t(selected_)].captionTemplate) return;
  TemplateItem& item = items_[size_t(selected_)];
  item.title = itemTitle(*item.captionTemplate, modified);
}

void CaptionSettingsPanelModel::checkForModifiedState() {
  // Open captions use none of these limits but the lines: the template is not theirs to compare.
  if (open_) return;
  if (!selectedTemplate()) return;
  // The title and the action menu both depend on the modified state and are renewed together, so
  // that a bullet goes with the matching actions.
  setItemTitle(isModified());
  rebuildActionMenu();
}

// Builds the menu from two facts: whether the selected template belongs to the user and whether
// the fields differ from it. Having no template at all is handled like a built-in one.
void CaptionSettingsPanelModel::rebuildActionMenu() {
  const QBCaptionTemplatePtr selected = selectedTemplate();
  const bool modified = isModified();
  const bool own = selected && !selected->isBuiltIn();
  const ActionItem saveAs{SaveAsCustom, text("Save as Custom Template\u2026")};
  const ActionItem revert{Revert, text("Revert Template")};
  const ActionItem separator{};
  if (!own) {
    actions_ = modified ? std::vector<ActionItem>{saveAs, separator, revert} : std::vector<ActionItem>{saveAs};
  } else if (modified) {
    actions_ = {{Update, text("Update Template")}, saveAs, separator, revert};
  } else {
    // Rename and Delete are offered only while the fields match the template. Both refill the
    // fields afterwards, which would drop unsaved edits.
    actions_ = {saveAs, {Duplicate, text("Duplicate Template\u2026")}, separator, {Rename, text("Rename Template\u2026")},
                {Delete, text("Delete Template\u2026")}};
  }
}

// --- The choices ---

void CaptionSettingsPanelModel::setSelectedCaptionTypeOpen(bool open) { open_ = open; }
void CaptionSettingsPanelModel::setSelectedCaptionWordsVerbatim(bool verbatim) { verbatim_ = verbatim; }

void CaptionSettingsPanelModel::captionTypeChanged(bool open) {
  setSelectedCaptionTypeOpen(open);
  // Sent before the fields are adjusted below; changed() follows once they are final.
  emit captionTypeSwitched(open);
  if (open) {
    // The initial pass resets open captions to 2 lines each time. Later the current number stays
    // unless it is below 1, which is no usable line count.
    if (isInitialPass_ || fieldValue(Field::MaxLinesPerCaption) < 1) setField(Field::MaxLinesPerCaption, 2);
  } else if (fieldValue(Field::MaxCharactersPerLine) < 1) {
    // The fields came from an open-caption file's settings, which hold lines only.
    if (const QBCaptionTemplatePtr selected = selectedTemplate()) populateFieldsFromSettings(*selected);
  }
  checkForModifiedState();
  emit changed();
}

void CaptionSettingsPanelModel::captionWordsChanged(bool verbatim) {
  setSelectedCaptionWordsVerbatim(verbatim);
  emit changed();
}

void CaptionSettingsPanelModel::templatePopUpChanged(int index) {
  if (index < 0 || index >= int(items_.size()) || !items_[size_t(index)].captionTemplate) return;
  // The bullet marks the selected template only: the one left goes back to its plain title.
  setItemTitle(false);
  // setItemTitle() works on the selected item, so the old title has to be reset before this index
  // moves and the new one after it.
  selected_ = index;
  populateFieldsFromSettings(*items_[size_t(index)].captionTemplate);
  setItemTitle(false);
  rebuildActionMenu();
  emit changed();
  emit fieldsFocusReleased();
}

// The old number is not converted. It would lie outside the range of the new unit, so that unit's
// default takes its place.
void CaptionSettingsPanelModel::readingSpeedPopUpChanged(bool wordsPerMinute) {
  wordsPerMinute_ = wordsPerMinute;
  setField(Field::MaxReadingSpeed,
           wordsPerMinute ? captionsettings::kDefaultWordsPerMinute : captionsettings::kDefaultCharactersPerSecond);
  checkForModifiedState();
  emit changed();
}

void CaptionSettingsPanelModel::buttonPressedIncludeSpacesAndPunctuation(bool on) {
  includesSpaces_ = on;
  checkForModifiedState();
  emit changed();
}

// Takes an entry once editing of the field ends. A refused entry leaves the stored value alone,
// and changed() is still sent so that the view can show that value again in place of the typed
// text.
bool CaptionSettingsPanelModel::fieldEditingEnded(Field field, const QString& entry) {
  const std::optional<double> value = captionsettings::fieldValueFromText(entry, limits(field));
  if (!value) {
    emit changed();
    return false;
  }
  setField(field, *value);
  checkForModifiedState();
  emit changed();
  return true;
}

// --- Template actions ---

void CaptionSettingsPanelModel::templateActionSelected(int tag) {
  switch (tag) {
    case SaveAsCustom:
      saveFieldsAsNewTemplate(text("Save as Custom Template"));
      break;
    case Update:
      updateSelectedTemplate();
      break;
    case Duplicate:
      // Saving under a new name works from the fields alone, but a duplicate needs a selected
      // template to start from.
      if (selectedTemplate()) saveFieldsAsNewTemplate(text("Duplicate Template"));
      break;
    case Rename:
      renameSelectedTemplate();
      break;
    case Delete:
      deleteSelectedTemplate();
      break;
    case Revert:
      revertSelectedTemplate();
      break;
    default:
      break;
  }
}

// Stores the current fields as a new user template once the host delivers a name. Used for both
// saving and duplicating, which differ only in the title of the prompt.
void CaptionSettingsPanelModel::saveFieldsAsNewTemplate(const QString& title) {
  CaptionEditingHost* host = editing_.host();
  if (!host) return;
  const QBCaptionTemplatePtr selected = selectedTemplate();
  const QPointer<CaptionSettingsPanelModel> self(this);
  host->promptForNameWithTitle(
      title, text("%1 Copy").arg(selected ? selected->name() : QString()), [self](const QString& name) {
        // The name can arrive after the sheet was closed or the model destroyed; the QPointer is
        // null in the latter case. An empty name changes nothing.
        if (!self || self->ended_ || name.isEmpty()) return;
        // The fields are read when the name arrives, not when the prompt opened.
        const QBCaptionTemplatePtr made = self->templateFromFields();
        // A fresh UUID makes the database write add an entry instead of replacing that of the
        // template it was made from.
        made->setUuid(createUUID());
        made->setName(name);
        std::vector<QBCaptionTemplatePtr> list = self->ad_.captionTemplatesUser();
        list.push_back(made);
        // The template must be in the app state before selectUserTemplate() runs, as that rebuilds
        // the items from there and then looks for the UUID.
        self->ad_.setCaptionTemplatesUser(std::move(list));
        self->saveTemplateToFirebase(made);
        self->selectUserTemplate(made);
      });
}

void CaptionSettingsPanelModel::updateSelectedTemplate() {
  const QBCaptionTemplatePtr selected = selectedTemplate();
  if (!selected) return;
  const QBCaptionTemplatePtr updated = templateFromFields();
  // Keeping the UUID makes the save replace the same database entry and keeps files that store
  // this UUID tied to the template.
  updated->setUuid(selected->uuid());
  updated->setName(selected->name());
  std::vector<QBCaptionTemplatePtr> list = ad_.captionTemplatesUser();
  // Compares shared pointers, not contents, so it finds the very object that was selected. A new
  // object replaces it in the list, and anyone still holding the old one keeps the old values.
  const auto at = std::find(list.begin(), list.end(), selected);
  if (at != list.end()) *at = updated;
  ad_.setCaptionTemplatesUser(std::move(list));
  saveTemplateToFirebase(updated);
  selectUserTemplate(updated);
}

void CaptionSettingsPanelModel::renameSelectedTemplate() {
  CaptionEditingHost* host = editing_.host();
  const QBCaptionTemplatePtr selected = selectedTemplate();
  if (!host || !selected) return;
  const QPointer<CaptionSettingsPanelModel> self(this);
  host->promptForNameWithTitle(text("Rename Template"), selected->name(), [self, selected](const QString& name) {
    if (!self || self->ended_ || name.isEmpty()) return;
    // Changes the shared object in place, so the list in the app state needs no new entry;
    // selectUserTemplate() then puts it in order under its new name.
    selected->setName(name);
    self->saveTemplateToFirebase(selected);
    self->selectUserTemplate(selected);
  });
}

void CaptionSettingsPanelModel::deleteSelectedTemplate() {
  CaptionEditingHost* host = editing_.host();
  const QBCaptionTemplatePtr selected = selectedTemplate();
  if (!host || !selected) return;
  CaptionSettingsQuestion question;
  question.objectName = QStringLiteral("deleteCaptionTemplateAlert");
  question.message = text("Delete \u201c%1\u201d?").arg(selected->name());
  question.informativeText = text("This cannot be undone.");
  question.confirmButton = text("Delete");
  question.cancelButton = text("Cancel");
  question.destructive = true;
  const QPointer<CaptionSettingsPanelModel> self(this);
  // The callback holds the template itself, so the one named in the question is deleted even if
  // the selection has moved before the answer comes.
  host->askCaptionSettingsQuestion(question, [self, selected](bool confirmed) {
    if (!self || self->ended_ || !confirmed) return;
    self->removeTemplate(selected->uuid());
    // Leaves rebuildTemplatePopUp() no template to look for, so the first item is selected and
    // fills the fields.
    self->selected_ = -1;
    self->rebuildTemplatePopUp();
    if (const QBCaptionTemplatePtr first = self->selectedTemplate()) self->populateFieldsFromSettings(*first);
    self->rebuildActionMenu();
    emit self->changed();
    emit self->fieldsFocusReleased();
  });
}

// Removes the template from the app state in any case, and from the database only when the user's
// template reference is valid.
void CaptionSettingsPanelModel::removeTemplate(const QString& uuid) {
  std::vector<QBCaptionTemplatePtr> list = ad_.captionTemplatesUser();
  list.erase(std::remove_if(list.begin(), list.end(), [&](const QBCaptionTemplatePtr& t) { return t->uuid() == uuid; }),
             list.end());
  ad_.setCaptionTemplatesUser(std::move(list));
  if (ad_.userCaptionTemplatesRef().isValid()) ad_.userCaptionTemplatesRef().child(uuid).removeValue();
}

// Field edits never reach the template until it is updated, so filling the fields from it again is
// enough to undo them.
void CaptionSettingsPanelModel::revertSelectedTemplate() {
  const QBCaptionTemplatePtr selected = selectedTemplate();
  if (!selected) return;
  populateFieldsFromSettings(*selected);
  setItemTitle(false);
  rebuildActionMenu();
  emit changed();
  emit fieldsFocusReleased();
}

void CaptionSettingsPanelModel::saveTemplateToFirebase(const QBCaptionTemplatePtr& captionTemplate) {
  // The user's templates follow the account, not the open file: a viewing computer saves them too.
  if (!ad_.userCaptionTemplatesRef().isValid()) return;
  // The whole template is written under its UUID, so saving the same one again overwrites its
  // earlier entry.
  ad_.userCaptionTemplatesRef().child(captionTemplate->uuid()).setValue(
      clouddb::Value::fromVariant(captionTemplate->toDictionary()));
}

// The common last step after a template was added, updated or renamed. The list is sorted and
// stored first because the items are rebuilt from it, with the order the user will see.
void CaptionSettingsPanelModel::selectUserTemplate(const QBCaptionTemplatePtr& captionTemplate) {
  std::vector<QBCaptionTemplatePtr> list = ad_.captionTemplatesUser();
  sortCaptionTemplatesByName(list);
  ad_.setCaptionTemplatesUser(std::move(list));
  rebuildTemplatePopUp();
  // The rebuild goes back to the template selected before, which after saving a new one is not the
  // one wanted here.
  selectTemplateWithUUID(captionTemplate->uuid());
  populateFieldsFromSettings(*captionTemplate);
  rebuildActionMenu();
  emit changed();
  emit fieldsFocusReleased();
}

// --- Shot-change status ---

void CaptionSettingsPanelModel::emitStatus(bool animated) { emit shotChangeStatusChanged(animated); }

void CaptionSettingsPanelModel::setShotChangeProgress(double percent) {
  // Negative values become 0; there is no upper limit here.
  status_.progress = std::max(0.0, percent);
  emitStatus(false);
}

void CaptionSettingsPanelModel::showShotChangeCoarseProgress() {
  // From here on Apply is held back until detection completes or fails. The live count starts
  // again at 0 so that a count from an earlier run is not reported at the end.
  detectionComplete_ = false;
  lastLiveCount_ = 0;
  status_ = {true, 0, false, text("Detecting shot changes\u2026")};
  emitStatus(false);
}

// Reports the number found so far and remembers it for the final message. It does not mark
// detection as complete, so a waiting Apply goes on waiting.
void CaptionSettingsPanelModel::showShotChangeRefineProgressWithCount(int64_t count) {
  lastLiveCount_ = count;
  status_.progressVisible = true;
  status_.checkmarkVisible = false;
  status_.label = count == 0   ? text("Detecting shot changes\u2026")
                  : count == 1 ? text("1 shot change detected")
                               : text("%1 shot changes detected").arg(count);
  emitStatus(false);
}

int64_t CaptionSettingsPanelModel::storedShotChangeCount() const {
  if (!ad_.shotChangeFrames()) return 0;
  const std::vector<qint64>& frames = *ad_.shotChangeFrames();
  // The single -1 marks a video found to have none.
  if (frames.size() == 1 && frames.front() == -1) return 0;
  return int64_t(frames.size());
}

// With `trueCount` the number comes from the stored list, as when the sheet loads; without it,
// from the last live count, as when a detection ends. Both ways mark detection as complete, which
// lets Apply go ahead at once.
void CaptionSettingsPanelModel::showShotChangeCompleteWithTrueCount(bool trueCount, bool animated) {
  detectionComplete_ = true;
  const int64_t count = trueCount ? storedShotChangeCount() : lastLiveCount_;
  status_.progressVisible = false;
  status_.checkmarkVisible = true;
  status_.label = count == 1 ? text("1 shot change detected") : text("%1 shot changes detected").arg(count);
  emitStatus(animated);
}

void CaptionSettingsPanelModel::shotChangeDetectionDidComplete() {
  showShotChangeCompleteWithTrueCount(false, true);
  if (applyWhenReady_) {
    // Cleared before the commit, so a second completion or failure report does not commit again.
    applyWhenReady_ = false;
    commitApply();
  }
}

void CaptionSettingsPanelModel::shotChangeDetectionDidFailWithError() {
  // A failure also ends the wait; otherwise Apply would stay held back for good.
  detectionComplete_ = true;
  status_.progressVisible = false;
  status_.checkmarkVisible = false;
  status_.label = text("Shot change detection failed");
  emitStatus(false);
  if (applyWhenReady_) {
    applyWhenReady_ = false;
    commitApply();
  }
}

// --- Apply and Cancel ---

void CaptionSettingsPanelModel::buttonPressedApply() {
  if (ended_) return;
  if (detectionComplete_) {
    commitApply();
    return;
  }
  // Apply goes ahead once detection ends, whether it finds shot changes or fails.
  applyWhenReady_ = true;
  // Stays off while waiting, so the button cannot ask twice; commitApply() turns it on again.
  applyEnabled_ = false;
  emit applyEnabledChanged(false);
}

void CaptionSettingsPanelModel::buttonPressedCancel() { endSheet(0); }

// Closes the sheet once and ignores later calls. The code is 1 after settings were applied and 0
// after Cancel or when editing is no longer allowed.
void CaptionSettingsPanelModel::endSheet(int returnCode) {
  if (ended_) return;
  // Set before the signal, so a slot that calls back into the model already finds the sheet ended.
  ended_ = true;
  emit ended(returnCode);
}

double CaptionSettingsPanelModel::appliedValue(Field field) const {
  // A template with missing keys fills zeros that no field would take; the engine gets the
  // nearest limit the field offers instead.
  const captionsettings::FieldLimits range = limits(field);
  // A line length of 0 becomes 12, and one of 60 becomes 50. std::clamp requires the minimum not
  // to exceed the maximum, which any new entry in fieldLimits() must respect.
  return std::clamp(fieldValue(field), range.minimum, range.maximum);
}

// Builds a new object and leaves the file's current settings untouched, because changeTier() still
// has to compare the two and the user may yet decline.
QBCaptionSettingsPtr CaptionSettingsPanelModel::settingsFromFields() const {
  auto settings = std::make_shared<QBCaptionSettings>();
  if (open_) {
    // Open captions keep only their lines; the style panel changes them afterwards.
    settings->setMaxLinesPerPage(std::llround(fieldValue(Field::MaxLinesPerCaption)));
  } else {
    writeFieldsInto(*settings, true);
  }
  return settings;
}

// Decides what Apply leads to: storing at once in the initial pass, otherwise a question or a
// direct applyTier() depending on the tier. Nothing is stored before a question has been
// confirmed, and declining leaves the sheet open with its fields.
void CaptionSettingsPanelModel::commitApply() {
  if (ended_) return;
  // Turned on again first, since the sheet can stay open after a declined question and Apply must
  // then work once more.
  applyEnabled_ = true;
  emit applyEnabledChanged(true);
  // Access may have gone while the sheet was up: a viewing computer stores nothing.
  if (!EditGuards::fileIsEditable(ad_)) {
    endSheet(0);
    if (CaptionEditingHost* host = editing_.host()) host->viewingOnlyPressed();
    return;
  }
  const QBCaptionSettingsPtr settings = settingsFromFields();
  const QString wordsMode = verbatim_ ? QStringLiteral("verbatim") : QStringLiteral("clean");
  const QString captionType = selectedCaptionType();
  // Open captions have no template; the null tells persistSettings() to leave the remembered
  // template alone.
  const QBCaptionTemplatePtr captionTemplate = open_ ? nullptr : selectedTemplate();

  // In the initial pass the settings are only stored: no tier is worked out, no question is asked
  // and the engine is not called.
  if (isInitialPass_) {
    persistSettings(settings, wordsMode, captionType, captionTemplate);
    endSheet(1);
    return;
  }

  const QBFilePtr file = ad_.currentFile();
  if (!file) return;
  // Uses the same fallback as changeTier(), so a file without a type that goes to "open" counts as
  // a switch from closed captions.
  const QString fromType = file->captionType().isEmpty() ? QStringLiteral("closed") : file->captionType();
  const QBCaptionSettingsChangeTier tier = captionsettings::changeTier(
      file->captionSettings().get(), file->wordsMode(), file->captionType(), settings.get(), wordsMode, captionType);
  CaptionEditingHost* host = editing_.host();
  const QPointer<CaptionSettingsPanelModel> self(this);

  if (tier == QBCaptionSettingsChangeTierRebuildAllPages) {
    // Custom pages are lost only in a switch from closed to open, and the stronger warning appears
    // only if there are some. The answer is kept for applyTier(), so what is removed is what the
    // question announced.
    const bool removeCustomPages = captionType == QLatin1String("open") && fromType != QLatin1String("open") &&
                                   changeEngine().customCaptionPageCount() > 0;
    CaptionSettingsQuestion question;
    question.objectName = QStringLiteral("captionRelayoutAlert");
    question.message = text("Full caption relayout required");
    question.informativeText = text("You cannot undo this action.");
    if (removeCustomPages) {
      question.informativeText = QStringLiteral("%1\n\n%2").arg(
          text("Any words overrides and non-speech captions will be removed."), text("You cannot undo this action."));
    }
    question.confirmButton = text("Continue");
    question.cancelButton = text("Cancel");
    if (!host) return;
    // The answer may come after this method has returned, so everything is captured by value,
    // including the settings as they were when Apply was pressed. applyTier() checks again that
    // the sheet is open and the file editable.
    host->askCaptionSettingsQuestion(question, [=](bool confirmed) {
      if (self && confirmed) self->applyTier(tier, settings, wordsMode, captionType, captionTemplate, removeCustomPages);
    });
    return;
  }

  // Missing settings count as a gap of 0, so any positive minimum is then a rise.
  const int64_t currentGap = file->captionSettings() ? file->captionSettings()->minGapFrames() : 0;
  // Only a raised minimum can turn accepted gaps into narrow ones: from 2 to 4 frames asks if
  // there are gaps below 4, from 4 to 2 does not. The heavier tiers do not ask about gaps.
  if (tier == QBCaptionSettingsChangeTierRecomputeCompliance && settings->minGapFrames() > currentGap) {
    const int64_t narrow = captionsettings::narrowGapCount(ad_.captionPages().value_or(std::vector<QBCaptionPagePtr>{}),
                                                           ad_.convertFramesForHighFrameRate(settings->minGapFrames()));
    if (narrow > 0) {
      CaptionSettingsQuestion question;
      question.objectName = QStringLiteral("narrowGapsAlert");
      question.message = text("Existing gaps are narrower than the new minimum");
      question.informativeText =
          (narrow == 1 ? text("%1 gap between captions is narrower than the new minimum and will be flagged. Existing "
                              "caption timing is not changed.")
                       : text("%1 gaps between captions are narrower than the new minimum and will be flagged. "
                              "Existing caption timing is not changed."))
              .arg(narrow);
      question.confirmButton = text("Continue");
      question.cancelButton = text("Cancel");
      if (!host) return;
      host->askCaptionSettingsQuestion(question, [=](bool confirmed) {
        if (self && confirmed) self->applyTier(tier, settings, wordsMode, captionType, captionTemplate, false);
      });
      return;
    }
  }
  // Reached without a question when nothing changed, when lines are only regrouped, or when no gap
  // needs a warning. Custom pages stay in all these cases.
  applyTier(tier, settings, wordsMode, captionType, captionTemplate, false);
}

// An engine set from outside goes first. Otherwise the adapter for the captions manager is made on
// first use and kept for later calls.
CaptionSettingsChangeEngine& CaptionSettingsPanelModel::changeEngine() {
  if (engine_) return *engine_;
  if (!managerEngine_) managerEngine_ = std::make_unique<ManagerChangeEngine>(captionsManager_);
  return *managerEngine_;
}

void CaptionSettingsPanelModel::applyTier(QBCaptionSettingsChangeTier tier, const QBCaptionSettingsPtr& settings,
                                          const QString& wordsMode, const QString& captionType,
                                          const QBCaptionTemplatePtr& captionTemplate, bool removeCustomPages) {
  if (ended_) return;
  // Access may have gone while the question was up.
  if (!EditGuards::fileIsEditable(ad_)) {
    endSheet(0);
    if (CaptionEditingHost* host = editing_.host()) host->viewingOnlyPressed();
    return;
  }
  // The file holds the new settings before the engine is called, so the pages are not reworked
  // while it still has the old ones.
  persistSettings(settings, wordsMode, captionType, captionTemplate);
  // Storing matters even when no page changes: another template with the same limits gives this
  // tier but a different UUID in the file.
  if (tier != QBCaptionSettingsChangeTierNone) {
    // Custom pages and overrides go before the relayout, so that it starts without them.
    if (removeCustomPages) changeEngine().removeCustomCaptionPagesAndOverrides();
    changeEngine().applyCaptionSettingsChangeForTier(tier);
  }
  endSheet(1);
}

// Puts the choices into the current file, remembers the template for new files and then has
// everything saved. Does nothing without a current file.
void CaptionSettingsPanelModel::persistSettings(const QBCaptionSettingsPtr& settings, const QString& wordsMode,
                                                const QString& captionType, const QBCaptionTemplatePtr& captionTemplate) {
  const QBFilePtr file = ad_.currentFile();
  if (!file) return;
  file->setCaptionSettings(settings);
  file->setWordsMode(wordsMode);
  // Applying open captions leaves the UUID of an earlier closed-caption template in the file. For
  // closed captions without a template the UUID is emptied, and load() then opens the sheet as for
  // a new file.
  if (captionType != QLatin1String("open")) file->setCaptionTemplateUUID(captionTemplate ? captionTemplate->uuid() : QString());
  file->setCaptionType(captionType);
  if (captionTemplate && !captionTemplate->uuid().isEmpty()) {
    // load() selects this template for a file that has no usable settings of its own.
    captionsManager_.defaults().setString(QString::fromLatin1(DefaultsKeys::QBCaptionsInitialTemplateUUID),
                                          captionTemplate->uuid());
  }
  // The reference may be null, and editing may not be allowed; the database write is left out in
  // both cases, while the file object above is already changed.
  if (const DatabaseReferencePtr& ref = file->fileMetadataRef(); ref && EditGuards::fileIsEditable(ad_)) {
    ref->child(metadata::file::kCaptionWordsMode).setValue(clouddb::Value(wordsMode), ad_.saveCompletion());
  }
  // Takes no arguments, so the setters above must have run before it.
  editing_.persistCaptionSettingsForCurrentFile();
}

#include "moc_CaptionSettingsPanelModel.cpp"
