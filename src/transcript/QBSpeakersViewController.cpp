/*
 * Shows the speakers as rows with editable names and colour buttons, above an area of caption
 * pop-ups. SpeakersController supplies the speakers, SpeakersListModel holds them as rows, and the
 * table keeps one cell per model row by following the model's signals. Edits travel the other way:
 * a cell emits a signal, and the view controller passes it to SpeakersController or to a callback
 * in Services. The panel starts empty, and setController has to run before the rows and pop-ups
 * reflect a file. Missing services are skipped or given a default.
 */
#include "QBSpeakersViewController.h"

#include "captions/LyricsFormatPopUp.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "platform/system/MainQueue.h"
#include "state/AppState.h"
#include "state/TextMetrics.h"
#include "transcript/EditGuards.h"
#include "transcript/QBSpeakerColorViewController.h"
#include "transcript/QBTextView.h"
#include "transcript/QBTranscriptCells.h"
#include "transcript/SpeakersController.h"
#include "widgets/Popover.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <cmath>

namespace {

// Stands in for the table's width while its viewport has none yet.
constexpr int kColumnWidth = 220;
// The name's tab and field, and the colour button with the count over it, in a 35-point row.
constexpr int kTabLeft = 10;
constexpr int kTabHeight = 25;
constexpr int kColorButtonWidth = 34;
constexpr int kColorButtonHeight = 25;
constexpr int kRowInsetRight = 10;
// The captions area: one 28-point row per pop-up between margins of 16.
constexpr int kCaptionsRowHeight = 28;
// The height of the area comes from speakerspanel::captionsAreaHeight, while these constants place
// the rows inside it, so the two have to agree.
constexpr int kCaptionsMargin = 16;
constexpr int kCaptionsLabelWidth = 76;


// Plain digits without group separators: 1200 reads "1200".
QString countText(qint64 count) { return QString::number(count); }

}  // namespace

// ---- QBSpeakerNameField ----------------------------------------------------------------------

void QBSpeakerNameField::keyPressEvent(QKeyEvent* event) {
  // Escape is accepted here and never reaches QLineEdit or the parent widgets, so it does nothing
  // beyond what the receiver of cancelled() does.
  if (event->key() == Qt::Key_Escape) {
    emit cancelled();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// ---- QBTableCellViewSpeaker ------------------------------------------------------------------

QBTableCellViewSpeaker::QBTableCellViewSpeaker(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SpeakerView"));
  setFixedHeight(speakerspanel::kRowHeight);
  background_ = new QBSpeakerNameBackground(this);
  nameField_ = new QBSpeakerNameField(this);
  nameField_->setObjectName(QStringLiteral("speakerNameField"));
  nameField_->setFrame(false);
  nameField_->setAttribute(Qt::WA_MacShowFocusRect, false);
  QFont nameFont = TextMetrics::systemFontOfSize(13);
  nameFont.setBold(true);
  nameField_->setFont(nameFont);
  // White text on the tab; a selection white on grey with a white caret, as the field editor of a
  // name shows it.
  QPalette palette = nameField_->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, Qt::white);
  palette.setColor(QPalette::Highlight, QColor(0x8e, 0x8e, 0x93));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  nameField_->setPalette(palette);
  nameField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; }"));
  colorButton_ = new QBSpeakerColorButton(this);
  colorButton_->setObjectName(QStringLiteral("speakerColorButton"));
  rangeCount_ = new QLabel(this);
  rangeCount_->setObjectName(QStringLiteral("rangeCountDisplay"));
  // The label lies over the colour button, so it lets mouse events through; otherwise a click on
  // the number would not open the popover.
  rangeCount_->setAttribute(Qt::WA_TransparentForMouseEvents);
  rangeCount_->setAlignment(Qt::AlignCenter);
  QPalette countPalette = rangeCount_->palette();
  countPalette.setColor(QPalette::WindowText, Qt::white);
  rangeCount_->setPalette(countPalette);

  // Qt sends editingFinished on Return and again when the field loses the focus, so one edit can
  // be reported more than once. The receiver has to tolerate a repeat. A read-only field reports
  // nothing.
  connect(nameField_, &QLineEdit::editingFinished, this, [this] {
    if (speaker_ && !nameField_->isReadOnly()) emit nameEditEnded(speaker_, nameField_->text());
  });
  connect(nameField_, &QBSpeakerNameField::cancelled, this, [this] {
    if (speaker_) emit nameEditCancelled(speaker_);
  });
  connect(colorButton_, &QAbstractButton::clicked, this, [this] {
    if (speaker_) emit colorButtonPressed(speaker_);
  });
}

