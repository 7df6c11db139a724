// The whole road without widgets: media imported into the pending list, converted, uploaded to the
// service program of a temporary data folder, recorded as the signed-in user and transcribed.
#include "ImportFixtures.h"
#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "cloud/FileRecordsController.h"
#include "cloud/FilesListController.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "cloud/SyncedTranscripts.h"
#include "intake/IntakeController.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "playback/QBWaveformManager.h"
#include "intake/QBFileProcessor.h"
#include "model/QBFilePending.h"
#include "platform/auth/IdToken.h"
#include "platform/auth/LocalAuthClient.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/SqliteStore.h"
#include "platform/service/ServiceLauncher.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace intakefixtures;
using clouddb::Value;
using testsupport::waitUntil;

namespace {

// The auth client, the store's token verifier and the launched service all get this one project
// name, so that a token issued here is checked against the same project everywhere.
const QString kProject = QStringLiteral("nivora-intake-test");
// Recognition in the sanitizer build of the service, on a loaded machine, gets this long.
constexpr int kJobLimitMs = 300000;

// Builds the client side of the application by hand, without its windows, around one AppState and
// one data folder. Several collaborators are handed over as raw pointers (defaults, waveforms,
// thumbnails, launcher), so the fixture owns them and must keep them alive while they are in use.
// Members are destroyed in reverse order of declaration, so the intake and the processor go before
// the `ad` they are built on.
class SubmissionEndToEnd : public MediaFiles {
 protected:
  // Order matters here: sign-in gives the uid and the token, the database needs the token, the
  // references in `ad` need the database, and the controllers are built on those references.
  void SetUp() override {
    // Accounts, database and service share this folder; the test later looks for the stored audio
    // under its service/bucket.
    data = dir.filePath("data");
    ASSERT_TRUE(QDir().mkpath(data));
    auth = std::make_unique<auth::LocalAuthClient>(auth::LocalAuthClient::Options{
        QDir(data).filePath("Auth"), QDir(data).filePath("Outbox"), kProject, {}});
    ASSERT_TRUE(auth->start());
    // Tells three cases apart: no value means no answer yet, an empty string an answer without a
    // user, anything else the uid. Creation only has to be answered; sign-in must also give a
    // user.
    std::optional<QString> uid;
    const auto answered = [&](const auth::AuthUserPtr& user, const auth::AuthError&) { uid = user ? user->uid() : QString(); };
    auth->createUser("editor@example.org", "a long enough password 1", answered);
    ASSERT_TRUE(waitUntil([&] { return uid.has_value(); }));
    // Without the reset, the wait after signIn could be met by the uid left over from createUser.
    uid.reset();
    auth->signIn("editor@example.org", "a long enough password 1", answered);
    ASSERT_TRUE(waitUntil([&] { return uid.has_value() && !uid->isEmpty(); }));
    owner = *uid;

    clouddb::SqliteStoreOptions options;
    // The verifier takes the public half of the key pair in the local account store, so the tokens
    // of `auth` can be checked without asking the auth client.
    options.idTokenVerifier = auth::makeIdTokenVerifier(auth->accountStore().signingKeys().publicKey, kProject);
    store = std::make_shared<clouddb::SqliteStore>(QDir(data).filePath("database.sqlite"), options);
    user = std::make_unique<clouddb::Database>(store, QStringLiteral("application"));
    user->setIdToken(auth->idToken());
    ad.setFbRef(user->rootReference());
    ad.setCurrentUser(std::make_shared<auth::AuthUser>(owner, "editor@example.org", QStringList{}));
    ad.setAppVersionString("1.0.0");

    defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.ini"));
    defaults->registerDefaults({{DefaultsKeys::QBRemoveProfanities, false},
                                {DefaultsKeys::QBDefaultDiarization, qint64(0)},
                                {DefaultsKeys::QBDefaultLanguage, QStringLiteral("en-US")}});
    intake.setDefaults(defaults.get());
    // A pool of its own rather than the global one, so TearDown can wait for exactly the waveform
    // work of this test.
    waveformPool.setMaxThreadCount(2);
    waveforms = std::make_unique<QBWaveformManager>(ad, &waveformPool, defaults.get());
    ad.setWaveformManager(waveforms.get());

    // The files list of the signed-in user, as the application keeps it.
    ad.setFilesMetadataRef(ad.fbRef().child("files"));
    ad.setUsersMetadataRef(ad.fbRef().child("users"));
    ad.setTranscriptsMetadataRef(ad.fbRef().child("transcripts"));
    ad.setStatusMetadataRef(ad.fbRef().child("status"));
    ad.setCurrentMode(QBViewingModeFiles);
    ad.setVideoThumbnailManager(&thumbnails);
    localData = std::make_unique<LocalFileData>(*defaults);
    helpers = std::make_unique<MediaFileHelpers>(&ad);
    records = std::make_unique<FileRecordsController>(ad, *localData, thumbnails, *helpers);
    synced = std::make_unique<SyncedTranscripts>(ad);
    // The records controller is built before the cache and gets it as a raw pointer, which is why
    // TearDown drops `records` before `synced`.
    records->setSyncedTranscriptCache(synced.get());
    list = std::make_unique<FilesListController>(ad, *defaults, *records, *localData, thumbnails, *synced);
    list->setDatabase(user.get());
    // The spy exists before loadFiles is called, so a signal sent during the call itself is
    // counted too.
    QSignalSpy loaded(list.get(), &FilesListController::filesLoaded);
    list->loadFiles(owner);
    ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
    processor.setLocalFileData(localData.get());

    launcher = std::make_unique<service::ServiceLauncher>(
        service::ServiceLauncher::Options{data, QStringLiteral(NIVORA_SERVICE_PROGRAM), kProject});
    processor.setTranscriptionService(launcher.get(), {});
    // The processor asks for a token when it needs one instead of keeping one from sign-in. Only
    // the token bytes are passed on; the error is dropped here.
    processor.setIdTokenSource([this](QBFileProcessor::TokenDone done) {
      auth->getIdToken([done](const QByteArray& token, const auth::AuthError&) { done(token); });
    });
    // Collected rather than shown, so that a failed wait in the test can print what the user would
    // have been told.
    QObject::connect(&processor, &QBFileProcessor::alertRequested,
                     [this](int, const QString& m, const QString& i) { alerts << m + " / " + i; });
  }
  // Takes things down from the users to the used: the list before the records and the cache it
  // refers to, the database before the fixture's hold on its store. Timecode readers are waited
  // for first, while everything they may touch still exists.
  void TearDown() override {
    EXPECT_TRUE(waitUntil([&] { return ad.timecodeReaders().empty(); }));
    launcher.reset();
    // Cancelling comes first so that waitForDone need not sit through work nobody wants; cache
    // writes are waited for last, once no worker in the pool can start another.
    waveforms->cancelAllWaveformGeneration();
    waveformPool.waitForDone();
    waveforms->waitForCacheWrites();
    // `waveforms` itself lives until the members are destroyed, so `ad` must let go of the pointer
    // before that.
    ad.setWaveformManager(nullptr);
    list.reset();
    records.reset();
    synced.reset();
    ad.setVideoThumbnailManager(nullptr);
    user.reset();
    store.reset();
  }

