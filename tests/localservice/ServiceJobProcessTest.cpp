// Whole transcription jobs through the service program: an account's real ID token, the upload
// over HTTP, the job in the data folder's store and recognition of spoken audio, and a service
// killed in the middle of a job.
#include "ServiceChild.h"

#include "platform/auth/IdToken.h"
#include "platform/auth/LocalAuthClient.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/SqliteStore.h"
#include "platform/service/NetworkServiceTransport.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <httplib.h>

#include <optional>

using clouddb::Database;
using clouddb::Snapshot;
using clouddb::Value;
using testsupport::waitUntil;

namespace {

const QString kProject = QStringLiteral("nivora-job-test");
const QString kKey = QStringLiteral("C0FFEE00C0FFEE00C0FFEE00C0FFEE00");
// Recognition of the longer audio runs for seconds; a loaded machine gets this long.
constexpr int kJobLimitMs = 300000;

// A sentence spoken by espeak-ng, `times` times over, as AAC in MPEG-4 (what the application
// uploads); its duration in milliseconds in `*durationMs`.
QByteArray spokenM4a(const QTemporaryDir& dir, int times, qint64* durationMs) {
  const QString wav = dir.filePath(QStringLiteral("speech.wav"));
  const QString m4a = dir.filePath(QStringLiteral("speech.m4a"));
  QProcess speak;
  speak.start(QStringLiteral("espeak-ng"),
              {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"), wav,
               QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank.")});
  EXPECT_TRUE(speak.waitForFinished(60000) && speak.exitCode() == 0) << "espeak-ng (scripts/setup installs it)";
  QProcess convert;
  convert.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-stream_loop"),
                 QString::number(times - 1), QStringLiteral("-i"), wav, QStringLiteral("-ac"), QStringLiteral("1"),
                 QStringLiteral("-c:a"), QStringLiteral("aac"), m4a});
  EXPECT_TRUE(convert.waitForFinished(120000) && convert.exitCode() == 0);
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                          QStringLiteral("format=duration"), QStringLiteral("-of"),
                                          QStringLiteral("default=nw=1:nk=1"), m4a});
  EXPECT_TRUE(probe.waitForFinished(60000) && probe.exitCode() == 0);
  *durationMs = qint64(probe.readAllStandardOutput().trimmed().toDouble() * 1000);
  QFile file(m4a);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

