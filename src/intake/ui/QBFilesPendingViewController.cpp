/*
 * Builds the pending-files panel (table, custom words, audio panel, action bar) and connects it to
 * the intake controller, which makes the decisions. `setIntake` must come first, as it creates the
 * widgets; after that user actions go out as signals to the controller, and state comes back
 * through the show methods. A selection change asks the controller for a layout and eases heights
 * and opacities toward it in one animation, which a state refresh or a submission stops. The fixed
 * heights of the two collapsible containers are themselves the record of how far they are open.
 * Typed custom words are turned into pills in place, guarded by `tokenizing_` against the signals
 * that causes.
 */
#include "intake/QBFilesPendingViewController.h"
#include "intake/MediaImport.h"

#include "widgets/Icons.h"
#include "widgets/Popover.h"
#include "state/AppState.h"
#include "intake/CustomWordsTokens.h"
#include "intake/IntakeController.h"
#include "intake/PendingFilesModel.h"
#include "intake/ui/CustomWordsTokenField.h"
#include "intake/ui/PendingAudioPanel.h"
#include "intake/ui/PendingFileCell.h"
#include "intake/ui/QBFilesPendingTableView.h"
#include "model/QBFilePending.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace {
constexpr int kCustomWordsSectionHeight = 96;
constexpr int kActionBarHeight = 40;
constexpr int kSelectionAnimationMs = 300;

// A sheet of the alert style `icon` (informational or critical: never without an icon, which would
// leave an empty column beside the text).
QMessageBox* windowSheet(QWidget* parent, QMessageBox::Icon icon, const QString& objectName, const QString& message,
                         const QString& informative) {
  auto* box = new QMessageBox(icon, QString(), message, QMessageBox::NoButton, parent->window());
  box->setObjectName(objectName);
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(informative);
  box->setWindowModality(Qt::WindowModal);
  // The box frees itself once closed, so callers open it and keep no pointer to it.
  box->setAttribute(Qt::WA_DeleteOnClose);
  return box;
}

// Asks with `confirm` as the first button and Cancel; `done(true)` for the first.
void ask(QWidget* parent, QMessageBox::Icon icon, const QString& objectName, const QString& message,
         const QString& informative, const QString& confirm, std::function<void(bool)> done) {
  QMessageBox* box = windowSheet(parent, icon, objectName, message, informative);
  QPushButton* first = box->addButton(confirm, QMessageBox::AcceptRole);
  box->addButton(QMessageBox::tr("Cancel"), QMessageBox::RejectRole);
  box->setDefaultButton(first);
  // Cancel, Escape and closing the sheet all end in `finished` with another button or none as the
  // clicked one, so `done` gets false for them.
  QObject::connect(box, &QMessageBox::finished, box,
                   [box, first, done = std::move(done)](int) { done(box->clickedButton() == first); });
  // Returns at once; the answer arrives later through `done`, so nothing after a call to `ask` may
  // assume one.
  box->open();
}
}  // namespace

QBFilesPendingViewController::QBFilesPendingViewController(QWidget* parent)
    : PanelView(QStringLiteral("filesPendingView"), Appearance::kFilesPanel, parent) {
  setInset(true);
}

QBFilesPendingViewController::~QBFilesPendingViewController() {
  // Closing the window on the way out takes the focus from the custom-words field; nothing here
  // may answer that any more.
  if (customWordsTokenField_) disconnect(customWordsTokenField_, nullptr, this, nullptr);
  // Unregisters only while this view is still the registered one, so a view that has since taken
  // its place stays connected.
  if (intake_ && intake_->pendingView() == this) intake_->setPendingView(nullptr);
  qApp->removeEventFilter(this);
}

void QBFilesPendingViewController::setIntake(IntakeController& intake) {
  // The first controller stays for good: a second call would build the widgets twice.
  if (intake_) return;
  // Set before `viewDidLoad`, which reads the model and connects to the controller. The controller
  // gets this view last, when the widgets its show methods touch exist.
  intake_ = &intake;
  viewDidLoad();
  intake.setPendingView(this);
}

