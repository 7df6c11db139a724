// Folders 0700 and files 0600 from the moment they are made: the helper itself, the writers of the
// platform that keep their files in the data folder, and the repair of an older folder.

#include "platform/auth/AccountRules.h"
#include "platform/auth/AuthTestSupport.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/LocalCache.h"
#include "platform/clouddb/SqliteStore.h"
#include "platform/media/AudioReaders.h"
#include "platform/system/PrivateFiles.h"
#include "platform/system/UserDefaults.h"
#include "support/FileModes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLockFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::hasDefaultAcl;
using testsupport::modeOf;
using testsupport::modesUnder;
using testsupport::notOwnerOnly;
using testsupport::ScopedUmask;

// Makes a file as code that knows nothing of private modes does: the umask decides.
void writeThePlainWay(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

void writeWithMode(const QString& path, const QByteArray& bytes, int mode) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
  file.close();
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

// Each way the helper makes something, under the most open umask and the usual one: what it makes
// is owner-only, and the process's umask is the same afterwards, so a file written elsewhere at the
// same time still gets the usual mode.
TEST(PrivateFiles, MakesOwnerOnlyFoldersAndFilesWhateverTheUmask) {
  struct Case {
    const char* name;
    std::function<void(const QString& dir)> make;
    QStringList expected;  // relative to the folder
  };
  const std::vector<Case> cases = {
      {"folders, with those above them",
       [](const QString& dir) { EXPECT_TRUE(PrivateFiles::makeFolder(dir + "/a/b/c")); },
       {"a/", "a/b/", "a/b/c/"}},
      {"an empty file for a library to fill",
       [](const QString& dir) { EXPECT_TRUE(PrivateFiles::makeFile(dir + "/store/database.sqlite")); },
       {"store/", "store/database.sqlite"}},
      {"an opened file",
       [](const QString& dir) {
         const int fd = PrivateFiles::openFile(dir + "/lock", O_RDWR);
         EXPECT_GE(fd, 0);
         if (fd >= 0) ::close(fd);
       },
       {"lock"}},
      {"a file written whole",
       [](const QString& dir) { EXPECT_EQ(PrivateFiles::writeFile(dir + "/service/endpoint.json", "{}"), QString()); },
       {"service/", "service/endpoint.json"}},
      {"a file written in pieces",
       [](const QString& dir) {
         PrivateFiles::SaveFile file(dir + "/bucket/object");
         EXPECT_TRUE(file.open());
         EXPECT_TRUE(file.write("ab", 2));
         EXPECT_TRUE(file.write("cd", 2));
         EXPECT_TRUE(file.commit()) << file.errorString().toStdString();
       },
       {"bucket/", "bucket/object"}},
  };
  for (const mode_t mask : {mode_t(0), mode_t(022)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", umask " << std::oct << mask);
      QTemporaryDir dir;
      const ScopedUmask umask(mask);
      c.make(dir.path());
      EXPECT_EQ(ScopedUmask::current(), mask);
      const QMap<QString, int> modes = modesUnder(dir.path());
      EXPECT_EQ(modes.keys().join(", ").toStdString(), c.expected.join(", ").toStdString());
      EXPECT_EQ(notOwnerOnly(modes).join(", ").toStdString(), "");
      QFile other(dir.filePath("other.txt"));
      ASSERT_TRUE(other.open(QIODevice::WriteOnly));
      EXPECT_EQ(modeOf(other.fileName()), int(0666 & ~mask)) << "a file made the usual way keeps the umask's mode";
    }
  }
}

