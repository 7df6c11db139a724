// The transcription service on a team's networked store: it signs in to the gateway with the
// service key from its own file, and writes what only the service may; users cannot.
#include "TeamSupport.h"

#include "localservice/JobRecords.h"
#include "localservice/JobRunner.h"
#include "localservice/LocalService.h"
#include "localservice/ScriptedAudio.h"
#include "localservice/SpeechRecognizer.h"

using clouddb::Error;
using clouddb::Snapshot;
using clouddb::Value;
using namespace teamtest;
using testsupport::waitUntil;

namespace {

// One key names the upload everywhere: its record under files, its entry in files_new, its
// transcript, and the address in the bucket.
const QString kKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
// The record's url is built from this and the runner is given the same text, so both sides agree
// on where uploads live.
const QString kBucket = QStringLiteral("http://127.0.0.1:8000/bucket");

class TeamServiceTest : public TeamFixture {
 protected:
  // Settings with a good key file; a test that wants a fault changes one of them afterwards. The
  // name picks a data folder of its own below the fixture's temporary one.
  localservice::LocalService::Options serviceOptions(const QUrl& url, const QString& name) const {
    localservice::LocalService::Options options;
    options.dataFolder = dir_.filePath(name);
    options.projectId = kAudience;
    options.storeUrl = url;
    options.serviceKeyFile = serviceKeyFile();
    options.accountsPublicKeyFile = accountsKeyFile();
    return options;
  }
};

// Runs in two halves: a whole service is started and stopped to show the root status changing,
// then a bare job runner, signed in as the service, handles one upload. The refusals at the end
// build on the values both halves leave.
TEST_F(TeamServiceTest, TheServiceWritesTheRootStatusAndTranscriptsThroughTheGateway) {
  const QUrl url = startGateway();
  ASSERT_FALSE(url.isEmpty());
  clouddb::Database& user = client(url, kUid);
  Value status;
  // Observing starts before the service does, so both changes of the status arrive here without
  // polling reads.
  user.reference("status").observeEvent(clouddb::EventType::Value, [&](const Snapshot& s) { status = s.value(); });

  {
    // The service lives in this block alone: it is gone before the upload exists, which leaves the
    // job to the runner below.
    localservice::LocalService service(serviceOptions(url, QStringLiteral("service-data")));
    QString problem;
    ASSERT_EQ(service.start(&problem), localservice::LocalService::StartResult::Started) << problem.toStdString();
    ASSERT_TRUE(waitUntil([&] { return status == Value("normal"); }, 60000));
    service.stop();
  }
  ASSERT_TRUE(waitUntil([&] { return status == Value("unavailable"); }, 60000));

  // The user's upload, and the service's job on it through the gateway as the service.
  ASSERT_FALSE(write(user, "users/" + kUid + "/status", 10));
  ASSERT_FALSE(write(user, "files/" + kKey,
                     Value(Value::Object{{"status", 10}, {"owner", kUid}, {"language", "en-US"},
                                         {"url", localservice::objectAddressForFile(kBucket, kKey)}, {"duration", 1.0}})));
  // Written after the record it refers to, so whoever finds the entry also finds the file's
  // details.
  ASSERT_FALSE(write(user, "files_new/" + kKey, true));
  clouddb::Database& serviceDb = client(url);
  localservice::FakeRecognizer recognizer;
  recognizer.words = {{QStringLiteral("Hello"), 100, 400, 0.9}, {QStringLiteral("world."), 450, 900, 0.9}};
  localservice::JobRunner runner(serviceDb, recognizer, kBucket, dir_.filePath(QStringLiteral("bucket")),
                                 [](const QString&, QString*) -> std::unique_ptr<localservice::UploadedAudio> {
                                   // Both arguments are ignored and the audio is made up, so
                                   // nothing has to lie in the bucket folder.
                                   return std::make_unique<localservice::ScriptedAudio>(16000, 1000);
                                 });
  runner.start();
  // The wait is on the file's status alone; the two checks after it expect the words and the
  // removal from files_new to be in place once 30 can be read.
  ASSERT_TRUE(waitUntil([&] { return read(user, "files/" + kKey + "/status") == Value(30); }, 60000));
  EXPECT_EQ(read(user, "transcripts/" + kKey + "/words").childCount(), 2);
  EXPECT_TRUE(read(user, "files_new/" + kKey).isNull());
  runner.stop();

  // What only the service may write stays as the service left it.
  const struct {
    QString path;
    Value value;
  } serviceOnly[] = {{QStringLiteral("status"), Value("normal")}, {"users/" + kUid + "/status", Value(30)}};
  // Each value differs from the stored one ("normal" against "unavailable", 30 against 10), so a
  // write that got through would show in the reads that follow.
  for (const auto& c : serviceOnly) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(write(user, c.path, c.value).code, Error::Code::PermissionDenied);
  }
  EXPECT_EQ(read(serviceDb, "status"), Value("unavailable"));
  EXPECT_EQ(read(serviceDb, "users/" + kUid + "/status"), Value(10));
  // Another user neither reads nor writes the transcript.
  clouddb::Database& other = client(url, kOtherUid);
  Error refused;
  read(other, "transcripts/" + kKey, &refused);
  EXPECT_EQ(refused.code, Error::Code::PermissionDenied);
  EXPECT_EQ(write(other, "transcripts/" + kKey + "/words/w9", Value("mine")).code, Error::Code::PermissionDenied);
}