// Without a speaker the cell keeps its old look, but speaker_ is now null and its three signals
// fall silent.
void QBTableCellViewSpeaker::configure(const QBSpeakerPtr& speaker, const QColor& colour, bool editable) {
  speaker_ = speaker;
  if (!speaker) return;
  // setText moves the caret and drops the selection and undo history, so it is skipped when the
  // text already matches. Typed text that differs from the speaker's name is replaced.
  if (nameField_->text() != speaker->name()) nameField_->setText(speaker->name());
  setRangeCount(speaker->rangeCount());
  colorButton_->setText(countText(speaker->rangeCount()));
  colorButton_->setButtonColor(colour);
  background_->setBackgroundColor(colour);
  setEditingAllowed(editable);
  place();
}

// Point size and vertical offset depend on the count, so a new number can change the label's size
// and the cell is placed again.
void QBTableCellViewSpeaker::setRangeCount(qint64 count) {
  const speakerspanel::RangeCountStyle style = speakerspanel::rangeCountStyle(count);
  QFont font = TextMetrics::systemFontOfSize(style.pointSize);
  font.setBold(true);
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
  rangeCount_->setFont(font);
  rangeCount_->setText(countText(count));
  countOffset_ = style.verticalOffset;
  place();
}

// Read-only alone would still let the field take the focus, so the focus policy changes with it.
// An editable name takes the focus by click, not by Tab.
void QBTableCellViewSpeaker::setEditingAllowed(bool allowed) {
  nameField_->setReadOnly(!allowed);
  nameField_->setFocusPolicy(allowed ? Qt::ClickFocus : Qt::NoFocus);
  colorButton_->setEnabled(allowed);
}

// In a cell 220 wide and 35 high the button starts at 220 - 10 - 34 = 176 and the top is 5. The
// tab runs from 10 to 170, and the name from 16 to 170. The max() calls keep widths from going
// negative in a very narrow panel.
void QBTableCellViewSpeaker::place() {
  const int buttonX = width() - kRowInsetRight - kColorButtonWidth;
  const int top = (height() - kTabHeight) / 2;
  background_->setGeometry(kTabLeft, top, std::max(0, buttonX - 6 - kTabLeft), kTabHeight);
  nameField_->setGeometry(kTabLeft + 6, top, std::max(0, buttonX - 12 - kTabLeft), kTabHeight);
  colorButton_->setGeometry(buttonX, (height() - kColorButtonHeight) / 2, kColorButtonWidth, kColorButtonHeight);
  // The count sits on the colour button, its centre moved by the count's vertical offset (the
  // offset counts upwards, as the row's layout does).
  const QSize size = rangeCount_->sizeHint();
  // The offset is subtracted because y grows downwards. With a row of 35 and a label 16 high, an
  // offset of 1 gives y = 17 - 8 - 1 - 1 = 7, and an offset of -1 gives 9.
  rangeCount_->setGeometry(colorButton_->geometry().center().x() - size.width() / 2,
                           height() / 2 - size.height() / 2 - countOffset_ - 1, size.width(), size.height());
}

void QBTableCellViewSpeaker::resizeEvent(QResizeEvent*) { place(); }