  // Turns the asynchronous read into a blocking one. A path with nothing stored gives a null
  // Value, which still counts as an answer; a timeout records a failure and also returns null, so
  // the caller carries on.
  Value read(const QString& path) {
    std::optional<Value> value;
    user->reference(path).readOnce([&](const clouddb::Snapshot& s) { value = s.exists() ? s.value() : Value(); });
    EXPECT_TRUE(waitUntil([&] { return value.has_value(); }));
    return value.value_or(Value());
  }
  // Keeps the history of a file's status, dropping immediate repeats: 10, 10, 30 is kept as 10,
  // 30. A missing record is ignored, so watching may begin before the file is created.
  void watchStatus(const QString& uuid) {
    user->reference("files/" + uuid + "/status").observeEvent(clouddb::EventType::Value, [this, uuid](const clouddb::Snapshot& s) {
      std::vector<qint64>& seen = statuses[uuid];
      if (s.exists() && (seen.empty() || seen.back() != s.intValue())) seen.push_back(s.intValue());
    });
  }
  // Returns seconds and checks the format on the way. ffprobe writes sample_rate and duration as
  // JSON strings but channels as a number, hence the different conversions.
  double probedDuration(const QString& path) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels:format=duration", "-of",
                        "json", path});
    EXPECT_TRUE(p.waitForFinished(60000));
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const QJsonObject stream = root.value("streams").toArray().at(0).toObject();
    EXPECT_EQ(stream.value("codec_name").toString(), "aac");
    EXPECT_EQ(stream.value("sample_rate").toString(), "32000");
    EXPECT_EQ(stream.value("channels").toInt(), 1);
    return root.value("format").toObject().value("duration").toString().toDouble();
  }

  QString data;
  std::unique_ptr<auth::LocalAuthClient> auth;
  QString owner;
  std::shared_ptr<clouddb::SqliteStore> store;
  std::unique_ptr<clouddb::Database> user;
  std::unique_ptr<UserDefaults> defaults;
  AppState ad;
  QThreadPool waveformPool;
  std::unique_ptr<QBWaveformManager> waveforms;
  QBVideoThumbnailManager thumbnails;
  std::unique_ptr<LocalFileData> localData;
  std::unique_ptr<MediaFileHelpers> helpers;
  std::unique_ptr<FileRecordsController> records;
  std::unique_ptr<SyncedTranscripts> synced;
  std::unique_ptr<FilesListController> list;
  IntakeController intake{ad};
  std::unique_ptr<service::ServiceLauncher> launcher;
  QBFileProcessor processor{ad};
  std::map<QString, std::vector<qint64>> statuses;
  QStringList alerts;
};

}  // namespace