// Runs once, from `setIntake`. The widget pointers are unset before it, which is why queries such
// as `selectedRows` and `audioPanelHeight` test them and answer with an empty list or 0.
void QBFilesPendingViewController::viewDidLoad() {
  // Rounded and clipped to its bounds (the inset panel look).
  setAttribute(Qt::WA_StyledBackground, false);

  tableView_ = new QBFilesPendingTableView(*intake_, this);
  connect(tableView_, &QBFilesPendingTableView::cellCreated, this, &QBFilesPendingViewController::connectCell);
  connect(tableView_, &QBFilesPendingTableView::draggingExited, this, [this] {
    showActionButtons();
    tableView_->reloadData();
  });
  connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &QBFilesPendingViewController::tableViewSelectionDidChange);
  // Lets `eventFilter` see Delete and Backspace before the table handles them.
  tableView_->installEventFilter(this);

  // A child of the viewport without a layout: `placeOverlays` gives it its place.
  tableViewInstructions_ = new QLabel(tableView_->viewport());
  tableViewInstructions_->setObjectName(QStringLiteral("tableViewInstructions"));
  tableViewInstructions_->setAlignment(Qt::AlignCenter);
  // Clicks on the text reach the table underneath.
  tableViewInstructions_->setAttribute(Qt::WA_TransparentForMouseEvents);
  tableViewInstructions_->setStyleSheet(QStringLiteral("color: #d8d8d8; font-size: 13px;"));
  resendWelcomeEmailButton_ = new QPushButton(tr("Resend Welcome Email"), tableView_->viewport());
  resendWelcomeEmailButton_->setObjectName(QStringLiteral("resendWelcomeEmailButton"));
  resendWelcomeEmailButton_->hide();
  connect(resendWelcomeEmailButton_, &QPushButton::clicked, intake_, &IntakeController::resendWelcomeEmailPressed);

  // The custom-words section, collapsed; its laid-out height is remembered for opening it.
  customWordsContainer_ = new QWidget(this);
  customWordsContainer_->setObjectName(QStringLiteral("customWordsContainer"));
  customWordsTitle_ = new QLabel(tr("Custom Words"), customWordsContainer_);
  customWordsTitle_->setObjectName(QStringLiteral("customWordsTitle"));
  customWordsTitle_->setStyleSheet(QStringLiteral("color: #e6e6e6; font-weight: bold;"));
  customWordsTokenField_ = new QBCustomWordsTokenField(customWordsContainer_);
  auto* wordsLayout = new QVBoxLayout(customWordsContainer_);
  wordsLayout->setContentsMargins(8, 6, 8, 6);
  wordsLayout->setSpacing(4);
  wordsLayout->addWidget(customWordsTitle_);
  wordsLayout->addWidget(customWordsTokenField_, 1);
  customWordsSectionHeight_ = kCustomWordsSectionHeight;
  // Closed means a fixed height of 0, not a hidden widget, so opening it is a matter of height
  // alone.
  customWordsContainer_->setFixedHeight(0);

  // Typed words: 13-point white text with line spacing 5.
  QTextCharFormat typing;
  QFont font;
  font.setPixelSize(13);
  typing.setFont(font);
  typing.setForeground(Qt::white);
  customWordsTokenField_->setTypingFormat(typing);
  QTextBlockFormat block;
  block.setLineHeight(5, QTextBlockFormat::LineDistanceHeight);
  QTextCursor(customWordsTokenField_->document()).setBlockFormat(block);
  customWordsTokenField_->setStyleSheet(QStringLiteral("QTextEdit { background: #2a2a2d; color: white; border: none; }"));
  customWordsTokenField_->document()->setDocumentMargin(5);
  customWordsTokenField_->setPlaceholder(customwords::placeholderText(), QColor(160, 160, 160));
  customWordsTokenField_->setToolTip(customwords::toolTipText());
  // Connected after the formats are in place, so setting up the field does not start the
  // tokenizer. During typing the trailing run stays text, as its word may not be finished;
  // `tokenizing_` keeps the tokenizer's own edits from calling it again.
  connect(customWordsTokenField_, &QTextEdit::textChanged, this, [this] {
    if (!tokenizing_) tokenizeCustomWordsIncludingTrailingRun(false);
  });
  // The answer goes back through `handled`, so this has to stay a direct connection. Keys other
  // than Return and Tab count as Cancel. Words are tokenized before the focus moves, while the
  // field is still being edited.
  connect(customWordsTokenField_, &QBCustomWordsTokenField::commandKeyPressed, this, [this](int key, bool* handled) {
    const auto command = key == Qt::Key_Return ? customwords::Command::InsertNewline
                         : key == Qt::Key_Tab  ? customwords::Command::InsertTab
                                               : customwords::Command::Cancel;
    const customwords::CommandAction action = customwords::actionForCommand(command);
    if (action.tokenize) tokenizeCustomWordsIncludingTrailingRun(true);
    if (action.resetFocus) resetFocus();
    *handled = action.handled;
  });
  connect(customWordsTokenField_, &QBCustomWordsTokenField::editingFinished, this,
          &QBFilesPendingViewController::finishCustomWordsEditing);

  // The audio panel area, collapsed; the panel starts hidden.
  audioPanelContainer_ = new QWidget(this);
  audioPanelContainer_->setObjectName(QStringLiteral("audioPanelContainer"));
  audioConfigurationVC_ = new PendingAudioPanel(audioPanelContainer_);
  audioConfigurationVC_->hide();
  {
    // The panel reaches its surroundings through these functions. They are evaluated at each call,
    // so it sees the current selection and heights and not those of the set-up.
    QBAudioConfigurationViewController::Services services;
    services.ad = &intake_->appState();
    services.waveforms = &intake_->pendingPanelWaveforms();
    services.refreshBusyErrorStatus = [this] { intake_->refreshBusyErrorStatus(); };
    services.pendingCell = [this](int row) { return tableView_->cellAt(row); };
    services.selectedPendingRow = [this] {
      const QList<int> rows = selectedRows();
      // Rows come sorted, so with several selected the topmost one stands for the selection.
      return rows.isEmpty() ? -1 : rows.first();
    };
    // The list sits in the files-list container; a list standing alone is its own container.
    services.filesContainerHeight = [this] { return double(parentWidget() ? parentWidget()->height() : height()); };
    services.pendingPanelHeight = [this] { return double(audioPanelHeight()); };
    services.setPendingPanelHeight = [this](double height) {
      // The panel counts the custom-words section into its height, and `audioPanelHeight` adds it
      // back. With the section open at 96, a request for 300 sets this container to 204, and the
      // height read back is 300.
      audioPanelContainer_->setFixedHeight(int(std::lround(height - customWordsHeight())));
    };
    audioConfigurationVC_->setServices(std::move(services));
  }
  noFilesSelectedLabel_ = new QLabel(tr("No File Selected"), audioPanelContainer_);
  noFilesSelectedLabel_->setObjectName(QStringLiteral("noFilesSelectedLabel"));
  noFilesSelectedLabel_->setAlignment(Qt::AlignCenter);
  noFilesSelectedLabel_->setStyleSheet(QStringLiteral("color: #9a9a9a;"));
  // The label and the panel fade in and out as the selection changes.
  noFilesSelectedLabelOpacity_ = new QGraphicsOpacityEffect(noFilesSelectedLabel_);
  noFilesSelectedLabelOpacity_->setOpacity(1.0);
  noFilesSelectedLabel_->setGraphicsEffect(noFilesSelectedLabelOpacity_);
  audioPanelOpacity_ = new QGraphicsOpacityEffect(audioConfigurationVC_);
  audioPanelOpacity_->setOpacity(0.0);
  audioConfigurationVC_->setGraphicsEffect(audioPanelOpacity_);
  auto* panelLayout = new QVBoxLayout(audioPanelContainer_);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(noFilesSelectedLabel_);
  panelLayout->addWidget(audioConfigurationVC_);
  audioPanelContainer_->setFixedHeight(0);

  // The action bar.
  actionBar_ = new QWidget(this);
  actionBar_->setObjectName(QStringLiteral("pendingActionBar"));
  actionBar_->setFixedHeight(kActionBarHeight);
  addFilesButton_ = new QToolButton(actionBar_);
  addFilesButton_->setObjectName(QStringLiteral("addFilesButton"));
  addFilesButton_->setText(QStringLiteral("+"));
  removeFilesButton_ = new QToolButton(actionBar_);
  removeFilesButton_->setObjectName(QStringLiteral("removeFilesButton"));
  removeFilesButton_->setText(QStringLiteral("\u2212"));
  // Nothing is selected yet; a selection change decides from then on.
  removeFilesButton_->setEnabled(false);
  errorButton_ = new QToolButton(actionBar_);
  errorButton_->setObjectName(QStringLiteral("errorButton"));
  errorButton_->setAutoRaise(true);
  errorButton_->hide();
  generatingWaveformsIndicator_ = new SpinnerIndicator(actionBar_);
  generatingWaveformsIndicator_->setObjectName(QStringLiteral("generatingWaveformsIndicator"));
  dropCountLabel_ = new QLabel(actionBar_);
  dropCountLabel_->setObjectName(QStringLiteral("dropCountLabel"));
  dropCountLabel_->setAlignment(Qt::AlignCenter);
  dropCountLabel_->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
  dropCountLabel_->hide();
  transcribeButton_ = new QPushButton(tr("Transcribe"), actionBar_);
  transcribeButton_->setObjectName(QStringLiteral("transcribeButton"));
  transcribeButton_->setEnabled(false);
  connect(addFilesButton_, &QToolButton::clicked, intake_, &IntakeController::addFilesButtonPressed);
  connect(removeFilesButton_, &QToolButton::clicked, this, [this] {
    // Asks for the keys held at this moment, not those of the last event delivered. What Alt
    // changes is left to the controller.
    intake_->removePendingFilesPressed(QApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
  });
  connect(transcribeButton_, &QPushButton::clicked, intake_, &IntakeController::transcribeButtonPressed);
  connect(errorButton_, &QToolButton::clicked, this, &QBFilesPendingViewController::errorButtonPressed);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The table alone stretches: it gets the room the fixed-height parts below leave, so moving
  // their heights resizes it as well.
  layout->addWidget(tableView_, 1);
  layout->addWidget(customWordsContainer_);
  layout->addWidget(audioPanelContainer_);
  layout->addWidget(actionBar_);

  // A click anywhere else in the window ends the editing of custom words (which saves them). The
  // monitor lives as long as this view.
  qApp->installEventFilter(this);

  // These calls stay at the end: `placeOverlays` goes through the buttons, labels and the
  // viewport's children, and tests just the action bar for null.
  setGeneratingWaveformsPosition(pendinglist::kSpinnerOffsetWithoutError);
  setTableLook(true, false);
  placeOverlays();
}