// ---- QBSpeakersTableView ---------------------------------------------------------------------

QBSpeakersTableView::QBSpeakersTableView(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("speakersTableView"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::NoFocus);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("speakersTableContent"));
  content_->setAutoFillBackground(false);
  setWidget(content_);
  // The rows lie on the panel's dark background (the scroll area would fill its content).
  content_->setAutoFillBackground(false);
  // relayoutRows sizes the content itself from the number of rows, so the scroll area must not
  // stretch it.
  setWidgetResizable(false);
  viewport()->setAutoFillBackground(false);
}

// Both callbacks are stored before reset() runs at the end, since reset() uses them to build cells
// for rows already in the model. Calls add connections without removing earlier ones, so this is
// meant to be called once per table.
void QBSpeakersTableView::setModel(speakerspanel::SpeakersListModel* model,
                                   std::function<QBTableCellViewSpeaker*()> makeCell,
                                   std::function<void(QBTableCellViewSpeaker*, int)> configureCell) {
  model_ = model;
  makeCell_ = std::move(makeCell);
  configureCell_ = std::move(configureCell);
  using Model = speakerspanel::SpeakersListModel;
  connect(model_, &Model::modelReset, this, &QBSpeakersTableView::reset);
  // The model already holds the new rows when this signal comes, so configureCell can look them
  // up. Going upwards keeps each insertion index right. A widget given a new parent is hidden
  // until show().
  connect(model_, &Model::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
    for (int row = first; row <= last; ++row) {
      QBTableCellViewSpeaker* cell = makeCell_();
      cell->setParent(content_);
      cells_.insert(cells_.begin() + row, cell);
      configureCell_(cell, row);
      cell->show();
    }
    relayoutRows();
  });
  connect(model_, &Model::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
    // Going from the last row to the first keeps the remaining indexes valid. deleteLater rather
    // than delete keeps a cell alive until control is back in the event loop, in case one of its
    // own signals led to the removal.
    for (int row = last; row >= first; --row) {
      cells_[size_t(row)]->deleteLater();
      cells_[size_t(row)]->hide();
      cells_.erase(cells_.begin() + row);
    }
    relayoutRows();
  });
  // The target row is counted before the move, so once the cell is taken out a later target shifts
  // down by one. With A B C D, moving row 0 before row 3 leaves B C D, inserts at 2 and gives B C
  // A D. One row moves at a time; the end of the moved range is ignored.
  connect(model_, &Model::rowsMoved, this, [this](const QModelIndex&, int first, int, const QModelIndex&, int before) {
    QBTableCellViewSpeaker* moving = cells_[size_t(first)];
    cells_.erase(cells_.begin() + first);
    cells_.insert(cells_.begin() + (before > first ? before - 1 : before), moving);
    relayoutRows();
  });
  // Updates the count alone, so a name being typed in the row is left as it is.
  connect(model_, &Model::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
    for (int row = from.row(); row <= to.row() && row < int(cells_.size()); ++row)
      if (const QBSpeakerPtr speaker = model_->speakerAt(row)) cells_[size_t(row)]->setRangeCount(speaker->rangeCount());
  });
  reset();
}

// Null for a row out of range; callers that pass a looked-up row check for it.
QBTableCellViewSpeaker* QBSpeakersTableView::cellAtRow(int row) const {
  return row >= 0 && row < int(cells_.size()) ? cells_[size_t(row)] : nullptr;
}

void QBSpeakersTableView::scrollRowToVisible(int row) {
  if (QBTableCellViewSpeaker* cell = cellAtRow(row)) ensureWidgetVisible(cell, 0, 0);
}

void QBSpeakersTableView::keyPressEvent(QKeyEvent* event) {
  // No type-select and no arrow keys here: the key goes on to the panel and the window.
  event->ignore();
}

void QBSpeakersTableView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  relayoutRows();
}

