#pragma once

#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class CustomWordsController;
class UserDefaults;

// The add popover: a frameless popup next to the panel's add button where the user types one
// custom word or phrase per line and chooses the lists they go to. A click outside closes it.
class QBCustomWordsAddViewController : public QWidget {
  Q_OBJECT

 public:
  // The boxes start from the defaults "QBCustomWordsAddAccount" and "QBCustomWordsAddFile" and
  // keep their states between openings.
  QBCustomWordsAddViewController(CustomWordsController* controller, UserDefaults* defaults,
                                 QWidget* parent = nullptr);

  QCheckBox* addToAccount() const { return addToAccount_; }
  QCheckBox* addToFile() const { return addToFile_; }
  QPushButton* addWordsButton() const { return addWordsButton_; }
  QPlainTextEdit* textView() const { return textView_; }

  // Opens with the entry emptied, to the left of `anchor`, and takes the keyboard.
  void showNextTo(QWidget* anchor);
  // Enabled with some text and at least one list chosen.
  void updateAddWordsButton();
  void addEnteredWords();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CustomWordsController* controller_;
  QCheckBox* addToAccount_;
  QCheckBox* addToFile_;
  QPushButton* addWordsButton_;
  QPlainTextEdit* textView_;
};
