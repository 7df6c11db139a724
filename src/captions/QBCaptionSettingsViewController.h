#pragma once

#include "captions/CaptionSettingsPanelModel.h"

#include <QDialog>
#include <QPointer>

#include <array>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVariantAnimation;
class QBCaptionChoiceButtonType;
class QBCaptionChoiceButtonWords;
class QBSelectAllTextField;

// The check mark of a finished detection; it can scale in from its centre.
class QBCaptionSettingsCheckmark : public QWidget {
  Q_OBJECT

 public:
  explicit QBCaptionSettingsCheckmark(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {18, 18}; }
  // Scales from 0 to 1 about the centre in 0.3 seconds, easing out.
  void scaleIn();
  double scale() const { return scale_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double scale_ = 1;
  QPointer<QVariantAnimation> animation_;
};

// The caption settings sheet: the caption type and words tiles, the closed-caption template with
// its actions and limits, the shot-change detection's status, Cancel and Apply. It shows a
// CaptionSettingsPanelModel and sends it every action; it ends (done(1) or done(0)) when the
// model ends. Window-modal on the main window, opened with open().
class QBCaptionSettingsViewController : public QDialog {
  Q_OBJECT

 public:
  QBCaptionSettingsViewController(CaptionSettingsPanelModel& model, QWidget* parent = nullptr);

  CaptionSettingsPanelModel* model() const { return model_; }
  QBSelectAllTextField* field(captionsettings::Field field) const { return fields_[size_t(field)]; }
  QWidget* midBackgroundView() const { return midBackgroundView_; }
  QMenu* templateActionsMenu() const { return actionsMenu_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  QBSelectAllTextField* makeField(captionsettings::Field field, const char* objectName);
  // Shows the model again: choices, template list, fields, metric, check box, action menu, Apply.
  void showModel();
  void showShotChangeStatus(bool animatedCheckmark);
  void rebuildTemplatePopUp();
  void rebuildActionMenu();
  void fieldEditingFinished(captionsettings::Field field);
  void animateMidBackground(bool open, bool animated);
  double midBackgroundHeightForOpen(bool open) const;

  QPointer<CaptionSettingsPanelModel> model_;
  QBCaptionChoiceButtonType* captionTypeOpenButton_ = nullptr;
  QBCaptionChoiceButtonType* captionTypeClosedButton_ = nullptr;
  QBCaptionChoiceButtonWords* captionWordsCleanButton_ = nullptr;
  QBCaptionChoiceButtonWords* captionWordsVerbatimButton_ = nullptr;
  QComboBox* templatePopUp_ = nullptr;
  QToolButton* templateActionsPullDown_ = nullptr;
  QMenu* actionsMenu_ = nullptr;
  QComboBox* readingSpeedPopUp_ = nullptr;
  std::array<QBSelectAllTextField*, captionsettings::kFieldCount> fields_{};
  QCheckBox* includeSpacesAndPunctuationCheckbox_ = nullptr;
  QProgressBar* shotChangeProgressIndicator_ = nullptr;
  QBCaptionSettingsCheckmark* shotChangeCheckmark_ = nullptr;
  QLabel* shotChangeStatusLabel_ = nullptr;
  QWidget* midBackgroundView_ = nullptr;
  QWidget* gridView_ = nullptr;
  QLabel* highFrameRateMessage_ = nullptr;
  QPushButton* applyButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPointer<QVariantAnimation> heightAnimation_;
  bool showing_ = false;  // the model is being shown: the controls' signals are not the user's
};
