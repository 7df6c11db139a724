#pragma once

#include "widgets/Appearance.h"
#include "widgets/PanelViews.h"
#include "intake/IntakePendingView.h"

#include <QPointer>

class IntakeController;
class Popover;
class QBCustomWordsTokenField;
class QBFilesPendingTableView;
class QBTableCellViewFilePending;
class PendingAudioPanel;
class SpinnerIndicator;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;

// The pending files: media waiting to be sent for transcription, left of the files list. From top
// to bottom: the table (with the instructions over an empty list and the resend button), the
// custom-words section, the audio panel of the selected file and the action bar. The intake
// controller decides everything shown here; this view shows it, asks the user and reports.
class QBFilesPendingViewController : public PanelView, public IntakePendingView {
  Q_OBJECT

 public:
  explicit QBFilesPendingViewController(QWidget* parent = nullptr);
  ~QBFilesPendingViewController() override;

  // Builds the content over `intake` (once) and becomes its pending view.
  void setIntake(IntakeController& intake);

  // IntakePendingView
  void showPendingViewState(const pendinglist::PendingViewState& state) override;
  void showBusyErrorStatus(const pendinglist::BusyErrorStatus& status) override;
  void showTableViewState(const pendinglist::TableViewState& state) override;
  QList<int> selectedRows() const override;
  void clearSelection() override;
  void collapseAudioPanelForSubmission() override;
  void hideNoFilesSelectedLabel() override;
  bool customWordsFieldHasFocus() const override;
  void endCustomWordsEditing() override;
  void askToTranscribe(const pendinglist::ConfirmationTexts& texts, std::function<void(bool)> done) override;
  void askToRemove(pendinglist::RemoveAction action, std::function<void(bool)> done) override;
  void chooseFilesToAdd(std::function<void(const QList<QUrl>&)> done) override;
  void setResendButtonEnabled(bool enabled) override;
  void showActionCount(const QString& text) override;
  void showActionButtons() override;

  // The custom-words field: its words loaded (the field's content replaced), typed runs turned
  // into pills, and the end of editing (the rest tokenized, then the words written to the files).
  void loadCustomWordsIntoTokenField(const QStringList& words);
  void tokenizeCustomWordsIncludingTrailingRun(bool includingTrailingRun);
  void finishCustomWordsEditing();

  // The window was resized: the audio panel's height is recomputed while it shows.
  void filesContainerResized();

  // The window's content takes the focus, which ends any editing in the list.
  void resetFocus();

  // The parts, for the window's layout and for tests.
  QBFilesPendingTableView* tableView() const { return tableView_; }
  QBCustomWordsTokenField* customWordsTokenField() const { return customWordsTokenField_; }
  QPushButton* transcribeButton() const { return transcribeButton_; }
  QToolButton* addFilesButton() const { return addFilesButton_; }
  QToolButton* removeFilesButton() const { return removeFilesButton_; }
  QToolButton* errorButton() const { return errorButton_; }
  QPushButton* resendWelcomeEmailButton() const { return resendWelcomeEmailButton_; }
  QLabel* dropCountLabel() const { return dropCountLabel_; }
  QLabel* tableViewInstructions() const { return tableViewInstructions_; }
  QLabel* customWordsTitle() const { return customWordsTitle_; }
  PendingAudioPanel* audioPanel() const { return audioConfigurationVC_; }
  SpinnerIndicator* generatingWaveformsIndicator() const { return generatingWaveformsIndicator_; }
  Popover* errorPopover() const;
  double customWordsSectionHeight() const { return customWordsSectionHeight_; }
  int customWordsHeight() const;
  // The whole area under the table: the custom words and the audio panel.
  int audioPanelHeight() const;
  int generatingWaveformsPosition() const { return generatingWaveformsPosition_; }
  // Whether a selection change is still moving the area under the table.
  bool selectionAnimationRunning() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void viewDidLoad();
  void connectCell(QBTableCellViewFilePending* cell);
  void tableViewSelectionDidChange();
  // One step of a selection change's animation: the heights and the two fades.
  struct SelectionFrame {
    double customWordsHeight = 0;
    double audioPanelHeight = 0;
    double scrollViewHeight = 0;
    double labelAlpha = 0;
    double panelAlpha = 0;
  };
  void showSelectionFrame(const SelectionFrame& frame);
  void stopSelectionAnimation();
  void errorButtonPressed();
  void setGeneratingWaveformsPosition(int points);
  void setTableLook(bool emptyList, bool dropCount);
  void placeOverlays();

  IntakeController* intake_ = nullptr;
  QBFilesPendingTableView* tableView_ = nullptr;
  QLabel* tableViewInstructions_ = nullptr;
  QPushButton* resendWelcomeEmailButton_ = nullptr;
  QWidget* customWordsContainer_ = nullptr;
  QLabel* customWordsTitle_ = nullptr;
  QBCustomWordsTokenField* customWordsTokenField_ = nullptr;
  double customWordsSectionHeight_ = 0;
  QWidget* audioPanelContainer_ = nullptr;
  PendingAudioPanel* audioConfigurationVC_ = nullptr;
  QLabel* noFilesSelectedLabel_ = nullptr;
  QGraphicsOpacityEffect* noFilesSelectedLabelOpacity_ = nullptr;
  QGraphicsOpacityEffect* audioPanelOpacity_ = nullptr;
  QPointer<QVariantAnimation> selectionAnimation_;
  QWidget* actionBar_ = nullptr;
  QToolButton* addFilesButton_ = nullptr;
  QToolButton* removeFilesButton_ = nullptr;
  QToolButton* errorButton_ = nullptr;
  SpinnerIndicator* generatingWaveformsIndicator_ = nullptr;
  QLabel* dropCountLabel_ = nullptr;
  QPushButton* transcribeButton_ = nullptr;
  QPointer<Popover> errorPopover_;
  int generatingWaveformsPosition_ = 10;
  bool tokenizing_ = false;
  bool listEmpty_ = true;
  // Where the last import was chosen from; the import panel opens there.
  QString lastImportFolder_;
  pendinglist::ErrorButtonLook errorLook_ = pendinglist::ErrorButtonLook::Hidden;
};