// Replaces the cells outright, so an unfinished name edit does not survive a model reset, while
// inserts, removals and moves leave the other cells in place.
void QBSpeakersTableView::reset() {
  for (QBTableCellViewSpeaker* cell : cells_) {
    cell->hide();
    cell->deleteLater();
  }
  cells_.clear();
  const int rows = model_ ? model_->rowCount() : 0;
  for (int row = 0; row < rows; ++row) {
    QBTableCellViewSpeaker* cell = makeCell_();
    cell->setParent(content_);
    cells_.push_back(cell);
    configureCell_(cell, row);
    cell->show();
  }
  relayoutRows();
}

void QBSpeakersTableView::relayoutRows() {
  // The column fills the panel's width (220 points when the panel is that wide).
  const int width = viewport()->width() > 0 ? viewport()->width() : kColumnWidth;
  // Cell positions follow from the index in cells_ alone: at 35 points a row, index 2 lies at y =
  // 70, and three rows make the content 105 high.
  content_->resize(width, int(cells_.size()) * speakerspanel::kRowHeight);
  for (size_t i = 0; i < cells_.size(); ++i)
    cells_[i]->setGeometry(0, int(i) * speakerspanel::kRowHeight, width, speakerspanel::kRowHeight);
}

// ---- QBSpeakersViewController ----------------------------------------------------------------

QBSpeakersViewController::QBSpeakersViewController(QWidget* parent)
    : PanelView(QStringLiteral("speakersView"), Appearance::kDarkBackground, parent) {
  model_ = new speakerspanel::SpeakersListModel(this);
  table_ = new QBSpeakersTableView(this);

  captionsArea_ = new QWidget(this);
  captionsArea_->setObjectName(QStringLiteral("containerCaptions"));
  captionsArea_->setPalette(Appearance::darkPalette());
  auto label = [this](const QString& name, const QString& text) {
    auto* l = new QLabel(text, captionsArea_);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
  };
  modeLabel_ = label(QStringLiteral("captionsSpeakerModeLabel"), tr("Names:"));
  visibilityLabel_ = label(QStringLiteral("captionsVisibilityLabel"), tr("Show:"));
  lyricsLabel_ = label(QStringLiteral("captionsLyricsFormatLabel"), tr("Lyrics:"));

  modePopUp_ = new QComboBox(captionsArea_);
  modePopUp_->setObjectName(QStringLiteral("captionsSpeakerModePopUp"));
  // An entry with an empty value stands for a separator. The others carry their mode as item data,
  // by which the current mode is later found, so titles can be translated freely.
  for (const speakerspanel::ModeItem& item : speakerspanel::speakerModeItems()) {
    if (item.value.isEmpty()) {
      modePopUp_->insertSeparator(modePopUp_->count());
    } else {
      modePopUp_->addItem(item.title, item.value);
    }
  }
  // activated comes from the user's choice and not from setCurrentIndex, and it also comes when
  // the current entry is chosen again.
  connect(modePopUp_, &QComboBox::activated, this, [this] { speakerModePopUpDidChange(); });

  visibilityPopUp_ = new QPushButton(captionsArea_);
  visibilityPopUp_->setObjectName(QStringLiteral("captionsVisibilityPopUp"));
  visibilityMenu_ = new QMenu(visibilityPopUp_);
  visibilityMenu_->setObjectName(QStringLiteral("captionsVisibilityMenu"));
  visibilityPopUp_->setMenu(visibilityMenu_);

  lyricsPopUp_ = new QComboBox(captionsArea_);
  lyricsPopUp_->setObjectName(QStringLiteral("captionsLyricsFormatPopUp"));
  populateLyricsFormatPopUp(lyricsPopUp_);
  connect(lyricsPopUp_, &QComboBox::activated, this, [this] { lyricsFormatPopUpDidChange(); });

  // The model is still empty here, so no cell is made yet. The callbacks capture this, which is
  // fine as the table is a child of the panel.
  table_->setModel(
      model_, [this] { return makeCell(); }, [this](QBTableCellViewSpeaker* cell, int row) { configureCell(cell, row); });
  // Set once the table and the captions widgets exist, because layoutPanel uses them without null
  // checks.
  setLayoutFunction([this](PanelView*) { layoutPanel(); });
  buildVisibilityMenu();
}

