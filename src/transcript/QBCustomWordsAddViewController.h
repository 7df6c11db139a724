#pragma once

#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class CustomWordsController;
class UserDefaults;

// The add popover's content: one custom word or phrase per line and the lists they go to.
class QBCustomWordsAddViewController : public QWidget {
  Q_OBJECT

 public:
  // The boxes start from the defaults "QBCustomWordsAddAccount" and "QBCustomWordsAddFile".
  QBCustomWordsAddViewController(CustomWordsController* controller, UserDefaults* defaults,
                                 QWidget* parent = nullptr);

  QCheckBox* addToAccount() const { return addToAccount_; }
  QCheckBox* addToFile() const { return addToFile_; }
  QPushButton* addWordsButton() const { return addWordsButton_; }
  QPlainTextEdit* textView() const { return textView_; }

  void updateAddWordsButton();
  void addEnteredWords();

 private:
  CustomWordsController* controller_;
  QCheckBox* addToAccount_;
  QCheckBox* addToFile_;
  QPushButton* addWordsButton_;
  QPlainTextEdit* textView_;
};