class ServiceJob : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // An account of this data folder, signed in: its ID token is what the application sends.
    auth = std::make_unique<auth::LocalAuthClient>(auth::LocalAuthClient::Options{
        dir.filePath(QStringLiteral("Auth")), dir.filePath(QStringLiteral("Outbox")), kProject, {}});
    ASSERT_TRUE(auth->start());
    const QString email = QStringLiteral("editor@example.org");
    const QString password = QStringLiteral("a long enough password 1");
    std::optional<QString> uid;
    const auto answered = [&](const auth::AuthUserPtr& user, const auth::AuthError&) { uid = user ? user->uid() : QString(); };
    auth->createUser(email, password, answered);
    ASSERT_TRUE(waitUntil([&] { return uid.has_value(); }));
    uid.reset();
    auth->signIn(email, password, answered);
    ASSERT_TRUE(waitUntil([&] { return uid.has_value(); }));
    ASSERT_FALSE(uid->isEmpty());
    owner = *uid;
    token = auth->idToken();
    ASSERT_FALSE(token.isEmpty());

    // The application's own client on the folder's store, acting for the user by that token.
    clouddb::SqliteStoreOptions options;
    options.idTokenVerifier = auth::makeIdTokenVerifier(auth->accountStore().signingKeys().publicKey, kProject);
    store = std::make_shared<clouddb::SqliteStore>(dir.filePath(QStringLiteral("database.sqlite")), options);
    user = std::make_unique<Database>(store, QStringLiteral("application"));
    user->setIdToken(token);
  }
  void TearDown() override {
    user.reset();
    store.reset();
  }

  std::unique_ptr<ServiceChild> startService() {
    auto service = std::make_unique<ServiceChild>(dir.path(), QStringList{QStringLiteral("--project-id"), kProject});
    port = service->waitForPort();
    EXPECT_GT(port, 0) << service->output.toStdString();
    return service;
  }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

  // The two upload steps as the application takes them: the signed address from the API (through
  // the application's transport, with the token), then the PUT, whose Etag must be the body's MD5.
  void upload(const QByteArray& body) {
    service::NetworkServiceTransport api({QUrl(base() + QStringLiteral("/api"))});
    service::ServiceRequest request;
    request.path = QStringLiteral("make-upload-request");
    request.query = {{QStringLiteral("file_name"), kKey + QStringLiteral(".m4a")}};
    request.headers = {{"Authorization", "Bearer " + token}};
    std::optional<service::ServiceResponse> answer;
    api.send(request, [&](const service::ServiceResponse& response) { answer = response; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    ASSERT_EQ(answer->status, 200) << answer->error.toStdString();
    const QUrl signedAddress(QJsonDocument::fromJson(answer->body).object().value(QStringLiteral("signed_request")).toString());
    ASSERT_EQ(signedAddress.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString(), base());

    httplib::Client bucket("127.0.0.1", port);
    const httplib::Result put = bucket.Put(signedAddress.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString(),
                                           body.constData(), size_t(body.size()), "audio/mp4");
    ASSERT_TRUE(put);
    ASSERT_EQ(put->status, 200);
    const QByteArray md5 = QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex();
    EXPECT_EQ(put->get_header_value("Etag"), '"' + md5.toStdString() + '"');
  }

  // The record and then its marker, as the application writes them after a verified upload.
  void submit() {
    const QString file = QStringLiteral("files/") + kKey + u'/';
    std::optional<bool> recorded;
    user->rootReference().updateChildValues(
        {{file + QStringLiteral("status"), 10},
         {file + QStringLiteral("owner"), owner},
         {file + QStringLiteral("name"), QStringLiteral("Fox")},
         {file + QStringLiteral("url"), base() + QStringLiteral("/bucket/") + kKey + QStringLiteral(".m4a")},
         {file + QStringLiteral("language"), QStringLiteral("en-US")},
         {file + QStringLiteral("duration"), durationMs},
         {file + QStringLiteral("diarisation"), false},
         {file + QStringLiteral("remove_profanities"), false},
         {file + QStringLiteral("created"), Value::serverTimestamp()}},
        [&](const clouddb::Error& error, const clouddb::Reference&) { recorded = !error; });
    ASSERT_TRUE(waitUntil([&] { return recorded.has_value(); }));
    ASSERT_TRUE(*recorded);
    user->reference(QStringLiteral("files_new/") + kKey).setValue(true);
  }

  // A service, and a job on `times` spoken sentences sent to it as the application sends one.
  void startJob(int times, std::unique_ptr<ServiceChild>* service) {
    const QByteArray audio = spokenM4a(dir, times, &durationMs);
    *service = startService();
    ASSERT_GT(port, 0);
    ASSERT_NO_FATAL_FAILURE(upload(audio));
    watchStatus();
    ASSERT_NO_FATAL_FAILURE(submit());
  }

  // Every status the user's client sees for the file, in order, without repeats.
  void watchStatus() {
    user->reference(QStringLiteral("files/") + kKey + QStringLiteral("/status"))
        .observeEvent(clouddb::EventType::Value, [this](const Snapshot& s) {
          if (s.exists() && (statuses.empty() || statuses.back() != s.intValue())) statuses.push_back(s.intValue());
        });
  }
  bool statusReaches(qint64 status, int limitMs = kJobLimitMs) {
    return waitUntil([&] { return !statuses.empty() && statuses.back() == status; }, limitMs);
  }

  // What the record says, for a failure's message.
  std::string trail() {
    std::string text = "statuses:";
    for (qint64 status : statuses) text += ' ' + std::to_string(status);
    const Value record = read(QStringLiteral("files/") + kKey);
    text += " service_status: " + record.child(QStringLiteral("service_status")).toString().toStdString();
    text += " service_message: " + record.child(QStringLiteral("service_message")).toString().toStdString();
    return text;
  }

  Value read(const QString& path) {
    std::optional<Value> value;
    user->reference(path).readOnce([&](const Snapshot& s) { value = s.exists() ? s.value() : Value(); });
    EXPECT_TRUE(waitUntil([&] { return value.has_value(); }));
    return value.value_or(Value());
  }

  // The words of the transcript: each inside the audio and after the one before.
  std::vector<std::pair<qint64, qint64>> wordTimes() {
    const Value words = read(QStringLiteral("transcripts/") + kKey + QStringLiteral("/words"));
    std::vector<std::pair<qint64, qint64>> times;
    for (const auto& [key, word] : words.toObject()) {
      EXPECT_FALSE(word.child(QStringLiteral("name")).toString().isEmpty());
      times.emplace_back(word.child(QStringLiteral("start")).toInt(), word.child(QStringLiteral("end")).toInt());
    }
    std::sort(times.begin(), times.end());
    for (const auto& [start, end] : times) {
      EXPECT_GE(start, 0);
      EXPECT_LT(start, end);
      EXPECT_LE(end, durationMs + 100);
    }
    return times;
  }

  QTemporaryDir dir;
  std::unique_ptr<auth::LocalAuthClient> auth;
  QString owner;
  QByteArray token;
  std::shared_ptr<clouddb::SqliteStore> store;
  std::unique_ptr<Database> user;
  int port = 0;
  qint64 durationMs = 0;
  std::vector<qint64> statuses;
};

}  // namespace