QBSpeakersViewController::~QBSpeakersViewController() {
  // The popover's content holds a colour lookup that captures this, so the popover is closed along
  // with the panel. popover_ is a QPointer and is null if the popover has already gone.
  if (popover_) popover_->close();
}

// The three pointers and callbacks are stored first because the refreshes below read them. Either
// pointer may be null: the list is then empty, or the file counts as editable and without a
// caption mode. The state's connections add up, so a given state should be passed once.
void QBSpeakersViewController::setController(SpeakersController* speakers, AppState* state, Services services) {
  speakers_ = speakers;
  state_ = state;
  services_ = std::move(services);
  if (state_) {
    connect(state_, &AppState::currentModeChanged, this, [this] { currentModeChanged(); });
    // A file turning view-only (or editable again) changes what every row offers.
    connect(state_, &AppState::isViewingOnlyChanged, this, [this] {
      for (int row = 0; row < table_->rowCount(); ++row) configureCell(table_->cellAtRow(row), row);
      updateSpeakerPopupsEnabledState();
    });
  }
  refreshSpeakerModePopUpForCurrentFile();
  currentModeChanged();
  reloadSpeakersTable();
}

bool QBSpeakersViewController::fileEditable() const { return !state_ || EditGuards::fileIsEditable(*state_); }

// Grey stands in when there is no controller, no speaker or no colour known by the speaker's
// colour name.
QColor QBSpeakersViewController::displayColor(const QBSpeakerPtr& speaker) const {
  const std::optional<QBColor> colour = speakers_ && speaker ? speakers_->colorForColorName(speaker->color()) : std::nullopt;
  return colour ? toQColor(*colour) : QColor(Qt::gray);
}

// ---- Rows ---

QBTableCellViewSpeaker* QBSpeakersViewController::makeCell() {
  // Made without a parent; the table adopts the cell right after this returns. The lambdas may
  // capture the cell because their connections end when it is destroyed.
  auto* cell = new QBTableCellViewSpeaker;
  connect(cell, &QBTableCellViewSpeaker::nameEditEnded, this,
          [this, cell](const QBSpeakerPtr&, const QString& text) { nameEditEnded(cell, text); });
  connect(cell, &QBTableCellViewSpeaker::nameEditCancelled, this, [this, cell](const QBSpeakerPtr& speaker) {
    // The name goes back before the focus is given up. Losing the focus can send editingFinished,
    // and nameEditEnded then finds the text unchanged and does not rename.
    cell->nameField()->setText(speaker->name());
    if (services_.resetFocus) services_.resetFocus();
  });
  connect(cell, &QBTableCellViewSpeaker::colorButtonPressed, this, [this](const QBSpeakerPtr& speaker) {
    // The focus is given up first, so a name edit that ends with it is done before the popover
    // looks up the speaker's row.
    if (services_.resetFocus) services_.resetFocus();
    showColorPopoverForSpeaker(speaker);
  });
  return cell;
}