// A data folder passes the rule on to whatever is made inside it, by code that knows nothing of it
// (a plain file, folders, a library's lock file), even under the most open umask; next to it the
// umask's mode stays. Only where the file system keeps ACLs.
TEST(PrivateFiles, WhatAnyCodeMakesInADataFolderIsOwnerOnly) {
  QTemporaryDir dir;
  const QString data = dir.filePath("data");
  ASSERT_TRUE(PrivateFiles::makeDataFolder(data));
  EXPECT_EQ(modeOf(data), 0700);
  if (!testsupport::fileSystemKeepsAcls(dir.path()))
    GTEST_SKIP() << "no ACLs on the file system of " << data.toStdString();
  EXPECT_TRUE(hasDefaultAcl(data));
  const ScopedUmask umask(0);
  writeThePlainWay(data + "/plain.txt");
  ASSERT_TRUE(QDir().mkpath(data + "/a/b"));
  writeThePlainWay(data + "/a/b/deep.txt");
  QLockFile lock(data + "/settings.ini.lock");
  ASSERT_TRUE(lock.tryLock(0));
  const QMap<QString, int> modes = modesUnder(data);
  EXPECT_EQ(modes.keys().join(", ").toStdString(), "a/, a/b/, a/b/deep.txt, plain.txt, settings.ini.lock");
  EXPECT_EQ(notOwnerOnly(modes).join(", ").toStdString(), "");
  lock.unlock();
  writeThePlainWay(dir.filePath("beside.txt"));
  EXPECT_EQ(modeOf(dir.filePath("beside.txt")), 0666);
}

// A write that cannot finish leaves the old content (or nothing) and no temporary file; a file
// already there is replaced whole and made private.
TEST(PrivateFiles, WritesReplaceWholeOrLeaveThingsAsTheyWere) {
  const ScopedUmask umask(022);
  QTemporaryDir dir;
  const QString blocked = dir.filePath("plain");
  writeWithMode(blocked, "a file where a folder would be", 0644);
  const QString existing = dir.filePath("kept/data.bin");
  ASSERT_TRUE(QDir().mkpath(dir.filePath("kept")));
  writeWithMode(existing, "old", 0644);

  struct Case {
    const char* name;
    std::function<QString()> write;  // the error, empty when it worked
    QString path;
    QByteArray content;  // afterwards; null: no file
    int mode;
  };
  const std::vector<Case> cases = {
      {"into a folder a file stands in for", [&] { return PrivateFiles::writeFile(blocked + "/x.json", "{}"); },
       blocked + "/x.json", QByteArray(), -1},
      {"pieces never committed",
       [&] {
         PrivateFiles::SaveFile file(existing);
         EXPECT_TRUE(file.open());
         EXPECT_TRUE(file.write("new", 3));
         return QStringLiteral("not committed");
       },
       existing, "old", 0644},
      {"pieces into a folder a file stands in for",
       [&] {
         PrivateFiles::SaveFile file(blocked + "/object");
         EXPECT_FALSE(file.write("x", 1));
         return file.open() ? QString() : file.errorString();
       },
       blocked + "/object", QByteArray(), -1},
      {"over an existing file", [&] { return PrivateFiles::writeFile(existing, "new"); }, existing, "new", 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString error = c.write();
    EXPECT_EQ(error.isEmpty(), c.mode == 0600) << error.toStdString();
    EXPECT_EQ(QFileInfo::exists(c.path), !c.content.isNull());
    EXPECT_EQ(testsupport::fileContent(c.path), c.content);
    EXPECT_EQ(modeOf(c.path), c.mode);
    EXPECT_EQ(QDir(dir.filePath("kept")).entryList(QDir::Files | QDir::Hidden), QStringList{"data.bin"});
  }
  EXPECT_TRUE(PrivateFiles::writeFile(blocked + "/x.json", "{}").contains("Not a directory"));
}

// The writers of the platform whose files live in the data folder: each, writing into a folder of
// its own, leaves only owner-only folders and files there, and the ones it is known for. What a
// writer returns is kept open while the folder is looked at (SQLite removes its WAL files with the
// last connection).
TEST(PrivateFiles, PlatformWritersMakeOnlyOwnerOnlyFiles) {
  using Open = std::shared_ptr<void>;
  struct Case {
    const char* name;
    std::function<Open(const QString& dir)> write;
    QStringList expected;  // some of what it leaves, relative to the folder
  };
  const std::vector<Case> cases = {
      {"the store file, its WAL and shared memory",
       [](const QString& dir) -> Open {
         auto store = std::make_shared<clouddb::SqliteStore>(dir + "/data/database.sqlite");
         auto database = std::make_shared<clouddb::Database>(store, QStringLiteral("writer"));
         database->setPrincipal(clouddb::Principal::service());
         bool written = false;
         database->reference(QStringLiteral("status"))
             .setValue(clouddb::Value(QStringLiteral("normal")),
                       [&](const clouddb::Error&, const clouddb::Reference&) { written = true; });
         EXPECT_TRUE(testsupport::waitUntil([&] { return written; }));
         return database;
       },
       {"data/", "data/database.sqlite", "data/database.sqlite-wal", "data/database.sqlite-shm"}},
      {"the database client's offline cache",
       [](const QString& dir) -> Open {
         auto cache = std::make_shared<clouddb::LocalCache>(dir + "/DatabaseCache/default");
         EXPECT_TRUE(cache->isOpen());
         cache->saveQueuedWrite(1, clouddb::WriteBatch{{clouddb::Path{"users", "u1"}, clouddb::Value(1)}});
         return cache;
       },
       {"DatabaseCache/", "DatabaseCache/default/", "DatabaseCache/default/cache.sqlite",
        "DatabaseCache/default/cache.sqlite-wal"}},
      {"the settings",
       [](const QString& dir) -> Open {
         UserDefaults defaults(dir + "/settings.ini");
         defaults.setString(QStringLiteral("QBName"), QStringLiteral("kept"));
         defaults.synchronize();
         return nullptr;
       },
       {"settings.ini"}},
      {"the accounts, their public key and the kept sessions",
       [](const QString& dir) -> Open {
         auto accounts = std::make_shared<authtest::Accounts>(dir);
         EXPECT_TRUE(accounts->client->start());
         const QString email = QStringLiteral("ann@example.com"), password = QStringLiteral("correct horse");
         EXPECT_TRUE(accounts->create(email, password).error.isNone());
         accounts->client->setPersistence(true);
         EXPECT_TRUE(accounts->signIn(email, password).user);
         EXPECT_TRUE(auth::KeptSessionFile(dir + "/Auth/Server").write(QJsonObject{{"uid", "x"}}));
         return accounts;
       },
       {"Auth/", "Auth/accounts.sqlite", "Auth/session.json", "Auth/Server/", "Auth/Server/session.json"}},
      {"converted audio",
       [](const QString& dir) -> Open {
         AudioFileWriter writer;
         writer.setOwnerOnly(true);
         EXPECT_TRUE(writer.startWriting(dir + "/Temporary Audio Files/a.m4a"));
         const std::vector<float> silence(32000, 0.0f);
         EXPECT_TRUE(writer.appendSamples(silence.data(), int64_t(silence.size()), 1, 32000));
         EXPECT_TRUE(writer.finishWriting());
         return nullptr;
       },
       {"Temporary Audio Files/", "Temporary Audio Files/a.m4a"}},
  };
  const ScopedUmask umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const Open open = c.write(dir.path());
    const QMap<QString, int> modes = modesUnder(dir.path());
    for (const QString& path : c.expected) EXPECT_TRUE(modes.contains(path)) << path.toStdString();
    EXPECT_EQ(notOwnerOnly(modes).join(", ").toStdString(), "");
  }
}