// The indices of `files` follow the order of the URLs: 0 is the WAV, 1 the MP4, 2 the French file.
// The first two must reach status 30, the last must stay at 10.
TEST_F(SubmissionEndToEnd, ImportedFilesComeBackTranscribedAndAFrenchOneWaits) {
  const QString wav = speechWav();
  // Stereo 48 kHz AAC under a test pattern.
  const QString mp4 = speechMp4("speech.mp4", {"-ac", "2", "-ar", "48000"});
  // The same bytes as the WAV; only the language set further down makes it the French one.
  const QString french = dir.filePath("french.wav");
  ASSERT_TRUE(QFile::copy(wav, french));
  // A skip or fatal failure inside a fixture helper returns from that helper only, so the test has
  // to stop itself.
  if (IsSkipped() || HasFatalFailure()) return;

  intake.addFilesData(intake.createFileDataFromURLs({url(wav), url(mp4), url(french)}), -1);
  ASSERT_TRUE(waitUntil([&] { return intake.batchesInProgress() == 0; }));
  ASSERT_EQ(ad.filesPending().size(), 3u);
  // A copy, because processing empties the pending list while the uuids, names and durations are
  // needed to the end.
  const std::vector<QBFilePendingPtr> files = ad.filesPending();
  files[2]->setLanguage("fr-FR");
  // The import generates the waveforms the pending list shows; the submission follows them.
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& f : files)
      for (const auto& mediaFile : f->mediaFiles())
        for (const auto& track : mediaFile->audioTracks())
          if (track->isGeneratingWaveform()) return false;
    return true;
  }, kJobLimitMs));
  for (const auto& f : files)
    for (const auto& channel : f->mediaFiles().first()->audioTracks().first()->audioChannels())
      EXPECT_GT(channel->waveformMax(), -50) << f->name().toStdString();
  // Watching starts before the submission; otherwise the first status, 10, could be missed and the
  // check of front() below would fail.
  for (const auto& f : files) watchStatus(f->uuid());

  ad.setFilesToProcess(ad.filesPending());
  processor.startProcessing();
  // This covers conversion and upload only. Transcription goes on in the service afterwards and is
  // followed through the status values.
  ASSERT_TRUE(waitUntil([&] { return !processor.isProcessing(); }, kJobLimitMs)) << alerts.join("\n").toStdString();
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join("\n").toStdString();
  EXPECT_TRUE(ad.filesPending().empty());
  EXPECT_TRUE(QDir(processor.outputFolder()).entryList(QDir::Files).isEmpty());

  const auto reaches = [&](const QString& uuid, qint64 status) {
    return waitUntil([&] { return !statuses[uuid].empty() && statuses[uuid].back() == status; }, kJobLimitMs);
  };
  for (int i = 0; i < 2; ++i) {
    const QString uuid = files[size_t(i)]->uuid();
    SCOPED_TRACE(files[size_t(i)]->name().toStdString());
    ASSERT_TRUE(reaches(uuid, 30)) << read("files/" + uuid).debugText().toStdString();
    EXPECT_EQ(statuses[uuid].front(), 10);
    // Sorted means that the status never stepped back on its way to 30.
    EXPECT_TRUE(std::is_sorted(statuses[uuid].begin(), statuses[uuid].end()));
    EXPECT_TRUE(read("users/" + owner + "/files/" + uuid).toBool());
    EXPECT_GT(read("files/" + uuid + "/completed").toInt(), 0);
    // The stored object is what the service transcribed.
    const double duration = probedDuration(QDir(data).filePath("service/bucket/" + uuid + ".m4a"));
    // One AAC frame of slack: 1024 samples at 32 samples per millisecond are 32 ms. The probed
    // seconds are multiplied by 1000 to match the file's milliseconds.
    EXPECT_NEAR(duration * 1000, double(files[size_t(i)]->duration()), 1024.0 / 32);
    std::vector<qint64> starts;
    // Words are stored under keys, whose order need not be that of time, so the starts are sorted
    // before the first and last are compared with the file's bounds.
    for (const auto& [key, word] : read("transcripts/" + uuid + "/words").toObject()) starts.push_back(word.child("start").toInt());
    ASSERT_GE(starts.size(), 3u);
    std::sort(starts.begin(), starts.end());
    EXPECT_GE(starts.front(), 0);
    EXPECT_LE(starts.back(), files[size_t(i)]->duration());
    EXPECT_EQ(read("transcripts/" + uuid + "/speakers").toObject().size(), 1u);
  }
  // The French file waits at 10 with the service's word for it, still in the user's list.
  const QString frenchUuid = files[2]->uuid();
  // The status of this file does not move from 10, so it cannot show that the service has
  // answered; the message can.
  ASSERT_TRUE(waitUntil([&] { return !read("files/" + frenchUuid + "/service_message").toString().isEmpty(); }, kJobLimitMs));
  EXPECT_EQ(read("files/" + frenchUuid + "/status").toInt(), 10);
  EXPECT_EQ(read("files/" + frenchUuid + "/service_status").toString(), "unsupported_language");

  // All three are listed; the transcribed ones completed, the French one with its message; none
  // is awaited any more.
  const auto listed = [&](const QString& uuid) -> QBFilePtr {
    for (const auto& f : ad.files())
      if (f->uuid() == uuid) return f;
    // Null stands for not listed yet, and the wait below simply tries again.
    return nullptr;
  };
  // The list is a separate view of the database, so it gets its own wait even though the stored
  // values were already seen above.
  ASSERT_TRUE(waitUntil([&] {
    for (int i = 0; i < 2; ++i) {
      const QBFilePtr f = listed(files[size_t(i)]->uuid());
      if (!f || f->status() != 30 || f->completed() <= 0) return false;
    }
    const QBFilePtr f = listed(frenchUuid);
    return f && f->status() == 10 && !f->serviceMessage().isEmpty();
  }, kJobLimitMs));
  EXPECT_TRUE(ad.filesAwaitingCreation().isEmpty());
  // Each new file's channels and media locations were kept on this computer.
  for (const auto& f : files) EXPECT_FALSE(localData->entryForFileUUID(f->uuid()).isEmpty());
}