void QBSpeakersViewController::configureCell(QBTableCellViewSpeaker* cell, int row) {
  const QBSpeakerPtr speaker = model_->speakerAt(row);
  if (!speaker) return;
  // Three things must agree before a row can be edited: word editing has not turned it off, the
  // file is editable, and the speaker's own row rule allows it.
  cell->configure(speaker, displayColor(speaker), editingAllowed_ && speakerspanel::rowEditable(speaker, fileEditable()));
  // The pending speaker is cleared at once, so configuring the row again does not take the focus a
  // second time.
  if (speakers_ && speakers_->pendingNewSpeaker() == speaker) {
    speakers_->setPendingNewSpeaker(nullptr);
    // After the table has placed the row: the user types the new speaker's name straight away.
    const QPointer<QBTableCellViewSpeaker> guard(cell);
    // By the time this runs the cell may have been deleted or given to another speaker, so both
    // are checked, and the row is looked up afresh because it may have moved.
    MainQueue::post(this, [this, guard, speaker] {
      if (!guard || guard->speaker() != speaker) return;
      table_->scrollRowToVisible(model_->rowOf(speaker));
      guard->nameField()->setFocus(Qt::OtherFocusReason);
      guard->nameField()->selectAll();
      emit newSpeakerRowFocused(speaker);
    });
  }
}

void QBSpeakersViewController::nameEditEnded(QBTableCellViewSpeaker* cell, const QString& text) {
  // A copy, not a reference into the cell, since the rename below may lead to the cell being
  // configured again or removed.
  const QBSpeakerPtr speaker = cell->speaker();
  if (!speaker || !speakers_) return;
  // Absorbs the repeated editingFinished after a finished edit, and the one that follows Escape,
  // without a rename or a beep.
  if (text == speaker->name()) return;
  const bool named = speakers_->endSpeakerNameEdit(speaker, text);
  // Empty after trimming, the speaker keeps its name; otherwise the field shows the name as it
  // now is (trimmed, or the old one when the rename was refused).
  if (!named && services_.beep) services_.beep();
  cell->nameField()->setText(speaker->name());
}

void QBSpeakersViewController::reloadSpeakersTable() {
  // The menu below is built from the model's rows, so the model is filled first.
  model_->reload(speakers_ ? speakers_->speakersList() : std::vector<QBSpeakerPtr>{});
  buildVisibilityMenu();
}

void QBSpeakersViewController::refreshSpeakersWithAnimation() {
  if (!speakers_) return;
  // The rows are what the panel listed; the controller's list is built again from the speakers.
  const std::vector<QBSpeakerPtr> old = model_->rows();
  // The old rows were copied beforehand, so they stay a stable starting point while the controller
  // rebuilds its list and the model changes.
  speakers_->buildSpeakersList();
  model_->resync(old, speakers_->speakersList());
  // Cells that stayed show their speaker's name again (a refused rename leaves typed text).
  for (int row = 0; row < table_->rowCount(); ++row) configureCell(table_->cellAtRow(row), row);
  buildVisibilityMenu();
  if (services_.rebuildSearchSpeakerMenu) services_.rebuildSearchSpeakerMenu();
}

void QBSpeakersViewController::allowEditing(bool allowed) {
  // Kept in a member as well, so rows configured later follow the same setting.
  editingAllowed_ = allowed;
  const bool editable = allowed && fileEditable();
  for (int row = 0; row < table_->rowCount(); ++row) table_->cellAtRow(row)->setEditingAllowed(editable);
}

// ---- Colour popover ---

void QBSpeakersViewController::showColorPopoverForSpeaker(const QBSpeakerPtr& speaker) {
  popoverSpeaker_ = speaker;
  const int row = model_->rowOf(speaker);
  QBTableCellViewSpeaker* cell = table_->cellAtRow(row);
  if (!cell) return;
  // One colour popover at a time: an open one is closed before the next is shown.
  if (popover_) popover_->close();
  auto* content = new QBSpeakerColorViewController(
      [this](const QString& name) { return speakers_ ? speakers_->colorForColorName(name) : std::nullopt; });
  connect(content, &QBSpeakerColorViewController::selectedNewColor, this,
          &QBSpeakersViewController::changePopoverSpeakerToColorName);
  QBSpeakerColorButton* button = cell->colorButton();
  popover_ = Popover::showRelativeToRect(button->rect(), button, Qt::RightEdge, content);
}

