// The data folder is its owner's alone: the launched application with the transcription service
// program, through a sign-up, a sign-in and an import, leaves nothing in it that others could read
// at any moment; an older folder with looser modes is brought back at start, and the secrets others
// could have read in it are not trusted; what the user saves elsewhere keeps the usual mode.

#include "AppOnTemporaryData.h"
#include "PendingListActions.h"
#include "exchange/ExportFrame.h"
#include "intake/QBFilesPendingViewController.h"
#include "platform/media/MediaFixtures.h"
#include "support/FileModes.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <set>

namespace {

using testsupport::modeOf;
using testsupport::modesUnder;
using testsupport::notOwnerOnly;
using testsupport::waitUntil;

// Conversion, upload and the service's start in the sanitizer build, on a loaded machine.
constexpr int kLimitMs = 300000;

class PrivateDataFolder : public AppOnTemporaryData {
 protected:
  void SetUp() override {
    AppOnTemporaryData::SetUp();
    // The application makes the data folder itself, inside the test's own folder.
    data_ = dataDir_.filePath(QStringLiteral("Nivora"));
    qputenv("NIVORA_DATA_DIR", data_.toUtf8());
    defaults_ = std::make_unique<UserDefaults>(data_ + QStringLiteral("/settings.ini"));
  }

  // The service program, and an ordinary user's home so that the database client keeps its
  // offline cache.
  AppDelegate::Options withServiceAndCache() const {
    AppDelegate::Options options = optionsWithService();
    options.homePath = QStringLiteral("/home/ann");
    return options;
  }

  // Looks at everything in the data folder now: what is there, and what others could reach.
  void look() {
    const QMap<QString, int> modes = modesUnder(data_);
    for (auto it = modes.begin(); it != modes.end(); ++it) seen_.insert(it.key());
    for (const QString& open : notOwnerOnly(modes)) open_.insert(open);
    const int own = modeOf(data_);
    if (own != -1 && own != 0700) open_.insert(QStringLiteral("the data folder %1").arg(own, 4, 8, QLatin1Char('0')));
  }
  // Waits for `done`, looking at the data folder at every turn of the event loop.
  bool waitLooking(const std::function<bool()>& done) {
    return waitUntil([&] {
      look();
      return done();
    }, kLimitMs);
  }
  bool sawAny(const QString& prefix, const QString& suffix) const {
    return std::any_of(seen_.begin(), seen_.end(),
                       [&](const QString& p) { return p.startsWith(prefix) && p.endsWith(suffix); });
  }

