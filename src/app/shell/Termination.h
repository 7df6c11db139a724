#pragma once

#include <QObject>
#include <QString>
#include <functional>

class AppState;
class UserDefaults;

// What quitting asks of the window and of the other subsystems. The application controller
// implements it; tests give a fake. Every call is made on the main thread.
class TerminationHost {
 public:
  virtual ~TerminationHost() = default;

  virtual void bringMainWindowToFront() = 0;
  // The open file's last media time and a fresh thumbnail.
  virtual void saveLocalDataAndThumbnailBeforeQuit() = 0;
  // Commits an open word edit.
  virtual void finishEditingIfNecessary() = 0;
  // The account's release of the user's references and presence; with `terminate` it ends by
  // calling Termination::terminationConfirmed.
  virtual void resetUserDataAndTerminateApp(bool terminate) = 0;
  // The imported files not yet submitted are dropped.
  virtual void clearPendingFiles() = 0;
  // The two sheets. `answer` gets true for "Quit".
  virtual void showLoadingAlert(const QString& message) = 0;
  virtual void showImportedFilesAlert(const QString& message, const QString& informativeText,
                                      std::function<void(bool quit)> answer) = 0;
  // The main window's frame as the launch reads it back (LaunchRules::windowFrameString).
  virtual QString windowFrameString() const = 0;
  // The authentication client: the sign-in state listener removed; sign-out, a failure ignored.
  virtual void removeAuthStateListener(quint64 handle) = 0;
  virtual void signOut() = 0;
  virtual void deleteUserDataFromPrefs() = 0;
};

// What the desktop session's request to save before it ends offers: whether the user may be
// asked, and its two replies. The running application answers a QSessionManager through it.
class SessionCommitRequest {
 public:
  virtual ~SessionCommitRequest() = default;
  virtual bool allowsInteraction() = 0;
  // The application is done asking the user.
  virtual void release() = 0;
  // The session must not end.
  virtual void cancel() = 0;
};

// Quitting: the answer to a quit request (now, cancel, or later with YES or NO to follow), the
// window's close button, and the last work before the process ends. The local data is saved, the
// presence entries are removed so other computers may edit the file at once, and the user is
// signed out unless remembered.
class Termination : public QObject {
  Q_OBJECT

 public:
  enum class Reply { Now, Cancel, Later };

  // The online presence removal is waited for this long at most; the store's removal on disconnect
  // covers the entry if its answer never comes.
  static constexpr int kPresenceRemovalWaitMs = 5000;

  Termination(AppState& state, UserDefaults& defaults, TerminationHost& host, QObject* parent = nullptr);

  // The quit request. Later is completed by replyToApplicationShouldTerminate.
  Reply applicationShouldTerminate();
  // The reset's confirmation (presence removed): YES to a waiting request.
  void terminationConfirmed();
  bool awaitingReply() const { return awaitingReply_; }

  // The main window's close button: whether the window may close. A close allowed, or "Quit"
  // chosen on the imported-files sheet, asks for termination on the next turn of the main loop.
  bool windowShouldClose();
  void windowWillClose();

  // The last work, once, before the process ends.
  void applicationWillTerminate();

  // The sheets' texts.
  static QString loadingAlertMessage();
  static QString importedFilesMessage(qsizetype count);
  static QString importedFilesInformativeText();

 signals:
  void replyToApplicationShouldTerminate(bool shouldTerminate);
  // Termination is asked for again (the close button's path).
  void terminateRequested();

 private:
  void reply(bool shouldTerminate);
  void askOnNextTurn();

  AppState& state_;
  UserDefaults& defaults_;
  TerminationHost& host_;
  bool awaitingReply_ = false;
  bool lastWorkDone_ = false;
  // Tells a late timer or confirmation of an earlier request from the current one.
  quint64 request_ = 0;
};