// Works on the speaker remembered when the popover opened rather than on a row, so rows may move
// meanwhile.
void QBSpeakersViewController::changePopoverSpeakerToColorName(const QString& colorName) {
  if (speakers_ && popoverSpeaker_) speakers_->changeSpeakerToColorName(popoverSpeaker_, colorName);
  if (popover_) popover_->close();
}

// ---- Caption pop-ups ---

void QBSpeakersViewController::buildVisibilityMenu() {
  // The menu is rebuilt from scratch; clear() deletes the actions it owns, and their connections
  // go with them.
  visibilityMenu_->clear();
  QAction* all = visibilityMenu_->addAction(tr("All Speakers"));
  all->setObjectName(QStringLiteral("visibilityAllSpeakers"));
  connect(all, &QAction::triggered, this, [this] {
    if (services_.showAllSpeakersInCaptions) services_.showAllSpeakersInCaptions();
  });
  visibilityMenu_->addSeparator();
  for (const QBSpeakerPtr& speaker : model_->rows()) {
    QAction* item = visibilityMenu_->addAction(speaker->name());
    item->setCheckable(true);
    // A tick means the name is shown, the reverse of hideInCaptions.
    item->setChecked(!speaker->hideInCaptions());
    // The flag is read when the entry is chosen, not when the menu is built. For a speaker now
    // shown, hideInCaptions() is false and the service is called with hidden = true.
    connect(item, &QAction::triggered, this, [this, speaker] {
      if (services_.changeSpeakerCaptionVisibility)
        services_.changeSpeakerCaptionVisibility(speaker, !speaker->hideInCaptions());
    });
  }
  updateVisibilityTitle();
}

void QBSpeakersViewController::updateVisibilityTitle() {
  visibilityPopUp_->setText(speakerspanel::visibilityTitle(model_->rows()));
}

// A mode without an entry gives index -1, which leaves the pop-up with nothing selected.
// fillingPopUps_ makes the change handlers ignore a selection set by code.
void QBSpeakersViewController::refreshSpeakerModePopUpForCurrentFile() {
  const QBFilePtr file = state_ ? state_->currentFile() : nullptr;
  const QString mode = speakerspanel::selectableSpeakerMode(file ? file->captionsSpeakerMode() : QString());
  fillingPopUps_ = true;
  modePopUp_->setCurrentIndex(modePopUp_->findData(mode));
  fillingPopUps_ = false;
  refreshLyricsFormatPopUpForCurrentFile();
  updateSpeakerPopupsEnabledState();
}

// The lyrics row gives way while the caption type panel is open. The height is touched in captions
// mode alone, so a refresh in another mode does not bring the area back.
void QBSpeakersViewController::refreshLyricsFormatPopUpForCurrentFile() {
  const bool open = services_.isCaptionTypeOpen && services_.isCaptionTypeOpen();
  lyricsRowShown_ = !open;
  if (state_ && state_->currentMode() == QBViewingModeCaptions)
    setCaptionsHeight(speakerspanel::captionsAreaHeight(true, open));
  const QBFilePtr file = state_ ? state_->currentFile() : nullptr;
  QString format = file ? file->captionsLyricsFormat() : QString();
  // An empty format, and below it one the pop-up does not list, both fall back to "single".
  if (format.isEmpty()) format = QStringLiteral("single");
  int index = lyricsPopUp_->findData(format);
  if (index < 0) index = lyricsPopUp_->findData(QStringLiteral("single"));
  fillingPopUps_ = true;
  if (index >= 0) lyricsPopUp_->setCurrentIndex(index);
  fillingPopUps_ = false;
  layoutPanel();
}

