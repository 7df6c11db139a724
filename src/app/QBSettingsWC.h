#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QMessageBox;
class QPushButton;
class UserDefaults;

// The settings window: what new files and new captions start with (language, profanity removal,
// the speaker-name style, type and lyrics format of new captions) and the keyword type of the
// editor export, each a user default; and the account's web page and its closing. Closing the
// window hides it; shown again it keeps what the user left.
class QBSettingsWC : public QWidget {
  Q_OBJECT

 public:
  struct Services {
    UserDefaults* defaults = nullptr;
    QStringList languageCodes;
    QStringList languageLabels;
    QStringList keywordTypeCodes;
    QStringList keywordTypeLabels;
    // The signed-in account's sign-in providers, and the provider that asks to sign in again.
    std::function<QStringList()> providerIds;
    QString appleProviderId;
    std::function<void()> showManageAccount;
    std::function<void()> closeAccount;
  };

  explicit QBSettingsWC(Services services, QWidget* parent = nullptr);

  // Hides the window; it stays, with its controls as they are.
  void closeWindow();

  QComboBox* defaultLanguagePopUp() const { return defaultLanguagePopUp_; }
  QCheckBox* removeProfanitiesButton() const { return removeProfanitiesButton_; }
  QComboBox* defaultCaptionsSpeakerModePopUp() const { return defaultCaptionsSpeakerModePopUp_; }
  QComboBox* defaultCaptionTypePopUp() const { return defaultCaptionTypePopUp_; }
  QComboBox* defaultCaptionsLyricsFormatPopUp() const { return defaultCaptionsLyricsFormatPopUp_; }
  QComboBox* exportFCPXKeywordTypePopUp() const { return exportFCPXKeywordTypePopUp_; }
  QPushButton* manageAccountButton() const { return manageAccountButton_; }
  QPushButton* closeAccountButton() const { return closeAccountButton_; }
  // The close-account question while it is open.
  QMessageBox* closeAccountAlert() const { return closeAccountAlert_; }

  void changeDefaultLanguage();
  void changeExportFCPXKeywordType();
  void manageAccount();
  void closeAccount();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void windowDidLoad();
  // The pop-up shows the stored value of `key` and stores the value of the item chosen, both ways.
  void bindPopUp(QComboBox* popUp, const char* key);

  Services services_;
  QComboBox* defaultLanguagePopUp_ = nullptr;
  QCheckBox* removeProfanitiesButton_ = nullptr;
  QComboBox* defaultCaptionsSpeakerModePopUp_ = nullptr;
  QComboBox* defaultCaptionTypePopUp_ = nullptr;
  QComboBox* defaultCaptionsLyricsFormatPopUp_ = nullptr;
  QComboBox* exportFCPXKeywordTypePopUp_ = nullptr;
  QPushButton* manageAccountButton_ = nullptr;
  QPushButton* closeAccountButton_ = nullptr;
  QPointer<QMessageBox> closeAccountAlert_;
};
