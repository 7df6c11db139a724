#pragma once

#include "captions/CaptionSettingsChange.h"
#include "model/QBModelFwd.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class CaptionEditingController;
class QBCaptionSettings;
class QBCaptionTemplate;
class QBCaptionsManager;

namespace captionsettings {

// The limit fields of the sheet, in the order of the layout.
enum class Field {
  MaxCharactersPerLine,
  MaxLinesPerCaption,
  MinGapFrames,
  ShotChangeBoundary,
  MinCaptionDuration,
  MaxCaptionDuration,
  TargetHold,
  MaxReadingSpeed,
};
inline constexpr int kFieldCount = 8;

// What a field accepts: the range, the decimals it shows (both the fewest and the most) and how
// many characters may be typed.
struct FieldLimits {
  double minimum = 0;
  double maximum = 0;
  int decimals = 0;
  int maxLength = 0;
};
// The reading-speed field's range follows the metric: 10 to 25 characters a second, or 100 to
// 250 words a minute.
FieldLimits fieldLimits(Field field, bool wordsPerMinute);

// The text a field shows for a value: always its number of decimals.
QString textForFieldValue(double value, int decimals);
// The value of an entry when the field takes it: a number within the range, kept at the decimals
// it shows. None for an entry out of range or not a number.
std::optional<double> fieldValueFromText(const QString& text, const FieldLimits& limits);

// The neighbouring pages (in the order given) whose gap, the later start frame less the earlier
// end frame, is narrower than `minGapFrames`.
int64_t narrowGapCount(const std::vector<QBCaptionPagePtr>& pages, int64_t minGapFrames);

// The reading-speed limits the sheet offers when the metric is switched.
inline constexpr int kDefaultCharactersPerSecond = 20;
inline constexpr int kDefaultWordsPerMinute = 180;

}  // namespace captionsettings

// The caption engine's side of a later pass's Apply on a file that has caption pages: the custom
// pages that open captions cannot keep, and the change of the tier. The caption engine answers
// unless another is set (tests script it).
class CaptionSettingsChangeEngine {
 public:
  virtual ~CaptionSettingsChangeEngine() = default;
  virtual int64_t customCaptionPageCount() = 0;
  virtual void removeCustomCaptionPagesAndOverrides() = 0;
  virtual void applyCaptionSettingsChangeForTier(QBCaptionSettingsChangeTier tier) = 0;
};

// What the caption settings sheet decides, without its widgets: the caption type, the words, the
// template list and its actions, the limit fields with their values, the shot-change detection's
// status while the sheet is up, and Apply. The sheet (QBCaptionSettingsViewController) shows this
// model and sends it the user's actions; the questions and the name prompt go through caption
// editing's host. Made for one showing of the sheet: the first pass (the file gets its first pages
// when the sheet ends with 1) or a later pass (Apply changes the existing pages). Main thread only.
class CaptionSettingsPanelModel : public QObject {
  Q_OBJECT

 public:
  using Field = captionsettings::Field;

  // One item of the template list: a template, or the separator between the built-in ones and the
  // user's own.
  struct TemplateItem {
    QBCaptionTemplatePtr captionTemplate;
    QString title;
    bool isSeparator() const { return !captionTemplate; }
  };
  // The template actions, by tag; tag 0 is a separator.
  enum ActionTag { Separator = 0, SaveAsCustom = 1, Update = 2, Duplicate = 3, Rename = 4, Delete = 5, Revert = 6 };
  struct ActionItem {
    int tag = Separator;
    QString title;
    friend bool operator==(const ActionItem&, const ActionItem&) = default;
  };
  struct ShotChangeStatus {
    bool progressVisible = false;
    double progress = 0;  // 0 to 100
    bool checkmarkVisible = false;
    QString label;
  };

  CaptionSettingsPanelModel(AppState& ad, QBCaptionsManager& captionsManager, CaptionEditingController& editing,
                            bool isInitialPass, QObject* parent = nullptr);
  ~CaptionSettingsPanelModel() override;

  // Another side for a later pass's Apply than the caption engine; the first pass needs none.
  void setChangeEngine(CaptionSettingsChangeEngine* engine) { engine_ = engine; }

  // Fills the sheet from the open file, the template lists and the user defaults.
  void load();

  bool isInitialPass() const { return isInitialPass_; }
  bool isOpenSelected() const { return open_; }
  QString selectedCaptionType() const;
  bool isVerbatimSelected() const { return verbatim_; }
  const std::vector<TemplateItem>& templateItems() const { return items_; }
  int selectedTemplateIndex() const { return selected_; }
  QBCaptionTemplatePtr selectedTemplate() const;
  double fieldValue(Field field) const { return values_[index(field)]; }
  QString fieldText(Field field) const;
  captionsettings::FieldLimits limits(Field field) const { return captionsettings::fieldLimits(field, wordsPerMinute_); }
  bool usesWordsPerMinute() const { return wordsPerMinute_; }
  bool includesSpacesAndPunctuation() const { return includesSpaces_; }
  bool includeSpacesCheckboxEnabled() const { return !wordsPerMinute_; }
  const std::vector<ActionItem>& actionItems() const { return actions_; }
  bool fieldsMatchTemplate(const QBCaptionTemplate& captionTemplate) const;
  bool isModified() const;
  // A template with the fields' limits, without uuid or name.
  QBCaptionTemplatePtr templateFromFields() const;
  const ShotChangeStatus& shotChangeStatus() const { return status_; }
  bool shotChangeDetectionComplete() const { return detectionComplete_; }
  int64_t lastLiveShotChangeCount() const { return lastLiveCount_; }
  bool applyWhenReady() const { return applyWhenReady_; }
  bool applyEnabled() const { return applyEnabled_; }
  bool highFrameRateMessageVisible() const;
  bool hasEnded() const { return ended_; }

