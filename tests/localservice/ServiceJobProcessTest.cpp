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

// A 16 KB WAV whose header says one sample a second: 4.4 hours of "audio" in a small file.
QByteArray oneHertzWav() {
  constexpr quint32 kDataBytes = 16000;
  QByteArray wav;
  const auto add32 = [&wav](quint32 v) {
    for (int i = 0; i < 4; ++i) wav.append(char((v >> (8 * i)) & 0xff));
  };
  const auto add16 = [&wav](quint16 v) {
    wav.append(char(v & 0xff));
    wav.append(char(v >> 8));
  };
  wav.append("RIFF");
  add32(36 + kDataBytes);
  wav.append("WAVEfmt ");
  add32(16);
  add16(1);  // PCM
  add16(1);  // mono
  add32(1);  // samples a second
  add32(1);  // bytes a second
  add16(1);  // bytes a frame
  add16(8);  // bits a sample
  wav.append("data");
  add32(kDataBytes);
  wav.append(QByteArray(kDataBytes, char(0x80)));
  return wav;
}

// `m4a` with the duration of its movie header (version 0) set to `seconds`; the audio is unchanged.
QByteArray withStatedDuration(QByteArray m4a, quint32 seconds) {
  const qsizetype box = m4a.indexOf("mvhd");
  if (box < 0 || m4a.size() < box + 24 || m4a[box + 4] != 0) return {};
  const auto read32 = [&m4a](qsizetype at) {
    return quint32(quint8(m4a[at])) << 24 | quint32(quint8(m4a[at + 1])) << 16 | quint32(quint8(m4a[at + 2])) << 8 |
           quint32(quint8(m4a[at + 3]));
  };
  const quint32 timescale = read32(box + 16);
  const quint32 duration = timescale * seconds;
  for (int i = 0; i < 4; ++i) m4a[box + 20 + i] = char((duration >> (8 * (3 - i))) & 0xff);
  return m4a;
}

// The most memory the process `pid` has held at once, in MiB (VmHWM).
qint64 peakMemoryMiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLongLong() / 1024;
  }
  return -1;
}