// An older tree: folders and files of this user are brought to 0700 and 0600; links are neither
// followed nor changed, so what they point at outside keeps its mode; another user's file and
// folder are left alone and named; a folder left to another process is not entered.
TEST(PrivateFiles, BringsAnOlderTreeToOwnerOnlyModes) {
  QTemporaryDir outside;
  const QString outsideFile = outside.filePath("notes.txt");
  writeWithMode(outsideFile, "mine, elsewhere", 0644);
  const QString outsideFolder = outside.filePath("shared");
  ASSERT_TRUE(QDir().mkdir(outsideFolder));
  ASSERT_EQ(::chmod(QFile::encodeName(outsideFolder).constData(), 0755), 0);

  QTemporaryDir dir;
  const QString root = dir.filePath("data");
  ASSERT_TRUE(QDir().mkpath(root + "/Temporary Audio Files/deeper"));
  ASSERT_TRUE(QDir().mkpath(root + "/service"));
  const std::pair<const char*, int> folderModes[] = {
      {"", 0755}, {"/Temporary Audio Files", 0777}, {"/Temporary Audio Files/deeper", 0755}, {"/service", 0755}};
  for (const auto& [folder, mode] : folderModes)
    ASSERT_EQ(::chmod(QFile::encodeName(root + folder).constData(), mode_t(mode)), 0) << folder;
  writeWithMode(root + "/database.sqlite", "db", 0644);
  writeWithMode(root + "/settings.ini", "[General]", 0666);
  writeWithMode(root + "/Temporary Audio Files/a.m4a", "aac", 0755);
  writeWithMode(root + "/Temporary Audio Files/deeper/b.m4a", "aac", 0700);  // closed, but not a file's mode
  writeWithMode(root + "/already.txt", "fine", 0600);
  writeWithMode(root + "/service/endpoint.json", "{}", 0644);
  const std::pair<QString, QString> links[] = {{outsideFile, root + "/link-to-file"},
                                               {outsideFolder, root + "/link-to-folder"}};
  for (const auto& [target, link] : links)
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);

  // Another user's things (only root can give a file away; elsewhere that part is not checked).
  const bool canGiveAway = ::geteuid() == 0;
  const uid_t other = 65534;
  if (canGiveAway) {
    writeWithMode(root + "/theirs.txt", "theirs", 0644);
    ASSERT_TRUE(QDir().mkpath(root + "/their folder"));
    writeWithMode(root + "/their folder/inside.txt", "x", 0644);
    ASSERT_EQ(::chown(QFile::encodeName(root + "/theirs.txt").constData(), other, other), 0);
    ASSERT_EQ(::chown(QFile::encodeName(root + "/their folder").constData(), other, other), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root + "/their folder").constData(), 0755), 0);
  }

  const PrivateFiles::TreeRepair repair = PrivateFiles::makeTreePrivate(root, {root + "/service"});

  struct Expected {
    const char* path;
    int mode;
    bool wasOpen;  // listed among those others could reach
  };
  const std::vector<Expected> expected = {
      {"", 0700, true},
      {"/database.sqlite", 0600, true},
      {"/settings.ini", 0600, true},
      {"/Temporary Audio Files", 0700, true},
      {"/Temporary Audio Files/a.m4a", 0600, true},
      {"/Temporary Audio Files/deeper", 0700, true},
      {"/Temporary Audio Files/deeper/b.m4a", 0600, false},
      {"/already.txt", 0600, false},
      {"/service", 0755, false},
      {"/service/endpoint.json", 0644, false},
  };
  for (const Expected& e : expected) {
    const QString path = root + e.path;
    EXPECT_EQ(modeOf(path), e.mode) << e.path;
    EXPECT_EQ(repair.wereOpen.contains(path), e.wasOpen) << e.path;
  }
  EXPECT_EQ(repair.changed, 7);
  EXPECT_EQ(modeOf(outsideFile), 0644) << "a link's file outside is not changed";
  EXPECT_EQ(modeOf(outsideFolder), 0755) << "a link's folder outside is not changed";
  EXPECT_EQ(repair.failed.join(", ").toStdString(), "");
  if (canGiveAway) {
    EXPECT_EQ(modeOf(root + "/theirs.txt"), 0644);
    EXPECT_EQ(modeOf(root + "/their folder"), 0755);
    EXPECT_EQ(modeOf(root + "/their folder/inside.txt"), 0644) << "another user's folder is not entered";
    QStringList notOwned = repair.notOwned;
    notOwned.sort();
    EXPECT_EQ(notOwned.join(", ").toStdString(), (root + "/their folder, " + root + "/theirs.txt").toStdString());
  }

  // Once private, a second walk changes nothing.
  EXPECT_EQ(PrivateFiles::makeTreePrivate(root, {root + "/service"}).changed, 0);
  // And what any code makes in the tree from now on is owner-only, where the file system keeps ACLs.
  if (testsupport::fileSystemKeepsAcls(dir.path())) {
    for (const char* folder : {"", "/Temporary Audio Files", "/Temporary Audio Files/deeper"})
      EXPECT_TRUE(hasDefaultAcl(root + folder)) << folder;
    EXPECT_FALSE(hasDefaultAcl(root + "/service")) << "a folder not entered is left as it is";
    const ScopedUmask open(0);
    writeThePlainWay(root + "/Temporary Audio Files/deeper/later.m4a");
    EXPECT_EQ(modeOf(root + "/Temporary Audio Files/deeper/later.m4a"), 0600);
  }
}

}  // namespace