  // The user's actions.
  void setSelectedCaptionTypeOpen(bool open);
  void setSelectedCaptionWordsVerbatim(bool verbatim);
  void captionTypeChanged(bool open);
  void captionWordsChanged(bool verbatim);
  void templatePopUpChanged(int index);
  void readingSpeedPopUpChanged(bool wordsPerMinute);
  void buttonPressedIncludeSpacesAndPunctuation(bool on);
  // The field's editing ended with `text`. False when the entry is refused: the field keeps the
  // value it had (the view sounds the beep and shows that value again).
  bool fieldEditingEnded(Field field, const QString& text);
  void templateActionSelected(int tag);
  void buttonPressedApply();
  void buttonPressedCancel();

  // The shot-change detection while the sheet is up.
  void setShotChangeProgress(double percent);
  void showShotChangeCoarseProgress();
  void showShotChangeRefineProgressWithCount(int64_t count);
  void showShotChangeCompleteWithTrueCount(bool trueCount, bool animated);
  void shotChangeDetectionDidComplete();
  void shotChangeDetectionDidFailWithError();

  // Applies the fields now (Apply once detection has ended).
  void commitApply();
  void persistSettings(const QBCaptionSettingsPtr& settings, const QString& wordsMode, const QString& captionType,
                       const QBCaptionTemplatePtr& captionTemplate);

 signals:
  // The choices, fields, template list or action menu changed: the view shows the model again.
  void changed();
  // The caption type changed: the closed-caption block collapses for open, opens for closed.
  void captionTypeSwitched(bool open);
  // The detection's status changed; `animatedCheckmark` when the check mark scales in.
  void shotChangeStatusChanged(bool animatedCheckmark);
  void applyEnabledChanged(bool enabled);
  // No field keeps the keyboard focus.
  void fieldsFocusReleased();
  // The sheet ends: 1 after Apply, 0 after Cancel. Sent once.
  void ended(int returnCode);

 private:
  static int index(Field field) { return static_cast<int>(field); }
  void setField(Field field, double value) { values_[index(field)] = value; }
  void rebuildTemplatePopUp();
  void populateFieldsFromSettings(const QBCaptionSettings& settings);
  void selectTemplateWithUUID(const QString& uuid);
  void checkForModifiedState();
  void rebuildActionMenu();
  void selectUserTemplate(const QBCaptionTemplatePtr& captionTemplate);
  void saveTemplateToFirebase(const QBCaptionTemplatePtr& captionTemplate);
  void saveFieldsAsNewTemplate(const QString& title);
  void renameSelectedTemplate();
  void deleteSelectedTemplate();
  void revertSelectedTemplate();
  void updateSelectedTemplate();
  void removeTemplate(const QString& uuid);
  void setItemTitle(bool modified);
  // A field's value for Apply: closed-caption limits stay within the fields' ranges.
  double appliedValue(Field field) const;
  QBCaptionSettingsPtr settingsFromFields() const;
  // The fields' limits, as they are or brought within their fields' ranges.
  void writeFieldsInto(QBCaptionSettings& settings, bool withinRanges) const;
  int64_t storedShotChangeCount() const;
  void applyTier(QBCaptionSettingsChangeTier tier, const QBCaptionSettingsPtr& settings, const QString& wordsMode,
                 const QString& captionType, const QBCaptionTemplatePtr& captionTemplate, bool removeCustomPages);
  CaptionSettingsChangeEngine& changeEngine();
  void endSheet(int returnCode);
  void emitStatus(bool animated);

  AppState& ad_;
  QBCaptionsManager& captionsManager_;
  CaptionEditingController& editing_;
  CaptionSettingsChangeEngine* engine_ = nullptr;
  std::unique_ptr<CaptionSettingsChangeEngine> managerEngine_;
  const bool isInitialPass_;

  bool open_ = false;
  bool verbatim_ = false;
  std::vector<TemplateItem> items_;
  int selected_ = -1;
  std::array<double, captionsettings::kFieldCount> values_{};
  bool wordsPerMinute_ = false;
  bool includesSpaces_ = false;
  std::vector<ActionItem> actions_;

  ShotChangeStatus status_;
  bool detectionComplete_ = false;
  bool applyWhenReady_ = false;
  bool applyEnabled_ = true;
  int64_t lastLiveCount_ = 0;
  bool ended_ = false;
};