// Runs once for a cell, when the table has made it. Cells are refilled and not replaced on reload,
// so connecting again there would deliver each choice twice.
void QBFilesPendingViewController::connectCell(QBTableCellViewFilePending* cell) {
  connect(cell, &QBTableCellViewFilePending::languageChosen, intake_, &IntakeController::changeFileLanguage);
  connect(cell, &QBTableCellViewFilePending::diarizationChosen, intake_, &IntakeController::changeDiarization);
  connect(cell, &QBTableCellViewFilePending::removeProfanitiesChosen, intake_, &IntakeController::changeRemoveProfanities);
  connect(cell, &QBTableCellViewFilePending::nameEdited, intake_, &IntakeController::renamePendingFile);
  // The cell reads the answer right after emitting, so the slot must run directly. The connection
  // state is asked at that moment, not when the cell was made.
  connect(cell, &QBTableCellViewFilePending::nameEditingMayBegin, this,
          [this](bool* allowed) { *allowed = pendinglist::nameEditingMayBegin(intake_->gateState().isConnected); });
}

int QBFilesPendingViewController::customWordsHeight() const {
  // The maximum height is what `setFixedHeight` last set, so this gives the height intended, also
  // before the section is shown on screen.
  return customWordsContainer_ ? customWordsContainer_->maximumHeight() : 0;
}

