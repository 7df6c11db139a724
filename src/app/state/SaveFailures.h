#pragma once

#include "platform/clouddb/Database.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Where the window shows that changes could not be saved: one window-modal alert, opened without
// blocking, whose texts may change while it is open.
class SaveFailureHost {
 public:
  virtual ~SaveFailureHost() = default;
  // Opens the alert; `closed` is called once the user has closed it.
  virtual void openSaveFailedAlert(const QString& message, const QString& informativeText,
                                   std::function<void()> closed) = 0;
  virtual void updateSaveFailedAlert(const QString& message, const QString& informativeText) = 0;
};

namespace savefailures {

// Why a write was refused, as one sentence for the user: from the store's cause where it named
// one (a full disk is something the user can act on), else from the kind of failure.
QString reason(const clouddb::Error& error);
// The alert's message. One action of the user is often several writes (an edit and the file's
// stamp), so the alert tells of changes, not of how many writes failed.
QString message();

// The completion of a write that keeps the application's own books rather than a change of the
// user's (presence, statistics, diagnostic logs, the heard status playback sets): a refusal is
// logged with `what`, and the user is not interrupted for it.
clouddb::Completion loggedCompletion(const QString& what);

}  // namespace savefailures

// Tells the user when the database refuses a change the application wrote: such writes pass a
// completion from completion() (AppState::saveCompletion). The first failure opens the alert;
// failures that arrive while it is open are folded into it (its informative text lists every
// distinct reason), and so are those arriving within kFoldAfterCloseMs after it closed, which
// belong to the burst the user has just been told of (a refused edit and the follow-up writes it
// made). Without a host failures are only logged.
class SaveFailures : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFoldAfterCloseMs = 1000;

  explicit SaveFailures(QObject* parent = nullptr) : QObject(parent) {}

  void setHost(SaveFailureHost* host) { host_ = host; }

  void report(const clouddb::Error& error);
  // A completion that reports a failure and then calls `then` (when given) with the outcome,
  // whatever it was. Safe to call after this object has gone.
  clouddb::Completion completion(std::function<void(const clouddb::Error&)> then = {});

  bool isAlertOpen() const { return alertOpen_; }
  int alertsOpened() const { return alertsOpened_; }
  int failuresInAlert() const { return count_; }

 private:
  void alertClosed();

  SaveFailureHost* host_ = nullptr;
  bool alertOpen_ = false;
  int alertsOpened_ = 0;
  int count_ = 0;  // failures the open (or last) alert tells of
  QStringList reasons_;
  qint64 closedAt_ = -1;
};