// A service that could only act as nobody takes no jobs: it does not start at all.
TEST_F(TeamServiceTest, WithoutAGoodKeyOrAddressTheServiceDoesNotStart) {
  const QString readable = dir_.filePath(QStringLiteral("readable.key"));
  QFile file(readable);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The fixture's real key, so the permissions set below are all that sets this file apart from a
  // good one.
  file.write(serviceKey_);
  file.close();
  ASSERT_TRUE(QFile::setPermissions(readable, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
  const QUrl loopback(QStringLiteral("ws://127.0.0.1:9"));
  const struct {
    const char* why;
    QUrl url;
    QString keyFile;
  } cases[] = {{"no key file", loopback, dir_.filePath(QStringLiteral("absent.key"))},
               {"a key others may read", loopback, readable},
               {"in the clear to another computer", QUrl(QStringLiteral("ws://192.0.2.7:9")), serviceKeyFile()}};
  int n = 0;
  // Each case has a single fault: the first two keep to the loopback address, and the third has
  // the good key file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto options = serviceOptions(c.url, QStringLiteral("bad-%1").arg(++n));
    options.serviceKeyFile = c.keyFile;
    localservice::LocalService service(options);
    QString problem;
    EXPECT_EQ(service.start(&problem), localservice::LocalService::StartResult::Failed);
    EXPECT_FALSE(problem.isEmpty());
  }
}

TEST(TeamServiceSettings, TheStoreSettingsFileFillsTheOptionsAndRefusesBadOnes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Replaces the same file each time; truncating keeps the end of a longer earlier text from
  // surviving. The file closes as the lambda returns, so the text is on disk before the settings
  // are read.
  const auto settings = [&](const QByteArray& text) {
    QFile file(dir.filePath(QStringLiteral("store.json")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    return file.fileName();
  };
  localservice::LocalService::Options options;
  QString problem;
  // A settings file that does not exist is no error: the options stay as they were.
  EXPECT_TRUE(localservice::LocalService::readStoreSettings(dir.filePath(QStringLiteral("none.json")), options, &problem));
  EXPECT_TRUE(options.storeUrl.isEmpty());
  ASSERT_TRUE(localservice::LocalService::readStoreSettings(
      settings(R"({"storeUrl": "wss://store.example.org:8443", "serviceKeyFile": "/etc/nivora/service.key"})"), options,
      &problem))
      << problem.toStdString();
  EXPECT_EQ(options.storeUrl, QUrl(QStringLiteral("wss://store.example.org:8443")));
  EXPECT_EQ(options.serviceKeyFile, QStringLiteral("/etc/nivora/service.key"));
  // In turn: valid JSON that is no object, an unencrypted address of another computer, a number
  // where a path belongs, and JSON that breaks off.
  for (const QByteArray& bad : {QByteArray("[1]"), QByteArray(R"({"storeUrl": "ws://store.example.org"})"),
                               QByteArray(R"({"serviceKeyFile": 7})"), QByteArray("{")}) {
    SCOPED_TRACE(bad.toStdString());
    // Emptied each round, so the message checked below comes from this case and not the one
    // before.
    problem.clear();
    EXPECT_FALSE(localservice::LocalService::readStoreSettings(settings(bad), options, &problem));
    EXPECT_FALSE(problem.isEmpty());
  }
}

}  // namespace