int QBFilesPendingViewController::audioPanelHeight() const {
  // Both collapsible parts together, since the panel's height rules count the custom words in.
  return audioPanelContainer_ ? audioPanelContainer_->maximumHeight() + customWordsHeight() : 0;
}

void QBFilesPendingViewController::setGeneratingWaveformsPosition(int points) {
  generatingWaveformsPosition_ = points;
  placeOverlays();
}

void QBFilesPendingViewController::setTableLook(bool emptyList, bool dropCount) {
  QPalette palette = tableView_->palette();
  // A drop count wins over the empty look: an empty list is dark grey at 0.3, but turns light at
  // 0.94 while a count is shown. A list with rows has 0.96.
  const double white = dropCount ? 0.94 : emptyList ? 0.3 : 0.96;
  palette.setColor(QPalette::Base, QColor::fromRgbF(float(white), float(white), float(white)));
  tableView_->setPalette(palette);
  // The viewport paints the rows' background: it takes the look itself, or it would keep the one
  // it had when the list was empty and the rows' grey second line would sit on dark grey.
  tableView_->viewport()->setPalette(palette);
}

void QBFilesPendingViewController::resizeEvent(QResizeEvent* event) {
  PanelView::resizeEvent(event);
  placeOverlays();
}

// Does nothing while a selection change is moving, as that sets the heights itself, nor while the
// area is no higher than it is without a selection.
void QBFilesPendingViewController::filesContainerResized() {
  // A shown panel takes the room the new height leaves it.
  if (audioConfigurationVC_ && !selectionAnimationRunning() && audioPanelHeight() > pendinglist::kNoSelectionPanelHeight)
    audioConfigurationVC_->updatePanelHeight();
}

void QBFilesPendingViewController::placeOverlays() {
  // A resize can arrive before `viewDidLoad` has made anything to place.
  if (!actionBar_) return;
  const QRect bar = actionBar_->rect();
  const int mid = bar.height() / 2;
  addFilesButton_->setGeometry(8, mid - 12, 24, 24);
  removeFilesButton_->setGeometry(34, mid - 12, 24, 24);
  errorButton_->setGeometry(64, mid - 12, 24, 24);
  // The spinner sits the position's points from the bar's leading content (beside the error button).
  generatingWaveformsIndicator_->move(54 + generatingWaveformsPosition_, mid - 8);
  // At least 96 wide, wider for a longer title, and kept 8 points from the right edge: in a bar
  // 400 wide a 96-wide button starts at 296.
  const int transcribeWidth = std::max(96, transcribeButton_->sizeHint().width());
  transcribeButton_->setGeometry(bar.width() - transcribeWidth - 8, mid - 13, transcribeWidth, 26);
  // Spans the whole bar, since the buttons make way while the count shows.
  dropCountLabel_->setGeometry(bar.adjusted(8, 0, -8, 0));
  const QRect viewport = tableView_->viewport()->rect();
  // Leaves 60 points free at the bottom, where the resend button sits 50 above the edge.
  tableViewInstructions_->setGeometry(viewport.adjusted(10, 10, -10, -60));
  const QSize resend = resendWelcomeEmailButton_->sizeHint();
  resendWelcomeEmailButton_->setGeometry((viewport.width() - resend.width()) / 2, viewport.height() - 50, resend.width(),
                                         resend.height());
}

