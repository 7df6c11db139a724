// What the user is told when the database refuses a change: the reason, and one alert per burst.

#include "app/state/SaveFailures.h"
#include "platform/system/MainQueue.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <vector>

namespace {

using clouddb::Error;

TEST(SaveFailureReasons, ComeFromTheStoresCauseThenFromTheKindOfFailure) {
  struct Case {
    Error error;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {Error(Error::Code::WriteFailed, "x", Error::Cause::DiskFull), "The disk is full."},
      {Error(Error::Code::Unavailable, "x", Error::Cause::DiskFull), "The disk is full."},
      {Error(Error::Code::WriteFailed, "x", Error::Cause::Busy), "The database is in use by another program."},
      {Error(Error::Code::WriteFailed, "x", Error::Cause::ReadOnly), "The database cannot be written to."},
      {Error(Error::Code::WriteFailed, "x", Error::Cause::Damaged), "The database file is damaged."},
      {Error(Error::Code::Unavailable, "x", Error::Cause::CannotOpen), "The database file could not be opened."},
      {Error(Error::Code::WriteFailed, "x", Error::Cause::Io), "The disk could not be written to."},
      {Error(Error::Code::PermissionDenied, "x"), "You do not have permission to make this change."},
      {Error(Error::Code::Unavailable, "x"), "The database could not be opened."},
      {Error(Error::Code::Aborted, "x"), "The change was cancelled before it was saved."},
      {Error(Error::Code::WriteFailed, "x"), "The database refused the change."},
  };
  for (const Case& c : cases) EXPECT_EQ(savefailures::reason(c.error), QString::fromLatin1(c.reason)) << c.reason;
}

// The window's alert as a test sees it.
struct FakeAlertHost : SaveFailureHost {
  struct Alert {
    QString message;
    QString informative;
  };
  std::vector<Alert> opened;
  std::function<void()> close;
  void openSaveFailedAlert(const QString& message, const QString& informative, std::function<void()> closed) override {
    opened.push_back({message, informative});
    close = std::move(closed);
  }
  void updateSaveFailedAlert(const QString& message, const QString& informative) override {
    ASSERT_FALSE(opened.empty());
    opened.back() = {message, informative};
  }
};

TEST(SaveFailures, OneAlertTellsOfABurstAndEveryReasonInIt) {
  VirtualClock clock;
  FakeAlertHost host;
  SaveFailures failures;
  const Error diskFull(Error::Code::WriteFailed, "full", Error::Cause::DiskFull);
  failures.report(diskFull);  // no host yet: logged only
  EXPECT_FALSE(failures.isAlertOpen());
  failures.setHost(&host);

  failures.report(diskFull);
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(host.opened[0].message, "Your changes could not be saved.");
  EXPECT_EQ(host.opened[0].informative, "The disk is full.");
  // While it is open, more of the same burst folds into it; a new reason is added once.
  failures.completion()(diskFull, clouddb::Reference());
  failures.report(Error(Error::Code::PermissionDenied, "no"));
  failures.report(diskFull);
  failures.completion()(Error(), clouddb::Reference());  // a write that succeeded is no failure
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(host.opened[0].informative, "The disk is full.\nYou do not have permission to make this change.");
  EXPECT_EQ(failures.failuresInAlert(), 4);

  host.close();
  EXPECT_FALSE(failures.isAlertOpen());
  clock.advance(SaveFailures::kFoldAfterCloseMs - 1);
  failures.report(diskFull);  // the tail of the burst just shown
  EXPECT_EQ(host.opened.size(), 1u);
  clock.advance(1);
  failures.report(diskFull);  // a new burst
  ASSERT_EQ(host.opened.size(), 2u);
  EXPECT_EQ(host.opened[1].informative, "The disk is full.");
  EXPECT_EQ(failures.alertsOpened(), 2);
}

}  // namespace