// Without a player rate service the rate counts as 0, and without a file the mode is empty. Labels
// follow their pop-ups.
void QBSpeakersViewController::updateSpeakerPopupsEnabledState() {
  const QBFilePtr file = state_ ? state_->currentFile() : nullptr;
  const speakerspanel::PopupsEnabled enabled = speakerspanel::popupsEnabled(
      services_.playerRate ? services_.playerRate() : 0.0, state_ && state_->isViewingOnly(),
      state_ && state_->captionEditorPopoverOpen(), file ? file->captionsSpeakerMode() : QString());
  // A disabled label reads in the disabled text colour, as its pop-up does.
  modePopUp_->setEnabled(enabled.speakerMode);
  modeLabel_->setEnabled(enabled.speakerMode);
  visibilityPopUp_->setEnabled(enabled.visibility);
  visibilityLabel_->setEnabled(enabled.visibility);
  lyricsPopUp_->setEnabled(enabled.lyricsFormat);
  lyricsLabel_->setEnabled(enabled.lyricsFormat);
}

void QBSpeakersViewController::speakerModePopUpDidChange() {
  if (fillingPopUps_) return;
  const QString mode = modePopUp_->currentData().toString();
  if (mode.isEmpty()) return;
  // The mode is changed before the two refreshes, since the enabled state is worked out from the
  // file's mode.
  if (services_.changeCaptionsSpeakerMode) services_.changeCaptionsSpeakerMode(mode);
  updateSpeakerPopupsEnabledState();
  if (services_.reloadRowsAllSpeakerNames) services_.reloadRowsAllSpeakerNames();
}

void QBSpeakersViewController::lyricsFormatPopUpDidChange() {
  if (fillingPopUps_) return;
  const QString format = lyricsPopUp_->currentData().toString();
  if (!format.isEmpty() && services_.changeCaptionsLyricsFormat) services_.changeCaptionsLyricsFormat(format);
}

// Outside captions mode the area has height 0, which also hides it. In captions mode the lyrics
// refresh works out the height, as it depends on whether the lyrics row is shown.
void QBSpeakersViewController::currentModeChanged() {
  if (state_ && state_->currentMode() == QBViewingModeCaptions) {
    refreshLyricsFormatPopUpForCurrentFile();
  } else {
    setCaptionsHeight(0);
  }
}

void QBSpeakersViewController::setCaptionsHeight(int height) {
  captionsHeight_ = height;
  layoutPanel();
}

// The captions area sits at the bottom and the table takes the rest: at a height of 600 with 116
// for captions, the table gets 484 and the area starts there. If the panel is lower than the area,
// the table shrinks to 0.
void QBSpeakersViewController::layoutPanel() {
  const int w = width();
  const int h = height();
  table_->setGeometry(0, 0, w, std::max(0, h - captionsHeight_));
  captionsArea_->setGeometry(0, h - captionsHeight_, w, captionsHeight_);
  captionsArea_->setVisible(captionsHeight_ > 0);
  struct Row {
    QLabel* label;
    QWidget* popUp;
    bool shown;
  };
  int y = kCaptionsMargin;
  // Pop-ups start at 8 + 76 + 6 = 90. In a panel 220 wide they are 120 wide, and they never go
  // below 60, even if that runs past the edge.
  const int popUpX = 8 + kCaptionsLabelWidth + 6;
  for (const Row& row : {Row{modeLabel_, modePopUp_, true}, Row{visibilityLabel_, visibilityPopUp_, true},
                         Row{lyricsLabel_, lyricsPopUp_, lyricsRowShown_}}) {
    row.label->setVisible(row.shown);
    row.popUp->setVisible(row.shown);
    // A hidden row is skipped before y advances and so takes no space. Shown rows start at 16, 44
    // and 72.
    if (!row.shown) continue;
    row.label->setGeometry(8, y, kCaptionsLabelWidth, kCaptionsRowHeight);
    row.popUp->setGeometry(popUpX, y + 2, std::max(60, w - popUpX - 10), kCaptionsRowHeight - 4);
    y += kCaptionsRowHeight;
  }
}

#include "moc_QBSpeakersViewController.cpp"