// IntakePendingView

void QBFilesPendingViewController::showPendingViewState(const pendinglist::PendingViewState& state) {
  // Remembered because showing and ending a drop count pick the table's look without a new state
  // from the controller.
  listEmpty_ = state.listEmpty;
  tableView_->reloadData();
  removeFilesButton_->setEnabled(false);
  // Has to come before the heights are set, or the next frame of a running change would overwrite
  // them.
  stopSelectionAnimation();
  audioPanelContainer_->setFixedHeight(state.audioPanelHeight);
  customWordsContainer_->setFixedHeight(state.customWordsHeight);
  tableViewInstructions_->setText(state.instructions);
  // The instructions stay away while a drop count is up; `showActionButtons` brings them back for
  // an empty list.
  tableViewInstructions_->setVisible(state.listEmpty && !dropCountLabel_->isVisible());
  resendWelcomeEmailButton_->setVisible(state.resendButtonVisible);
  addFilesButton_->setEnabled(state.addFilesEnabled);
  setTableLook(state.listEmpty, dropCountLabel_->isVisible());
  placeOverlays();
}

void QBFilesPendingViewController::showBusyErrorStatus(const pendinglist::BusyErrorStatus& status) {
  for (const QBFilePendingPtr& file : status.finishedAnalysis)
    intake_->pendingFilesModel()->fileChanged(file);
  // Any other value leaves the spinner as it is, so a running animation does not start over with
  // each refresh.
  if (status.spinner == pendinglist::SpinnerChange::Start) generatingWaveformsIndicator_->startAnimation();
  if (status.spinner == pendinglist::SpinnerChange::Stop) generatingWaveformsIndicator_->stopAnimation();
  generatingWaveformsIndicator_->setToolTip(status.spinnerToolTip);
  // Kept even when the button may not appear now: after a drop count, `showActionButtons` reads it
  // to decide whether the triangle returns.
  errorLook_ = status.errorButton;
  if (status.errorButton == pendinglist::ErrorButtonLook::Hidden) {
    errorButton_->hide();
    // The popover is anchored to the button, so it goes when the button does.
    if (errorPopover_) errorPopover_->close();
  } else {
    const bool red = status.errorButton == pendinglist::ErrorButtonLook::Red;
    errorButton_->setIcon(Icons::named(QStringLiteral("exclamationmark.triangle"), red ? QColor(0xe0, 0x3a, 0x2f) : QColor(0xf2, 0xc0, 0x2c)));
    errorButton_->setAccessibleName(red ? tr("red warning triangle") : tr("yellow warning triangle"));
    errorButton_->setVisible(!dropCountLabel_->isVisible());
  }
  // During a drop count the spinner keeps the position `showActionCount` gave it.
  if (!dropCountLabel_->isVisible()) setGeneratingWaveformsPosition(status.spinnerOffset);
  transcribeButton_->setEnabled(status.transcribeEnabled);
}

void QBFilesPendingViewController::showTableViewState(const pendinglist::TableViewState& state) {
  tableView_->setEnabled(state.tableEnabled);
  addFilesButton_->setEnabled(state.addFilesEnabled);
  removeFilesButton_->setEnabled(state.removeEnabled);
  transcribeButton_->setText(state.transcribeTitle);
  if (state.reloadRowsBehindFirst) tableView_->reloadData();
  // A new Transcribe title can change the button's width, so the bar is laid out again.
  placeOverlays();
}

QList<int> QBFilesPendingViewController::selectedRows() const { return tableView_ ? tableView_->selectedRowsInOrder() : QList<int>{}; }

void QBFilesPendingViewController::clearSelection() { tableView_->clearSelection(); }

void QBFilesPendingViewController::collapseAudioPanelForSubmission() {
  stopSelectionAnimation();
  audioConfigurationVC_->loadPendingFile(nullptr);
  audioConfigurationVC_->setMediaFiles({});
  audioConfigurationVC_->hide();
  audioConfigurationVC_->setShowing(false);
  audioPanelContainer_->setFixedHeight(pendinglist::kNoSelectionPanelHeight);
  // If rows were selected, this runs `tableViewSelectionDidChange` straight away. Coming last, it
  // lets any change that starts there begin from the collapsed height set above.
  tableView_->clearSelection();
}

void QBFilesPendingViewController::hideNoFilesSelectedLabel() {
  // A change still moving would set the label's visibility again when it finishes.
  stopSelectionAnimation();
  noFilesSelectedLabel_->hide();
}

bool QBFilesPendingViewController::customWordsFieldHasFocus() const { return customWordsTokenField_ && customWordsTokenField_->hasFocus(); }

