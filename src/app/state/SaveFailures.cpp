/*
 * Turns refused database writes into log lines and, where a host is set, an alert. A write carries
 * a callback from completion(), which passes an error to report(); that opens an alert, adds to
 * the open one or stops at the log line. The host must call back once the alert is closed: until
 * then later failures are folded into it, and the close starts the quiet period that report()
 * checks.
 */
#include "SaveFailures.h"

#include "platform/system/MainQueue.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

namespace savefailures {

namespace {

QString text(const char* source) { return QCoreApplication::translate("SaveFailures", source); }

}  // namespace

QString reason(const clouddb::Error& error) {
  using Cause = clouddb::Error::Cause;
  using Code = clouddb::Error::Code;
  switch (error.cause) {
    case Cause::DiskFull: return text("The disk is full.");
    case Cause::Busy: return text("The database is in use by another program.");
    case Cause::ReadOnly: return text("The database cannot be written to.");
    case Cause::Damaged: return text("The database file is damaged.");
    case Cause::CannotOpen: return text("The database file could not be opened.");
    case Cause::Io: return text("The disk could not be written to.");
    // Without a known cause the code decides; a full disk reported together with PermissionDenied
    // still reads as a full disk.
    case Cause::Unknown: break;
  }
  switch (error.code) {
    case Code::PermissionDenied: return text("You do not have permission to make this change.");
    case Code::Unavailable: return text("The database could not be opened.");
    case Code::TooManyRetries: return text("Others were changing the same data at the same time.");
    case Code::Aborted: return text("The change was cancelled before it was saved.");
    case Code::InvalidKey:
    case Code::BadRequest: return text("The change holds data the database cannot store.");
    case Code::None:
    case Code::WriteFailed:
    case Code::ReadFailed: break;
  }
  return text("The database refused the change.");
}

QString message() { return text("Your changes could not be saved."); }

clouddb::Completion loggedCompletion(const QString& what) {
  return [what](const clouddb::Error& error, const clouddb::Reference&) {
    if (error) qWarning().noquote() << what << "could not be saved:" << error.message;
  };
}

}  // namespace savefailures

void SaveFailures::report(const clouddb::Error& error) {
  if (!error) return;
  qWarning().noquote() << "A change could not be saved:" << error.message;
  const QString why = savefailures::reason(error);
  if (alertOpen_) {
    // Repeats count too, while `reasons_` holds each sentence once: three failures with two
    // different reasons give a count of 3 and two lines.
    ++count_;
    if (!reasons_.contains(why)) reasons_ << why;
    if (host_) host_->updateSaveFailedAlert(savefailures::message(), reasons_.join(QLatin1Char('\n')));
    return;
  }
  if (!host_) return;
  // Just after the alert closed: the rest of the burst the user has been told of.
  if (closedAt_ >= 0 && MainQueue::now() - closedAt_ < kFoldAfterCloseMs) return;
  // Set before the host is called, so that a failure or a close arriving during
  // openSaveFailedAlert() finds the state already in place.
  alertOpen_ = true;
  ++alertsOpened_;
  count_ = 1;
  reasons_ = QStringList{why};
  // The host may keep the callback longer than this object lives; the QPointer then reads null and
  // the close is ignored.
  QPointer<SaveFailures> self(this);
  host_->openSaveFailedAlert(savefailures::message(), why, [self] {
    if (self) self->alertClosed();
  });
}

void SaveFailures::alertClosed() {
  alertOpen_ = false;
  // Starts the quiet period: after a close at 5000, a failure at 5999 is only logged and one at
  // 6000 opens a new alert. Failures in between do not move this mark, so a steady stream cannot
  // prolong the silence.
  closedAt_ = MainQueue::now();
}

clouddb::Completion SaveFailures::completion(std::function<void(const clouddb::Error&)> then) {
  QPointer<SaveFailures> self(this);
  return [self, then = std::move(then)](const clouddb::Error& error, const clouddb::Reference&) {
    if (error && self) self->report(error);
    if (then) then(error);
  };
}
