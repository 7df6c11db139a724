#pragma once

#include "model/QBModelFwd.h"
#include "timeline/AddWordsRules.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

// The content of the add-words popover, 320 by 166: the speaker pop-up, the words to add, Add
// (Return) and Cancel (Escape). The pop-up's items and the one chosen at first come from the pure
// list (AddWordsRules.h); the callbacks hand the choice and the text to the presenter.
class QBAddWordsPopoverViewController : public QWidget {
  Q_OBJECT

 public:
  explicit QBAddWordsPopoverViewController(QWidget* parent = nullptr);

  static constexpr int kWidth = 320;
  static constexpr int kHeight = 166;

  // Fills the pop-up: the items in order and the one selected (-1: none).
  void reloadSpeakerPopup(const QList<addwords::SpeakerItem>& items, int selectedIndex);
  // The first item takes the name given to the new speaker.
  void updatePendingSpeakerName(const QString& name);
  void focusTextField();

  std::function<void(const QString& text, int tag, const QBSpeakerPtr& speaker)> onAdd;
  std::function<void()> onCancel;
  std::function<void(int tag, const QBSpeakerPtr& speaker)> onSpeakerSelectionChanged;

  QComboBox* speakerPopup() const { return speakerPopup_; }
  QPlainTextEdit* textField() const { return textField_; }
  QPushButton* addButton() const { return addButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  // The selected item's tag and speaker.
  int selectedTag() const;
  QBSpeakerPtr selectedSpeaker() const;

  void buttonPressedAddWords();
  void buttonPressedCancelAddWords();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void speakerPopupChanged();
  QList<addwords::SpeakerItem> items_;
  QComboBox* speakerPopup_;
  QPlainTextEdit* textField_;
  QPushButton* addButton_;
  QPushButton* cancelButton_;
  bool reloading_ = false;
};