void QBFilesPendingViewController::endCustomWordsEditing() { resetFocus(); }

void QBFilesPendingViewController::resetFocus() {
  QWidget* content = window();
  // A window without a focus policy gets click focus; a policy it already has is kept.
  content->setFocusPolicy(content->focusPolicy() == Qt::NoFocus ? Qt::ClickFocus : content->focusPolicy());
  content->setFocus(Qt::OtherFocusReason);
  // Offscreen and in an inactive window the focus change is not delivered; the editing ends anyway.
  if (customWordsTokenField_->hasFocus()) customWordsTokenField_->clearFocus();
}

void QBFilesPendingViewController::askToTranscribe(const pendinglist::ConfirmationTexts& texts, std::function<void(bool)> done) {
  ask(this, QMessageBox::Information, QStringLiteral("transcribeConfirmation"), texts.message, texts.informative, tr("Transcribe"), std::move(done));
}

void QBFilesPendingViewController::askToRemove(pendinglist::RemoveAction action, std::function<void(bool)> done) {
  const pendinglist::AlertTexts texts = pendinglist::removeAlertTexts(action);
  ask(this, QMessageBox::Critical, QStringLiteral("removePendingFilesAlert"), texts.message, texts.informative, texts.confirmButton, std::move(done));
}

void QBFilesPendingViewController::chooseFilesToAdd(std::function<void(const QList<QUrl>&)> done) {
  auto* dialog = new QFileDialog(window());
  dialog->setObjectName(QStringLiteral("addFilesPanel"));
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setNameFilters(mediaimport::importNameFilters());
  // The import panel keeps its own folder (Documents at first), never the one another panel showed.
  if (lastImportFolder_.isEmpty() || !QFileInfo(lastImportFolder_).isDir())
    lastImportFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  dialog->setDirectory(lastImportFolder_);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QFileDialog::finished, dialog, [this, dialog, done = std::move(done)](int result) {
    // Only an accepted choice moves the remembered folder. On cancel it stays, and `done` is still
    // called, with an empty list.
    if (result == QDialog::Accepted) lastImportFolder_ = dialog->directory().absolutePath();
    done(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>{});
  });
  dialog->open();
}

void QBFilesPendingViewController::setResendButtonEnabled(bool enabled) { resendWelcomeEmailButton_->setEnabled(enabled); }

// Hands the action bar over to the count of a drag; `showActionButtons` is the way back.
// `errorLook_` is left alone, so the triangle's state survives.
void QBFilesPendingViewController::showActionCount(const QString& text) {
  addFilesButton_->hide();
  removeFilesButton_->hide();
  transcribeButton_->hide();
  setGeneratingWaveformsPosition(pendinglist::kSpinnerOffsetHidden);
  errorButton_->hide();
  dropCountLabel_->setText(text);
  dropCountLabel_->show();
  tableViewInstructions_->hide();
  setTableLook(listEmpty_, true);
}

void QBFilesPendingViewController::showActionButtons() {
  addFilesButton_->show();
  removeFilesButton_->show();
  transcribeButton_->show();
  // Hidden before the refresh below, because `showBusyErrorStatus` holds back the error button and
  // the spinner's position while this label is visible.
  dropCountLabel_->hide();
  errorButton_->setVisible(errorLook_ != pendinglist::ErrorButtonLook::Hidden);
  intake_->refreshBusyErrorStatus();
  if (listEmpty_) tableViewInstructions_->show();
  setTableLook(listEmpty_, false);
}

Popover* QBFilesPendingViewController::errorPopover() const { return errorPopover_; }

void QBFilesPendingViewController::errorButtonPressed() {
  // The button toggles: a press with the popover open just closes it. Otherwise the text is
  // fetched now, so it tells the errors as they stand at the press.
  if (errorPopover_) {
    errorPopover_->close();
    return;
  }
  errorPopover_ = Popover::showRelativeToRect(errorButton_->rect(), errorButton_, Qt::TopEdge, intake_->errorPopoverText(), true, 300);
  errorPopover_->setObjectName(QStringLiteral("errorPopover"));
  errorPopover_->setToggledBy(errorButton_);
}

// Selection