TEST_F(ServiceJob, AnUploadedFileComesBackTranscribed) {
  std::unique_ptr<ServiceChild> service;
  ASSERT_NO_FATAL_FAILURE(startJob(1, &service));
  ASSERT_GT(durationMs, 2000);

  ASSERT_TRUE(statusReaches(30)) << service->output.toStdString() << trail();
  // Only forward, through the service's statuses (a quick 20 may pass between two polls).
  EXPECT_EQ(statuses.front(), 10);
  EXPECT_TRUE(std::is_sorted(statuses.begin(), statuses.end()));
  for (qint64 status : statuses) EXPECT_TRUE(status == 10 || status == 20 || status == 30) << status;

  EXPECT_GE(wordTimes().size(), 6u);
  const QString file = QStringLiteral("files/") + kKey;
  EXPECT_GT(read(file + QStringLiteral("/completed")).toInt(), 0);
  EXPECT_TRUE(read(file + QStringLiteral("/empty_transcript")).isNull());
  EXPECT_TRUE(read(QStringLiteral("users/") + owner + QStringLiteral("/files/") + kKey).toBool());
  EXPECT_TRUE(read(QStringLiteral("files_new/") + kKey).isNull());
  EXPECT_EQ(read(QStringLiteral("transcripts/") + kKey + QStringLiteral("/speakers")).toObject().size(), 1u);
}

TEST_F(ServiceJob, AServiceKilledWhileTranscribingFinishesTheJobWhenStartedAgain) {
  // Long enough that status 20 lasts for seconds.
  constexpr int kRepeats = 5;
  {
    std::unique_ptr<ServiceChild> service;
    ASSERT_NO_FATAL_FAILURE(startJob(kRepeats, &service));
    ASSERT_GT(durationMs, 12000);
    ASSERT_TRUE(statusReaches(20)) << service->output.toStdString();
    service->kill();
    ASSERT_EQ(service->process.exitStatus(), QProcess::CrashExit);
  }
  // Nothing finished it: the record stays at 20 with its marker.
  EXPECT_EQ(read(QStringLiteral("files/") + kKey + QStringLiteral("/status")).toInt(), 20);
  EXPECT_TRUE(read(QStringLiteral("files_new/") + kKey).toBool());

  // The next start (on another port than the one the record names) takes over the dead one's lock
  // and takes the job up again from the start.
  const std::unique_ptr<ServiceChild> again = startService();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(statusReaches(30)) << again->output.toStdString() << trail();
  EXPECT_EQ(statuses, (std::vector<qint64>{10, 20, 30}));
  const std::vector<std::pair<qint64, qint64>> times = wordTimes();
  ASSERT_GE(times.size(), size_t(3 * kRepeats));
  // The whole audio, not what was left when the first service died.
  EXPECT_LT(times.front().first, durationMs / kRepeats);
  EXPECT_GT(times.back().second, durationMs - durationMs / kRepeats);
  EXPECT_TRUE(read(QStringLiteral("files_new/") + kKey).isNull());
}
