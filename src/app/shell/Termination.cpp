/*
 * Decides whether the application may quit and carries out the last work before it does. A quit
 * request is answered at once or left open until the reset is confirmed, the time limit passes or
 * the user answers the imported-files sheet; all of these end in reply(). Closing the window takes
 * a separate path that leads back to a fresh quit request through terminateRequested.
 */
#include "Termination.h"

#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

Termination::Termination(AppState& state, UserDefaults& defaults, TerminationHost& host, QObject* parent)
    : QObject(parent), state_(state), defaults_(defaults), host_(host) {}

QString Termination::loadingAlertMessage() {
  return QCoreApplication::translate("Termination",
                                     "%1 is updating file data and cannot be quit until the files list has finished "
                                     "loading.")
      .arg(QStringLiteral("Nivora"));
}

// The singular has its own sentence; other counts are formatted by locale, so 1200 may show as
// 1,200.
QString Termination::importedFilesMessage(qsizetype count) {
  if (count == 1) return QCoreApplication::translate("Termination", "You have 1 imported file.\nAre you sure you want to quit?");
  return QCoreApplication::translate("Termination", "You have %1 imported files.\nAre you sure you want to quit?")
      .arg(QLocale().toString(static_cast<qlonglong>(count)));
}

QString Termination::importedFilesInformativeText() {
  return QCoreApplication::translate("Termination", "Imported files are removed when %1 quits.").arg(QStringLiteral("Nivora"));
}

Termination::Reply Termination::applicationShouldTerminate() {
  // A request already waiting is answered by its own reply.
  if (awaitingReply_) return Reply::Later;
  host_.bringMainWindowToFront();
  // Without a signed-in user there is nothing to save or release.
  if (!state_.currentUser()) return Reply::Now;
  // Until the migration flag is set, a nonzero count of files still to load blocks quitting.
  // Cancel leaves no request waiting, so the user can simply try again.
  if (!defaults_.boolForKey(QString::fromLatin1(DefaultsKeys::QBBetaLegacyFilesMigrationComplete)) &&
      state_.userFilesStillToLoad() != 0) {
    host_.showLoadingAlert(loadingAlertMessage());
    return Reply::Cancel;
  }
  host_.saveLocalDataAndThumbnailBeforeQuit();
  // Set before any host call below, because a confirmation that arrives while no reply is awaited
  // is ignored.
  awaitingReply_ = true;
  // If request 1 is confirmed early and request 2 follows within five seconds, the timer of
  // request 1 finds 1 != 2 and does nothing.
  const quint64 request = ++request_;
  const qsizetype pending = static_cast<qsizetype>(state_.filesPending().size());
  if (pending == 0) {
    host_.finishEditingIfNecessary();
    // The presence removal is waited for, but not for ever: past the limit the store's removal on
    // disconnect takes the entry.
    QPointer<Termination> self(this);
    MainQueue::after(kPresenceRemovalWaitMs, this, [self, request] {
      if (self && self->awaitingReply_ && self->request_ == request) self->reply(true);
    });
    host_.resetUserDataAndTerminateApp(true);
    return Reply::Later;
  }
  QPointer<Termination> self(this);
  host_.showImportedFilesAlert(importedFilesMessage(pending), importedFilesInformativeText(), [self, request](bool quit) {
    if (!self || !self->awaitingReply_ || self->request_ != request) return;
    if (!quit) {
      self->reply(false);
      return;
    }
    // An open word edit would be lost with the process: commit it first.
    self->host_.finishEditingIfNecessary();
    // The user agreed to lose these files, so both the state's list and the host's are emptied
    // before the reply.
    self->state_.setFilesPending({});
    self->host_.clearPendingFiles();
    self->reply(true);
  });
  return Reply::Later;
}

void Termination::terminationConfirmed() {
  if (awaitingReply_) reply(true);
}

void Termination::reply(bool shouldTerminate) {
  // Cleared before the signal, so a slot that asks to quit again starts a new request and a later
  // confirmation cannot answer twice.
  awaitingReply_ = false;
  emit replyToApplicationShouldTerminate(shouldTerminate);
}

bool Termination::windowShouldClose() {
  host_.saveLocalDataAndThumbnailBeforeQuit();
  const qsizetype pending = static_cast<qsizetype>(state_.filesPending().size());
  if (pending == 0) return true;
  QPointer<Termination> self(this);
  host_.showImportedFilesAlert(importedFilesMessage(pending), importedFilesInformativeText(), [self](bool quit) {
    if (!self || !quit) return;
    // With the list emptied, the quit request that follows finds nothing pending and does not show
    // the sheet a second time.
    self->state_.setFilesPending({});
    self->host_.clearPendingFiles();
    self->askOnNextTurn();
  });
  return false;
}

void Termination::windowWillClose() { askOnNextTurn(); }

void Termination::askOnNextTurn() {
  MainQueue::post(this, [this] { emit terminateRequested(); });
}

void Termination::applicationWillTerminate() {
  if (lastWorkDone_) return;
  lastWorkDone_ = true;
  defaults_.setString(QString::fromLatin1(DefaultsKeys::QBMainWindowFrame), host_.windowFrameString());
  host_.resetUserDataAndTerminateApp(false);
  // A handle of 0 means no listener is registered. Removal comes before the sign-out below, so the
  // listener does not react to it.
  if (const quint64 handle = state_.authStateListenerHandle()) host_.removeAuthStateListener(handle);
  if (!defaults_.boolForKey(QString::fromLatin1(DefaultsKeys::QBRememberMe))) {
    host_.signOut();
    host_.deleteUserDataFromPrefs();
  }
  // Comes last so that the frame and the preference changes above are included.
  defaults_.synchronize();
}

#include "moc_Termination.cpp"