void QBFilesPendingViewController::tableViewSelectionDidChange() {
  const pendinglist::SelectionLayout layout = intake_->selectionChanged(customWordsSectionHeight_);
  removeFilesButton_->setEnabled(layout.removeEnabled);
  audioConfigurationVC_->loadPendingFile(nullptr);
  // Stopped before the starting values are read, so the new change sets off from where the old one
  // had got to.
  stopSelectionAnimation();
  // The old file is already out of the panel and the old change has stopped; a stale layout leaves
  // the heights where they are.
  if (layout.stale) return;
  // Where the moving parts stand now (a change still moving stopped where it was).
  SelectionFrame from;
  from.customWordsHeight = customWordsContainer_->maximumHeight();
  from.audioPanelHeight = audioPanelContainer_->maximumHeight();
  from.scrollViewHeight = audioConfigurationVC_->scrollViewHeight();
  // A hidden widget's effect may still hold an earlier opacity, so hidden counts as 0 and the
  // fade-in starts from nothing. The same goes for the panel below.
  from.labelAlpha = noFilesSelectedLabel_->isHidden() ? 0.0 : noFilesSelectedLabelOpacity_->opacity();
  from.panelAlpha = audioConfigurationVC_->isHidden() ? 0.0 : audioPanelOpacity_->opacity();
  customWordsTitle_->setText(layout.customWordsTitle);
  loadCustomWordsIntoTokenField(layout.customWords);
  audioConfigurationVC_->setCustomWordsHeight(layout.customWordsHeight);
  if (layout.panelShown) {
    audioConfigurationVC_->show();
    audioConfigurationVC_->loadPendingFile(layout.panelFile);
    audioConfigurationVC_->setMediaFiles(layout.panelFile ? layout.panelFile->mediaFiles() : QList<QBMediaFilePtr>{});
    audioConfigurationVC_->refreshDisplay();
  } else {
    // The panel disappears at once when nothing is to be shown in it; the heights and the label
    // still ease.
    audioConfigurationVC_->hide();
    audioConfigurationVC_->setMediaFiles({});
  }
  // The panel's height follows the media files just given to it.
  const double p = audioConfigurationVC_->calculatePanelHeight();

  // Heights, the panel's scroll area and the two fades move together, eased over 0.3 s; the panel
  // counts as showing once they have arrived.
  SelectionFrame to;
  to.customWordsHeight = layout.customWordsHeight;
  // The layout's height includes the custom-words section, which has its own container, so its
  // share is taken off here.
  to.audioPanelHeight = layout.audioPanelHeight(p) - layout.customWordsHeight;
  to.scrollViewHeight = layout.scrollViewHeight(p);
  to.labelAlpha = layout.noSelectionLabelAlpha;
  to.panelAlpha = layout.panelShown ? 1.0 : 0.0;
  // Shown for the whole fade, also when it fades out; the finished handler hides it once its
  // opacity has reached 0.
  noFilesSelectedLabel_->show();
  const bool showing = layout.panelShown;
  selectionAnimation_ = new QVariantAnimation(this);
  selectionAnimation_->setDuration(kSelectionAnimationMs);
  selectionAnimation_->setEasingCurve(Appearance::easeInEaseOut());
  selectionAnimation_->setStartValue(0.0);
  selectionAnimation_->setEndValue(1.0);
  // The two frames are captured by value and each step is worked out from the start, so rounding
  // does not add up. A height going from 40 to 204 stands at 40 + 164 * 0.25 = 81 when t is 0.25;
  // the easing is already in t.
  connect(selectionAnimation_, &QVariantAnimation::valueChanged, this, [this, from, to](const QVariant& value) {
    const double t = value.toDouble();
    showSelectionFrame({from.customWordsHeight + (to.customWordsHeight - from.customWordsHeight) * t,
                        from.audioPanelHeight + (to.audioPanelHeight - from.audioPanelHeight) * t,
                        from.scrollViewHeight + (to.scrollViewHeight - from.scrollViewHeight) * t,
                        from.labelAlpha + (to.labelAlpha - from.labelAlpha) * t,
                        from.panelAlpha + (to.panelAlpha - from.panelAlpha) * t});
  });
  connect(selectionAnimation_, &QVariantAnimation::finished, this, [this, to, showing] {
    // Sets the exact end values once more before the visibility and the showing flag follow.
    showSelectionFrame(to);
    noFilesSelectedLabel_->setVisible(to.labelAlpha > 0);
    audioConfigurationVC_->setShowing(showing);
  });
  selectionAnimation_->start(QAbstractAnimation::DeleteWhenStopped);
}

void QBFilesPendingViewController::showSelectionFrame(const SelectionFrame& frame) {
  customWordsContainer_->setFixedHeight(int(std::lround(frame.customWordsHeight)));
  audioPanelContainer_->setFixedHeight(int(std::lround(frame.audioPanelHeight)));
  audioConfigurationVC_->setScrollViewHeight(frame.scrollViewHeight);
  noFilesSelectedLabelOpacity_->setOpacity(frame.labelAlpha);
  audioPanelOpacity_->setOpacity(frame.panelAlpha);
}

// A height set outright (a refresh, a submission) wins over a selection change still moving; the
// panel's showing flag is left where the stopped change had it.
void QBFilesPendingViewController::stopSelectionAnimation() {
  if (!selectionAnimation_) return;
  // Disconnected before stopping, so neither a frame nor the finished handler can change heights
  // after this call.
  selectionAnimation_->disconnect(this);
  selectionAnimation_->stop();
}