  // The usual umask, whatever the shell's: files made the usual way are 0644.
  const testsupport::ScopedUmask umask_{022};
  QString data_;
  std::set<QString> seen_;
  std::set<QString> open_;
};

TEST_F(PrivateDataFolder, WhatTheApplicationAndTheServiceWriteIsOwnerOnlyFromTheStart) {
  const QString clip = mediafixtures::wideClip();
  ASSERT_FALSE(clip.isEmpty());

  auto app = launchSignedIn(namedRecord(), withServiceAndCache());
  ASSERT_TRUE(showsFiles(*app));
  app->authClient()->setPersistence(true);  // "keep me signed in": the session is kept on disk
  ASSERT_TRUE(waitLooking([&] { return app->state().userStatus() == 30; }));

  // A video dropped on the pending list, converted, sent to the service and recorded.
  QBFilesPendingViewController* view = app->mainWindow()->filesPendingPanel();
  ASSERT_TRUE(view);
  ASSERT_TRUE(waitLooking([&] { return view->addFilesButton()->isEnabled(); }));
  pendinglist::dropFiles(view->tableView(), {clip});
  ASSERT_TRUE(waitLooking([&] {
    return app->state().filesPending().size() == 1 && view->transcribeButton()->isEnabled();
  }));
  QTest::mouseClick(view->transcribeButton(), Qt::LeftButton);
  pendinglist::confirm(*app, "transcribeConfirmation");
  ASSERT_TRUE(waitLooking([&] {
    return app->state().filesPending().empty() && !app->state().files().empty() &&
           sawAny(QStringLiteral("service/bucket/"), QStringLiteral(".m4a")) &&
           sawAny(QStringLiteral("Thumbnails/"), QStringLiteral(".jpg"));
  }));
  defaults_->synchronize();
  look();

  // The walks found the main files of both programs ...
  for (const char* path : {"settings.ini", "database.sqlite", "database.sqlite-wal", "database.sqlite-shm", "Auth/",
                           "Auth/accounts.sqlite", "Auth/session.json", "Temporary Audio Files/", "Thumbnails/",
                           "service/", "service/upload.key", "service/endpoint.json", "service/lock"})
    EXPECT_TRUE(seen_.count(QString::fromLatin1(path))) << path;
  EXPECT_TRUE(sawAny(QStringLiteral("DatabaseCache/"), QStringLiteral("/cache.sqlite")));
  // ... and never anything that others could read, write or enter.
  EXPECT_EQ(modeOf(data_), 0700);
  EXPECT_EQ(QStringList(open_.begin(), open_.end()).join(", ").toStdString(), "");

  // What code that knows nothing of the rule makes there (a library's lock file, say) is
  // owner-only as well, where the file system keeps ACLs.
  if (testsupport::fileSystemKeepsAcls(dataDir_.path())) {
    QLockFile probe(data_ + QStringLiteral("/Temporary Audio Files/probe.lock"));
    ASSERT_TRUE(probe.tryLock(0));
    EXPECT_EQ(modeOf(probe.fileName()), 0600);
  }

  // A file the user saves elsewhere, the way exports are saved, keeps the usual mode: the
  // process's umask is untouched.
  const QString exported = dataDir_.filePath(QStringLiteral("Interview.txt"));
  EXPECT_EQ(ExportFrame::writeExportFile(exported, "Ann\nHello."), QString());
  EXPECT_EQ(modeOf(exported), 0644);
}

TEST_F(PrivateDataFolder, AnOlderFolderIsMadeOwnerOnlyAtStartAndSecretsOthersCouldReadAreReplaced) {
  // A first run leaves accounts, a kept session, settings, the store and the service's folder.
  {
    auto app = launchSignedIn(namedRecord(), withServiceAndCache());
    ASSERT_TRUE(showsFiles(*app));
    app->authClient()->setPersistence(true);
    ASSERT_TRUE(waitUntil([&] {
      return app->state().userStatus() == 30 && QFileInfo::exists(data_ + QStringLiteral("/service/endpoint.json"));
    }, kLimitMs));
  }
  defaults_->synchronize();
  ASSERT_TRUE(QFileInfo::exists(data_ + QStringLiteral("/Auth/session.json")));
  const QByteArray oldKey = testsupport::fileContent(data_ + QStringLiteral("/service/upload.key"));
  ASSERT_FALSE(oldKey.isEmpty());
  // As an earlier version, or a copy that ignored modes, left it.
  testsupport::loosenTree(data_);
  ASSERT_GT(notOwnerOnly(modesUnder(data_)).size(), 10);

  auto app = launch(withServiceAndCache());
  // The application's part is done before it writes anything; the service does its own folder
  // when it starts.
  QStringList applicationPart;
  for (const QString& open : notOwnerOnly(modesUnder(data_)))
    if (!open.startsWith(QStringLiteral("service/"))) applicationPart << open;
  EXPECT_EQ(applicationPart.join(", ").toStdString(), "");
  EXPECT_EQ(modeOf(data_), 0700);
  // The service's new key is written after its folder is done.
  ASSERT_TRUE(waitUntil([&] {
    const QByteArray key = testsupport::fileContent(data_ + QStringLiteral("/service/upload.key"));
    return key.size() == oldKey.size() && key != oldKey;
  }, kLimitMs));
  EXPECT_EQ(notOwnerOnly(modesUnder(data_)).join(", ").toStdString(), "");
  // From now on what any code makes in the older folders is owner-only too.
  for (const char* folder : {"/Auth", "/service"}) {
    if (!testsupport::fileSystemKeepsAcls(dataDir_.path())) break;
    EXPECT_TRUE(testsupport::hasDefaultAcl(data_ + QString::fromLatin1(folder))) << folder;
    QFile plain(data_ + QString::fromLatin1(folder) + QStringLiteral("/plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    EXPECT_EQ(modeOf(plain.fileName()), 0600) << folder;
  }

  // The session others could read is not used: the user signs in again.
  ASSERT_TRUE(waitUntil([&] { return app->state().hasCheckedAuthOnLaunch(); }));
  EXPECT_FALSE(app->state().currentUser());
  EXPECT_EQ(app->state().currentMode(), QBViewingModeLogIn);
  EXPECT_FALSE(QFileInfo::exists(data_ + QStringLiteral("/Auth/session.json")));
}

}  // namespace
