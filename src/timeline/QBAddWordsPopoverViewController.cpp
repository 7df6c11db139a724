/*
 * A small fixed-size form for picking a speaker and typing words, which acts only through its
 * callbacks. The buttons and the text field's keys end in the same two handlers, which pass on the
 * text and the chosen speaker or report a cancel. The speaker list is held twice, as items and as
 * pop-up rows, and a choice is looked up by row index, so the two must keep the same order and
 * length. Callbacks that aren't set are skipped.
 */
#include "timeline/QBAddWordsPopoverViewController.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Sized at once, because the constructor reads the width to place the buttons. Longer translated
// titles widen the button beyond 72.
QPushButton* makeButton(const QString& title, QWidget* parent) {
  auto* button = new QPushButton(title, parent);
  button->resize(std::max(72, button->sizeHint().width()), 30);
  return button;
}

}  // namespace

QBAddWordsPopoverViewController::QBAddWordsPopoverViewController(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("addWordsPopover"));
  setFixedSize(kWidth, kHeight);
  // Positions are given from the bottom-left: y here is kHeight - y - height.
  speakerPopup_ = new QComboBox(this);
  speakerPopup_->setObjectName(QStringLiteral("addWordsSpeakerPopup"));
  speakerPopup_->setGeometry(14, kHeight - 126 - 26, 292, 26);
  textField_ = new QPlainTextEdit(this);
  textField_->setObjectName(QStringLiteral("addWordsTextField"));
  textField_->setGeometry(14, kHeight - 54 - 62, 292, 62);
  textField_->setPlaceholderText(tr("Type the words to add"));
  textField_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  textField_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textField_->setTabChangesFocus(true);
  // The filter sees key presses before the text field does; otherwise Return would put a line
  // break into the text.
  textField_->installEventFilter(this);
  addButton_ = makeButton(tr("Add"), this);
  addButton_->setObjectName(QStringLiteral("addWordsAddButton"));
  // Right-aligned with the fields, which end at 14 + 292 = 306. With both buttons 72 wide, Add
  // stands at x 234 and Cancel at 234 - 10 - 72 = 152.
  addButton_->move(306 - addButton_->width(), kHeight - 14 - 30);
  addButton_->setDefault(true);
  cancelButton_ = makeButton(tr("Cancel"), this);
  cancelButton_->setObjectName(QStringLiteral("addWordsCancelButton"));
  cancelButton_->move(addButton_->x() - 10 - cancelButton_->width(), kHeight - 14 - 30);
  connect(addButton_, &QPushButton::clicked, this, &QBAddWordsPopoverViewController::buttonPressedAddWords);
  connect(cancelButton_, &QPushButton::clicked, this, &QBAddWordsPopoverViewController::buttonPressedCancelAddWords);
  connect(speakerPopup_, &QComboBox::currentIndexChanged, this, &QBAddWordsPopoverViewController::speakerPopupChanged);
}

void QBAddWordsPopoverViewController::reloadSpeakerPopup(const QList<addwords::SpeakerItem>& items, int selectedIndex) {
  // Clearing, filling and selecting all make the pop-up signal an index change. The flag keeps
  // these from reaching onSpeakerSelectionChanged as if the user had chosen, so it must span the
  // whole rebuild.
  reloading_ = true;
  items_ = items;
  speakerPopup_->clear();
  for (const addwords::SpeakerItem& item : items) {
    // A separator takes up a row of its own, which keeps row indexes equal to indexes into the
    // items.
    if (item.separator) speakerPopup_->insertSeparator(speakerPopup_->count());
    else speakerPopup_->addItem(item.title);
  }
  // A pop-up always shows a choice: without one to prefer, its first item ("New Speaker").
  speakerPopup_->setCurrentIndex(selectedIndex >= 0 ? selectedIndex : 0);
  reloading_ = false;
}

// Renames the first row in both the items and the pop-up, leaving its tag, its speaker and the
// selection alone. An empty name keeps the old title.
void QBAddWordsPopoverViewController::updatePendingSpeakerName(const QString& name) {
  if (name.isEmpty() || items_.isEmpty()) return;
  items_.front().title = name;
  speakerPopup_->setItemText(0, name);
}

void QBAddWordsPopoverViewController::focusTextField() { textField_->setFocus(Qt::OtherFocusReason); }

int QBAddWordsPopoverViewController::selectedTag() const {
  const int index = speakerPopup_->currentIndex();
  // With an empty list the index is -1; the tag then falls back to the listed-speaker one, and
  // selectedSpeaker gives null.
  return index >= 0 && index < items_.size() ? items_[index].tag : addwords::TagListedSpeaker;
}

QBSpeakerPtr QBAddWordsPopoverViewController::selectedSpeaker() const {
  const int index = speakerPopup_->currentIndex();
  return index >= 0 && index < items_.size() ? items_[index].speaker : nullptr;
}

void QBAddWordsPopoverViewController::speakerPopupChanged() {
  if (!reloading_ && onSpeakerSelectionChanged) onSpeakerSelectionChanged(selectedTag(), selectedSpeaker());
}

// Reached from the Add button and from Return. The text goes out as typed, and tag and speaker are
// read at this moment.
void QBAddWordsPopoverViewController::buttonPressedAddWords() {
  if (onAdd) onAdd(textField_->toPlainText(), selectedTag(), selectedSpeaker());
}

void QBAddWordsPopoverViewController::buttonPressedCancelAddWords() {
  if (onCancel) onCancel();
}

// Returning true keeps the key from the text field. Return with Shift isn't caught and goes on to
// the field, as do all other keys but Escape.
bool QBAddWordsPopoverViewController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == textField_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Return adds (a line break is never part of the words); Escape cancels.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
      buttonPressedAddWords();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      buttonPressedCancelAddWords();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

#include "moc_QBAddWordsPopoverViewController.cpp"