// Tells whether the animation object still exists. It deletes itself after stopping, which Qt does
// from the event loop, and the guarded pointer then turns null.
bool QBFilesPendingViewController::selectionAnimationRunning() const { return !selectionAnimation_.isNull(); }

// Custom words

void QBFilesPendingViewController::loadCustomWordsIntoTokenField(const QStringList& words) {
  // Replacing the text emits `textChanged`; the flag keeps that from starting the tokenizer on
  // words that are pills already.
  tokenizing_ = true;
  // One token character stands for each word and is matched to it by order: two words give a text
  // of two token characters.
  customWordsTokenField_->setTokenText(QString(words.size(), CustomWordsText::kTokenCharacter), words);
  tokenizing_ = false;
  intake_->setCustomWordsShown(words);
}

// Rebuilds the field's content in a `CustomWordsText`, lets that find the finished words, and then
// makes the same replacements in the document. With `includingTrailingRun` the last typed run
// counts as finished too, as when Return is pressed or editing ends.
void QBFilesPendingViewController::tokenizeCustomWordsIncludingTrailingRun(bool includingTrailingRun) {
  // The field's content as the token model: its pills, then the typed runs where they stand.
  const QString text = customWordsTokenField_->tokenText();
  CustomWordsText model(customWordsTokenField_->words());
  // The model starts with the pills alone, so typed runs are inserted from left to right: whatever
  // stands before `i` is already in it and the positions match. For one pill followed by "ab",
  // position 0 is skipped and "ab" goes in at 1.
  for (qsizetype i = 0; i < text.size();) {
    if (text[i] == CustomWordsText::kTokenCharacter) {
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < text.size() && text[end] != CustomWordsText::kTokenCharacter) ++end;
    model.insertText(i, text.mid(i, end - i));
    i = end;
  }
  const CustomWordsText::TokenizeResult result = model.tokenize(includingTrailingRun);
  // With nothing to replace, the document and the caret stay untouched, as happens on most
  // keystrokes inside a word.
  if (result.replacements.empty()) return;
  tokenizing_ = true;
  QTextCursor cursor(customWordsTokenField_->document());
  for (const CustomWordsText::Replacement& replacement : result.replacements) {
    // Positions are used as given, without adjusting for the replacements made before, so the list
    // has to be valid when applied in its own order.
    cursor.setPosition(int(replacement.position));
    cursor.setPosition(int(replacement.position + replacement.length), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // An empty word means its run is removed without leaving a pill.
    if (!replacement.word.isEmpty())
      cursor.insertText(QString(CustomWordsText::kTokenCharacter),
                        QBCustomWordsTokenCell::formatForWord(replacement.word, customWordsTokenField_->typingFormat()));
  }
  QTextCursor caret(customWordsTokenField_->document());
  // `characterCount` includes the closing paragraph separator, so the last caret position is one
  // less: 0 in an empty document.
  caret.setPosition(int(std::clamp<qsizetype>(result.caret, 0, customWordsTokenField_->document()->characterCount() - 1)));
  customWordsTokenField_->setTextCursor(caret);
  // Otherwise the next letters typed after a pill could take on the pill's format.
  customWordsTokenField_->setCurrentCharFormat(customWordsTokenField_->typingFormat());
  tokenizing_ = false;
}

void QBFilesPendingViewController::finishCustomWordsEditing() {
  // Tokenized first, so the word typed last is among `words()` when the selected files get them.
  tokenizeCustomWordsIncludingTrailingRun(true);
  intake_->syncCustomWordsToSelectedFiles(customWordsTokenField_->words());
}

// Serves two filters: the table's, for the delete keys, and the application's, for clicks
// anywhere. A click is looked at but not swallowed, so the widget clicked still gets it.
bool QBFilesPendingViewController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tableView_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
      const QWidget* focus = QApplication::focusWidget();
      // Tells the controller whether a text field, such as a name being edited, has the focus; the
      // controller then decides whether the key removes files. If it takes the key, the table does
      // not see it.
      const bool textEditing = focus && (focus->inherits("QLineEdit") || focus->inherits("QTextEdit"));
      if (intake_->deleteKeyPressed(textEditing)) return true;
    }
    return false;
  }
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    auto* clicked = qobject_cast<QWidget*>(watched);
    // Popovers and dialogs are windows of their own, so clicks in them leave the editing alone.
    // The ancestor test covers the field's viewport, which is the widget that gets the clicks on
    // its text.
    if (clicked && clicked->window() == window() && customWordsTokenField_ && customWordsTokenField_->hasFocus() &&
        clicked != customWordsTokenField_ && !customWordsTokenField_->isAncestorOf(clicked))
      resetFocus();
  }
  return PanelView::eventFilter(watched, event);
}

#include "intake/moc_QBFilesPendingViewController.cpp"