class ServiceJob : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // An account of this data folder, signed in: its ID token is what the application sends.
    auth = std::make_unique<auth::LocalAuthClient>(auth::LocalAuthClient::Options{
        dir.filePath(QStringLiteral("Auth")), dir.filePath(QStringLiteral("Outbox")), kProject, {}});
    ASSERT_TRUE(auth->start());
    owner = signUp(QStringLiteral("editor@example.org"), QStringLiteral("a long enough password 1"));
    ASSERT_FALSE(owner.isEmpty());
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

  // A new account of the data folder, signed in (the auth client's ID token is now its); its uid,
  // empty when it could not be made.
  QString signUp(const QString& email, const QString& password) {
    std::optional<QString> uid;
    const auto answered = [&](const auth::AuthUserPtr& u, const auth::AuthError&) { uid = u ? u->uid() : QString(); };
    auth->createUser(email, password, answered);
    if (!waitUntil([&] { return uid.has_value(); })) return {};
    uid.reset();
    auth->signIn(email, password, answered);
    if (!waitUntil([&] { return uid.has_value(); })) return {};
    return *uid;
  }

  // A second account's ID token.
  QByteArray anotherAccount() {
    const QString uid = signUp(QStringLiteral("another@example.org"), QStringLiteral("another long password 2"));
    EXPECT_FALSE(uid.isEmpty());
    EXPECT_NE(uid, owner);
    return auth->idToken();
  }

  // The upload-address request as the application sends it (through its transport, with a token).
  service::ServiceResponse requestAddress(const QString& key, const QByteArray& idToken) {
    service::NetworkServiceTransport api({QUrl(base() + QStringLiteral("/api"))});
    service::ServiceRequest request;
    request.path = QStringLiteral("make-upload-request");
    request.query = {{QStringLiteral("file_name"), key + QStringLiteral(".m4a")}};
    request.headers = {{"Authorization", "Bearer " + idToken}};
    std::optional<service::ServiceResponse> answer;
    api.send(request, [&](const service::ServiceResponse& response) { answer = response; });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
    return answer.value_or(service::ServiceResponse{});
  }

  // The PUT of `body` to a signed address; its status, and its Etag in `*entityTag`.
  int put(const QUrl& address, const QByteArray& body, std::string* entityTag = nullptr) {
    httplib::Client bucket("127.0.0.1", port);
    const httplib::Result result = bucket.Put(address.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString(),
                                              body.constData(), size_t(body.size()), "audio/mp4");
    if (!result) return 0;
    if (entityTag) *entityTag = result->get_header_value("Etag");
    return result->status;
  }

  // The two upload steps as the application takes them: the signed address from the API, then
  // the PUT, whose Etag must be the body's MD5. The address, for a replay; an empty one when a
  // step failed.
  QUrl upload(const QByteArray& body, const QString& key = kKey, QByteArray idToken = {}) {
    if (idToken.isEmpty()) idToken = token;
    const service::ServiceResponse answer = requestAddress(key, idToken);
    EXPECT_EQ(answer.status, 200) << answer.error.toStdString() << answer.body.toStdString();
    const QUrl signedAddress(QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("signed_request")).toString());
    EXPECT_EQ(signedAddress.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString(), base());
    std::string entityTag;
    const int status = put(signedAddress, body, &entityTag);
    EXPECT_EQ(status, 200);
    const std::string md5 = '"' + QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex().toStdString() + '"';
    EXPECT_EQ(entityTag, md5);
    return answer.status == 200 && status == 200 && entityTag == md5 ? signedAddress : QUrl();
  }

  // The record and then its marker, as the application writes them after a verified upload.
  void submit(const QString& key = kKey) {
    const QString file = QStringLiteral("files/") + key + u'/';
    std::optional<bool> recorded;
    user->rootReference().updateChildValues(
        {{file + QStringLiteral("status"), 10},
         {file + QStringLiteral("owner"), owner},
         {file + QStringLiteral("name"), QStringLiteral("Fox")},
         {file + QStringLiteral("url"), base() + QStringLiteral("/bucket/") + key + QStringLiteral(".m4a")},
         {file + QStringLiteral("language"), QStringLiteral("en-US")},
         {file + QStringLiteral("duration"), durationMs},
         {file + QStringLiteral("diarisation"), false},
         {file + QStringLiteral("remove_profanities"), false},
         {file + QStringLiteral("created"), Value::serverTimestamp()}},
        [&](const clouddb::Error& error, const clouddb::Reference&) { recorded = !error; });
    ASSERT_TRUE(waitUntil([&] { return recorded.has_value(); }));
    ASSERT_TRUE(*recorded);
    user->reference(QStringLiteral("files_new/") + key).setValue(true);
  }

  // Waits for the job of `key` to end: its service message when it failed, empty when it was
  // transcribed (or did not end in time).
  QString jobOutcome(const QString& key) {
    const QString file = QStringLiteral("files/") + key;
    QString message;
    qint64 status = 0;
    const clouddb::Reference record = user->reference(file);
    const clouddb::ObserverHandle handle = record.observeEvent(clouddb::EventType::Value, [&](const Snapshot& s) {
      message = s.childSnapshot(QStringLiteral("service_message")).value().toString();
      status = s.childSnapshot(QStringLiteral("status")).intValue();
    });
    EXPECT_TRUE(waitUntil([&] { return !message.isEmpty() || status == 30; }, kJobLimitMs));
    record.removeObserver(handle);
    return message;
  }

  // A service, and a job on `times` spoken sentences sent to it as the application sends one.
  void startJob(int times, std::unique_ptr<ServiceChild>* service) {
    const QByteArray audio = spokenM4a(dir, times, &durationMs);
    *service = startService();
    ASSERT_GT(port, 0);
    ASSERT_FALSE(upload(audio).isEmpty());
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

// An upload stays its account's: another account gets no address for it, before or after the
// record is written, and once transcribed even the owner's address cannot replace it.
TEST_F(ServiceJob, AnUploadStaysWithItsAccountAndATranscribedOneStaysAsItWas) {
  const QByteArray audio = spokenM4a(dir, 1, &durationMs);
  const std::unique_ptr<ServiceChild> service = startService();
  ASSERT_GT(port, 0);
  const QUrl address = upload(audio);
  ASSERT_FALSE(address.isEmpty());

  const QByteArray otherToken = anotherAccount();
  const auto refusal = [](const service::ServiceResponse& response) {
    return QJsonDocument::fromJson(response.body).object().value(QStringLiteral("error")).toString();
  };
  service::ServiceResponse answer = requestAddress(kKey, otherToken);
  EXPECT_EQ(answer.status, 403) << "before the record is written";
  EXPECT_EQ(refusal(answer), QStringLiteral("This file belongs to another account."));

  watchStatus();
  ASSERT_NO_FATAL_FAILURE(submit());
  ASSERT_TRUE(statusReaches(30)) << service->output.toStdString() << trail();
  answer = requestAddress(kKey, otherToken);
  EXPECT_EQ(answer.status, 403) << "after the record is written";
  EXPECT_EQ(refusal(answer), QStringLiteral("This file belongs to another account."));
  answer = requestAddress(kKey, token);
  EXPECT_EQ(answer.status, 403) << "the owner, once transcribed";
  EXPECT_FALSE(refusal(answer).isEmpty());

  // The owner's address used again, within its time.
  EXPECT_EQ(put(address, QByteArray("other audio")), 403);
  QFile object(dir.filePath(QStringLiteral("service/bucket/")) + kKey + QStringLiteral(".m4a"));
  ASSERT_TRUE(object.open(QIODevice::ReadOnly));
  EXPECT_EQ(object.readAll(), audio);
}

// An upload that is a concatenation list or a playlist naming another account's object is not
// read: its job fails and nothing of the other audio lands in its transcript.
TEST_F(ServiceJob, ListsAndPlaylistsNamingOtherAudioAreNotRead) {
  const QByteArray audio = spokenM4a(dir, 1, &durationMs);
  const std::unique_ptr<ServiceChild> service = startService();
  ASSERT_GT(port, 0);
  const QString victimKey = QStringLiteral("5EC2E75EC2E75EC2E75EC2E75EC2E700");
  const QByteArray victimToken = anotherAccount();
  ASSERT_FALSE(upload(audio, victimKey, victimToken).isEmpty());
  const QString victimObject = victimKey + QStringLiteral(".m4a");

  const struct {
    const char* what;
    QString key;
    QByteArray body;
  } cases[] = {
      {"a concatenation list", QStringLiteral("C0C0C0C0C0C0C0C0C0C0C0C0C0C0C001"),
       "ffconcat version 1.0\nfile '" + victimObject.toUtf8() + "'\n"},
      {"a playlist", QStringLiteral("C0C0C0C0C0C0C0C0C0C0C0C0C0C0C002"),
       "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:4,\n" + victimObject.toUtf8() + "\n#EXT-X-ENDLIST\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(upload(c.body, c.key).isEmpty());
    ASSERT_NO_FATAL_FAILURE(submit(c.key));
    EXPECT_EQ(jobOutcome(c.key), QStringLiteral("The uploaded audio could not be read.")) << service->output.toStdString();
    EXPECT_TRUE(read(QStringLiteral("transcripts/") + c.key).isNull()) << "no word of the other audio";
    EXPECT_EQ(read(QStringLiteral("files/") + c.key + QStringLiteral("/status")).toInt(), 10);
  }
}

// Audio longer than the service transcribes is refused on what its container states, before any
// recognition; and a small file whose header claims a rate of one sample a second costs the
// service no more memory than any other.
TEST_F(ServiceJob, OverlongAndImplausibleUploadsFailWithoutCostingTheService) {
  const QByteArray audio = spokenM4a(dir, 1, &durationMs);
  const QByteArray thirteenHours = withStatedDuration(audio, 13 * 3600);
  ASSERT_FALSE(thirteenHours.isEmpty());
  const std::unique_ptr<ServiceChild> service = startService();
  ASSERT_GT(port, 0);
  const struct {
    const char* what;
    QString key;
    QByteArray body;
    QString message;
  } cases[] = {
      {"a container stating 13 hours", QStringLiteral("10C0C0C0C0C0C0C0C0C0C0C0C0C0C001"), thirteenHours,
       QStringLiteral("The uploaded audio is longer than 12 hours, the longest this service transcribes.")},
      {"a WAV header claiming 1 Hz", QStringLiteral("10C0C0C0C0C0C0C0C0C0C0C0C0C0C002"), oneHertzWav(),
       QStringLiteral("The uploaded audio could not be read.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(upload(c.body, c.key).isEmpty());
    ASSERT_NO_FATAL_FAILURE(submit(c.key));
    EXPECT_EQ(jobOutcome(c.key), c.message) << service->output.toStdString();
    EXPECT_TRUE(read(QStringLiteral("transcripts/") + c.key).isNull());
  }
  const qint64 peak = peakMemoryMiB(service->process.processId());
  ASSERT_GT(peak, 0);
  EXPECT_LT(peak, 400) << "MiB at most, sanitizers included";
  RecordProperty("service_peak_mib", int(peak));
}
