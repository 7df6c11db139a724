// A later launch of the program with a media file on its command line, while this instance runs on
// the same data folder: the program hands the file over and ends, and the file joins this
// instance's pending list.

#include "AppOnTemporaryData.h"
#include "intake/OpenFilesChannel.h"
#include "model/QBFilePending.h"
#include "platform/media/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>

namespace {

class LaterLaunch : public AppOnTemporaryData {};

TEST_F(LaterLaunch, AMediaPathOnTheCommandLineJoinsTheRunningInstancesPendingList) {
  const QString media = mediafixtures::sineWav();
  ASSERT_FALSE(media.isEmpty());
  auto app = launchSignedIn(namedRecord());
  ASSERT_TRUE(app->state().currentUser());
  OpenFilesChannel channel;
  ASSERT_TRUE(app->listenForFilesOfLaterLaunches(channel, OpenFilesChannel::defaultServerName()));
  ASSERT_TRUE(app->state().filesPending().empty());

  // The program itself, on this data folder, named with a path relative to its working folder.
  QProcess later;
  later.setWorkingDirectory(QFileInfo(media).absolutePath());
  later.start(QStringLiteral(NIVORA_PROGRAM), {QFileInfo(media).fileName()});
  ASSERT_TRUE(later.waitForStarted(30000));
  // It ends by itself once this instance has the path; the event loop must run meanwhile.
  ASSERT_TRUE(testsupport::waitUntil([&] { return later.state() == QProcess::NotRunning; }, 60000))
      << later.readAllStandardError().toStdString();
  EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(later.exitCode(), 0);

  ASSERT_TRUE(testsupport::waitUntil([&] { return app->state().filesPending().size() == 1; }, 30000));
  EXPECT_EQ(app->state().filesPending().front()->name(), QFileInfo(media).completeBaseName());
}

TEST(LaterLaunchArguments, PathsAreTheNonOptionArgumentsMadeAbsolute) {
  const QString here = QDir::currentPath();
  EXPECT_EQ(OpenFilesChannel::pathsFromArguments({"nivora"}), QStringList());
  EXPECT_EQ(OpenFilesChannel::pathsFromArguments({"nivora", "take 1.mov", "--reverse", "/media/b.wav", ""}),
            QStringList({here + "/take 1.mov", "/media/b.wav"}));
}

}  // namespace
