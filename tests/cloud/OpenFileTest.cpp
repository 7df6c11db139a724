// Opening a file: the transcript load chain over the in-memory store with JSON fixtures, and the
// switch of the open file (observers, media locations, channel choices, timecode, the player).

#include "state/AppState.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/CloudController.h"
#include "cloud/DatabaseReference.h"
#include "cloud/FileLibraryInterfaces.h"
#include "cloud/FileRecordsController.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/OpenFileController.h"
#include "state/BeforeFileLeft.h"
#include "cloud/QBFilesTableModel.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "cloud/SecurityBookmark.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/auth/AuthClient.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "HoldingStore.h"
#include "timeline/QBTimelineManager.h"
#include "transcript/SpeakersController.h"
#include "transcript/TranscriptController.h"
#include "transcript/WordEditingController.h"
#include "platform/media/MediaFixtures.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using clouddb::Value;

// Failure to open the fixture is only recorded, because a fatal ASSERT cannot be used in a
// function that returns a value; the test then goes on with whatever an empty document converts
// to.
Value fixture(const QString& name) {
  QFile file(QStringLiteral(NIVORA_CLOUD_FIXTURE_DIR "/") + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return Value::fromVariant(QJsonDocument::fromJson(file.readAll()).toVariant());
}

// Sorted, so that a comparison checks which records are present and not their order. Use
// uuidsInOrder() where the order is part of the expectation.
QStringList uuids(const auto& records) {
  QStringList list;
  for (const auto& record : records) list.append(record->uuid());
  list.sort();
  return list;
}

QStringList uuidsInOrder(const auto& records) {
  QStringList list;
  for (const auto& record : records) list.append(record->uuid());
  return list;
}

// Builds the controllers around one AppState and an in-memory store, all driven by a virtual
// clock. A test seeds the store with put(), creates the controller with makeController(), opens a
// file through open() or openAndSetUp(), and then checks AppState and the store. Nothing
// asynchronous on the clock happens until a helper advances it.
class OpenFileTest : public ::testing::Test {
 protected:
  // The order follows the constructor arguments: the database comes before the references placed
  // in ad_, and the captions manager before the two controllers that take it by reference.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    store_ = std::make_shared<clouddb::MemoryStore>();
    db_ = std::make_unique<clouddb::Database>(store_, QStringLiteral("openfile"));
    db_->setPrincipal(clouddb::Principal::service());
    // The client connects when first used.
    const clouddb::Reference root = db_->rootReference();
    // Connecting is work on the virtual clock, so it has to be run here. A fatal failure in SetUp
    // makes gtest skip the test body.
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return db_->isConnected(); }));
    ad_.setTranscriptsMetadataRef(db_->reference("transcripts"));
    ad_.setFilesMetadataRef(db_->reference("files"));
    ad_.setSpeakerColorPalette({{"blue", {}}, {"green", {}}, {"orange", {}}});
    defaults_ = std::make_unique<UserDefaults>(dir_.path() + "/defaults.ini");
    captions_ = std::make_unique<QBCaptionsManager>(ad_, *defaults_);
    speakers_ = std::make_unique<SpeakersController>(ad_, undo_, *captions_);
    // Makes the colour draw repeatable: bound - 1 is the highest index of whatever range is asked
    // for. The tests rely on this when they expect s2 to get orange, the last palette entry, and
    // not green.
    speakers_->setRandomSource([](int bound) { return bound - 1; });
    captionEditing_ = std::make_unique<CaptionEditingController>(ad_, *captions_);
    transcript_ = std::make_unique<TranscriptController>(ad_);
    localData_ = std::make_unique<LocalFileData>(*defaults_);
    localData_->setAd(&ad_);
    cloud_ = std::make_unique<CloudController>(ad_);
    helpers_ = std::make_unique<MediaFileHelpers>(&ad_);
    records_ = std::make_unique<FileRecordsController>(ad_, *localData_, thumbnails_, *helpers_);
    timeline_ = std::make_unique<QBTimelineManager>();
  }

  // The open file controller was given raw pointers to the other members, so it has to go before
  // the playback controller and the database.
  void TearDown() override {
    open_.reset();
    playback_.reset();
    db_.reset();
  }

  // Playback and word editing only for the switch: the chain never touches the player.
  void makeController(bool withPlayback, bool keepTranscriptsSynced = true) {
    // Services carries plain pointers and owns nothing; the fixture's members must outlive open_.
    // Whatever stays unset here is a service the controller has to do without.
    OpenFileController::Services services;
    services.defaults = defaults_.get();
    services.localData = localData_.get();
    services.records = records_.get();
    // Without the cloud controller the transcript is not kept synced, so its reads reach the
    // store. A test that injects a read error with failNextRead() depends on that.
    if (keepTranscriptsSynced) services.cloud = cloud_.get();
    services.undoManager = &undo_;
    services.captionsManager = captions_.get();
    services.speakers = speakers_.get();
    services.captionEditing = captionEditing_.get();
    services.transcript = transcript_.get();
    services.timeline = timeline_.get();
    services.mediaHelpers = helpers_.get();
    services.beforeFileLeft = &beforeFileLeft_;
    if (withPlayback) {
      playback_ = std::make_unique<PlaybackController>(ad_, *defaults_);
      localData_->setPlayer(playback_.get());
      // Takes the playback controller by reference, so it can only be created after playback_ has
      // been assigned.
      wordEditing_ = std::make_unique<WordEditingController>(ad_, undo_, *playback_);
      services.playback = playback_.get();
      services.wordEditing = wordEditing_.get();
    }
    open_ = std::make_unique<OpenFileController>(ad_, services);
    // The three signals are counted rather than stored as flags, so that one test can open several
    // files and each wait can look for an increase since its own start.
    QObject::connect(open_.get(), &OpenFileController::loadFileAttemptTransitionRequested, [this] { ++transitions_; });
    QObject::connect(open_.get(), &OpenFileController::loadFailed,
                     [this](const QBFilePtr&, const QString& error) { failures_.append(error); });
    QObject::connect(open_.get(), &OpenFileController::playbackSetUp, [this] { ++setUps_; });
  }

  // Creates only the object and its reference; no record is written under files/. Each call gives
  // a new object, so calling it twice with one uuid is how the tests produce a reload rather than
  // a switch.
  QBFilePtr makeFile(const QString& uuid, qint64 fileType = QBFileTypeAudio) {
    auto file = std::make_shared<QBFile>();
    file->setUuid(uuid);
    file->setFileType(fileType);
    file->setFileMetadataRef(makeDatabaseReference(db_->reference("files/" + uuid)));
    return file;
  }

  // Opens the file and runs the clock until the chain has asked for the transition (or failed).
  void open(const QBFilePtr& file) {
    // Both counts are taken before loadFile(), so that a signal sent during the call itself is not
    // missed. The wait also ends on a failure, so a test that needs success has to check failures_
    // or transitions_ itself.
    const int before = transitions_;
    const qsizetype failed = failures_.size();
    open_->loadFile(file);
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return transitions_ > before || failures_.size() > failed; }));
  }

  void openAndSetUp(const QBFilePtr& file) {
    // Taken before open(), because the set-up may already be reported while open() is still
    // running the clock; a later snapshot would then wait for a second report that never comes.
    const int before = setUps_;
    open(file);
    // The media keys load on another thread: wait in real time, running what it posts back.
    ASSERT_TRUE(testsupport::waitUntil([&] {
      clock_.advance(0);
      return setUps_ > before;
    }));
  }

  // Runs the clock until the client has no unconfirmed write, then makes one more pass without
  // moving time for callbacks that are already due. Needed before the store is compared with an
  // expected value.
  void settle() {
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return db_->pendingWriteCount() == 0; }));
    clock_.advance(0);
  }

  // Reads the store itself and not the client's view of it, so a value seen here has really been
  // written.
  Value storeValue(const QString& path) const { return store_->valueAt(path.split('/')); }
  // Writes past the client, as a change from elsewhere would arrive. The observers see it only
  // once the clock runs; an empty Value() removes the node.
  void put(const QString& path, const Value& value) { store_->setValueAt(path.split('/'), value); }

  // Members are destroyed in reverse order, so the clock, declared first, outlives those below it
  // that may still have work queued on it.
  VirtualClock clock_;
  QTemporaryDir dir_;
  std::shared_ptr<clouddb::MemoryStore> store_;
  std::unique_ptr<clouddb::Database> db_;
  AppState ad_;
  UndoManager undo_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<QBCaptionsManager> captions_;
  std::unique_ptr<SpeakersController> speakers_;
  std::unique_ptr<CaptionEditingController> captionEditing_;
  std::unique_ptr<TranscriptController> transcript_;
  std::unique_ptr<LocalFileData> localData_;
  std::unique_ptr<CloudController> cloud_;
  std::unique_ptr<MediaFileHelpers> helpers_;
  QBVideoThumbnailManager thumbnails_;
  std::unique_ptr<FileRecordsController> records_;
  std::unique_ptr<QBTimelineManager> timeline_;
  std::unique_ptr<PlaybackController> playback_;
  std::unique_ptr<WordEditingController> wordEditing_;
  BeforeFileLeft beforeFileLeft_;
  // Declared last because it depends on nearly everything above; the signal lambdas connected to
  // it capture this and use the counters and the list below.
  std::unique_ptr<OpenFileController> open_;
  int transitions_ = 0;
  int setUps_ = 0;
  QStringList failures_;
};

// --- The chain ---

TEST_F(OpenFileTest, ChainFillsTheStateFromTheFixture) {
  put("transcripts/f1", fixture("transcript-chain.json"));
  makeController(false);
  testsupport::LogCapture log;
  const QBFilePtr file = makeFile("f1");
  open(file);
  // The transition can be requested while write-backs and deletions are still on their way, so
  // they have to land before the store is examined.
  settle();

  ASSERT_TRUE(failures_.isEmpty());
  EXPECT_EQ(transitions_, 1);
  EXPECT_TRUE(file->hasTranscript());
  EXPECT_TRUE(file->hasLoadedTranscript());
  EXPECT_TRUE(file->hasLoadedShotChanges());
  EXPECT_TRUE(ad_.hasPreloadedRowsToLastMediaTime());

  // Words: "" and missing names skipped (the "" one is the last read), ties in key order.
  ASSERT_TRUE(ad_.words());
  EXPECT_EQ(uuidsInOrder(*ad_.words()), (QStringList{"w4", "w1", "w2", "w6"}));
  EXPECT_EQ(uuids(*ad_.wordsDeleted()), QStringList{"w3"});
  // The count has to reach zero even though entries were skipped. If a skipped word were not
  // counted off, a transcript whose last word is unusable would seem to be loading forever.
  EXPECT_EQ(ad_.wordsStillToLoad(), 0);

  // Speakers: the Lyrics speaker's stored colour and name ignored; s2 gets a free colour and the
  // default name, both written back.
  ASSERT_TRUE(ad_.speakers());
  EXPECT_EQ(uuids(*ad_.speakers()), (QStringList{"lyrics", "s1", "s2"}));
  EXPECT_EQ(uuids(*ad_.speakersDeleted()), QStringList{"s3"});
  QHash<QString, QBSpeakerPtr> speakers;
  for (const auto& s : *ad_.speakers()) speakers.insert(s->uuid(), s);
  EXPECT_EQ(speakers["lyrics"]->color(), "lyrics");
  EXPECT_EQ(speakers["lyrics"]->name(), "Lyrics");
  EXPECT_EQ(speakers["s2"]->color(), "orange");
  EXPECT_EQ(speakers["s2"]->name(), "New Speaker");
  // The Lyrics speaker's own "lyrics" colour is not in this set, so it does not take a colour away
  // from ordinary speakers.
  EXPECT_EQ(ad_.speakerColorUsed(), (QSet<QString>{"blue", "orange"}));
  EXPECT_EQ(storeValue("transcripts/f1/speakers/s2/color"), Value("orange"));
  EXPECT_EQ(storeValue("transcripts/f1/speakers/s2/name"), Value("New Speaker"));
  // The stored "red" is ignored in memory but left as it is in the store: only missing fields are
  // written back, not differing ones.
  EXPECT_EQ(storeValue("transcripts/f1/speakers/lyrics/color"), Value("red"));

  // Ranges by start; the unknown speaker gives none; counts of live ranges only.
  ASSERT_TRUE(ad_.speakerRanges());
  EXPECT_EQ(uuidsInOrder(*ad_.speakerRanges()), (QStringList{"r1", "r3", "r2", "r4"}));
  EXPECT_FALSE(ad_.speakerRanges()->back()->speaker());
  // Two ranges for s1 and one for s2 make three of the four; the fourth, r4, has no speaker and
  // counts for nobody.
  EXPECT_EQ(speakers["s1"]->rangeCount(), 2);
  EXPECT_EQ(speakers["s2"]->rangeCount(), 1);

  // Pages: the two without live words or custom text pruned, logged and deleted.
  ASSERT_TRUE(ad_.captionPages());
  EXPECT_EQ(uuidsInOrder(*ad_.captionPages()), (QStringList{"p-custom", "p-words", "p-sparse", "p-nonlist"}));
  EXPECT_TRUE(log.contains(QStringLiteral("pruned 2 caption page(s) with no live words and no custom text")));
  EXPECT_TRUE(storeValue("transcripts/f1/captions/pages/p-deleted").isNull());
  EXPECT_TRUE(storeValue("transcripts/f1/captions/pages/p-empty-runs").isNull());
  EXPECT_FALSE(storeValue("transcripts/f1/captions/pages/p-words").isNull());

  const QBCaptionPagePtr custom = ad_.captionPages()->at(0);
  ASSERT_TRUE(custom->captionLines()[0]->customText());
  // The runs are start and length and must cover the text without a gap: "Music " is 0 to 5 (6
  // characters) and "plays" starts at 6 (5 characters), 11 in all.
  EXPECT_EQ(*custom->captionLines()[0]->customText(), QBStyledText("Music plays", {{0, 6, false, false}, {6, 5, true, true}}));
  EXPECT_TRUE(custom->captionLines()[0]->words().isEmpty());
  const QBCaptionPagePtr sparse = ad_.captionPages()->at(2);
  EXPECT_EQ(sparse->captionLines()[0]->customText()->text, "ACK");
  const QBCaptionPagePtr nonList = ad_.captionPages()->at(3);
  EXPECT_FALSE(nonList->captionLines()[0]->isCustom());
  EXPECT_EQ(uuidsInOrder(nonList->captionLines()[0]->words()), QStringList{"w6"});
  const QBCaptionPagePtr words = ad_.captionPages()->at(1);
  EXPECT_EQ(words->manualLineStartUUIDs(), (QStringList{"lineA", "lineB"}));
  EXPECT_EQ(uuidsInOrder(words->captionLines()[0]->words()), (QStringList{"w4", "w1"}));
  // Index 1 is w1 in the order checked above (w4, w1, w2, w6). The link has to hold in both
  // directions: the page's line lists the word and the word points back to the page.
  EXPECT_EQ(ad_.words()->at(1)->captionPage(), words);

  // Overrides over live words and loaded pages only.
  ASSERT_TRUE(ad_.captionWordsOverrides());
  ASSERT_EQ(ad_.captionWordsOverrides()->size(), 1u);
  const QBCaptionWordsOverridePtr o = ad_.captionWordsOverrides()->front();
  EXPECT_EQ(uuidsInOrder(o->overriddenWords()), (QStringList{"w1", "w2"}));
  EXPECT_EQ(uuidsInOrder(o->captionPages()), QStringList{"p-words"});
  // The back link from the page to its override, the counterpart of the override's own list of
  // pages.
  EXPECT_EQ(words->wordsOverride(), o);

  // Shot changes: "120", "45", "-1", " 7 " kept; "12a", "-5" and 2^64 ignored.
  EXPECT_EQ(ad_.shotChangeFrames(), (std::vector<qint64>{-1, 7, 45, 120}));
}

TEST_F(OpenFileTest, ViewerWritesMissingSpeakerFieldsButKeepsPrunedPages) {
  put("transcripts/f1", fixture("transcript-chain.json"));
  makeController(false);
  // A viewer: in the files list without a connection (the switch recomputes viewing only).
  ad_.setCurrentMode(QBViewingModeFiles);
  ad_.setIsViewingOnly(true);
  testsupport::LogCapture log;
  open(makeFile("f1"));
  settle();

  // Viewing only does not stop these two write-backs; it stops only the page deletion checked
  // below.
  EXPECT_EQ(storeValue("transcripts/f1/speakers/s2/color"), Value("orange"));
  EXPECT_EQ(storeValue("transcripts/f1/speakers/s2/name"), Value("New Speaker"));
  EXPECT_TRUE(log.contains(QStringLiteral("pruned 2 caption page(s)")));
  EXPECT_FALSE(storeValue("transcripts/f1/captions/pages/p-deleted").isNull());
  EXPECT_FALSE(storeValue("transcripts/f1/captions/pages/p-empty-runs").isNull());
  // The pruning still happens in memory, so a viewer works with four pages while the store keeps
  // all six.
  EXPECT_EQ(ad_.captionPages()->size(), 4u);
}

// The editor of one file opens another that a computer holds already. Its first access decision
// comes late (the answer about the file's presence is held back): until then it is not that file's
// editor, so its chain prunes nothing; the decision then makes it a viewer.
TEST_F(OpenFileTest, ASwitchToAFileAnotherComputerHoldsPrunesNothingBeforeTheFirstDecision) {
  put("transcripts/f1", fixture("transcript-chain.json"));
  put("files/f1/users_online/u1/-0000000000000000001", Value("SYS-A"));  // older than any new key
  // Wraps the same store_, so storeValue() and put() keep working on the data that the held
  // database sees.
  auto holding = std::make_shared<cloudtest::HoldingStore>(store_);
  // A second database is needed because db_ was built directly on store_ in SetUp, and its reads
  // would never pass through the holding store. The references in ad_ are pointed at this one
  // below.
  clouddb::Database held(holding, QStringLiteral("openfile-held"));
  held.setPrincipal(clouddb::Principal::service());
  // Only the presence node of this user on f1 is held back; the transcript's own reads go through,
  // so the chain can finish while the access decision is still open.
  holding->hold({"files", "f1", "users_online", "u1"});
  ad_.setFbRef(held.rootReference());
  ad_.setTranscriptsMetadataRef(held.reference("transcripts"));
  ad_.setFilesMetadataRef(held.reference("files"));
  ad_.setUsersOnlineMetadataRef(held.reference("users_online"));
  ad_.setFilesOpenMirrorMetadataRef(held.reference("files_open_mirror"));
  // Differs from the seeded "SYS-A", which is what makes the existing entry belong to another
  // computer of the same user.
  ad_.setSystemID("SYS-B");
  ad_.setCurrentUser(std::make_shared<auth::AuthUser>("u1", "u1@example.com", QStringList{"password"}));
  ad_.setIsConnected(true);
  ad_.setCurrentMode(QBViewingModeFiles);
  makeController(false);
  // Editing f0; the files list drops its access when it asks for f1.
  ad_.setCurrentFile(makeFile("f0"));
  ad_.setIsViewingOnly(false);
  ad_.setHasFullAccess(false);
  open(makeFile("f1"));
  // Waits for both conditions: no write outstanding, so a wrong deletion would already show in the
  // store, and the presence answer really being held, so the checks below run before the decision.
  ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return held.pendingWriteCount() == 0 && holding->isHolding(); }));

  EXPECT_FALSE(ad_.hasSetInitialFileAccess());
  // The editing state set for f0 must not carry over: until the decision for f1 arrives, the user
  // counts as a viewer.
  EXPECT_TRUE(ad_.isViewingOnly());
  EXPECT_FALSE(storeValue("transcripts/f1/captions/pages/p-deleted").isNull());
  EXPECT_FALSE(storeValue("transcripts/f1/captions/pages/p-empty-runs").isNull());

  holding->release();
  ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return ad_.hasSetInitialFileAccess(); }));
  EXPECT_FALSE(ad_.hasFullAccess());
  EXPECT_TRUE(ad_.isViewingOnly());
  // The seeded entry plus one more added during the test: turning into a viewer removes neither.
  EXPECT_EQ(storeValue("files/f1/users_online/u1").childCount(), 2);
}

TEST_F(OpenFileTest, WithoutPagesOverridesAreNotReadAndWithoutTranscriptNoChildIs) {
  put("transcripts/f1", fixture("transcript-no-pages.json"));
  makeController(false);
  open(makeFile("f1"));
  EXPECT_EQ(uuidsInOrder(*ad_.words()), QStringList{"a"});
  EXPECT_FALSE(ad_.captionPages());
  // Reading the overrides would have made the list (empty or not) first.
  EXPECT_FALSE(ad_.captionWordsOverrides());
  EXPECT_FALSE(ad_.words()->front()->isOverridden());
  ASSERT_TRUE(ad_.shotChangeFrames());
  EXPECT_TRUE(ad_.shotChangeFrames()->empty());
  ASSERT_TRUE(ad_.speakers());
  // A list that exists but is empty means the node was read and had nothing; a missing list means
  // it was not read. The checks in this test depend on that difference.
  EXPECT_TRUE(ad_.speakers()->empty());

  const QBFilePtr bare = makeFile("f2");
  open(bare);
  EXPECT_FALSE(bare->hasTranscript());
  EXPECT_TRUE(bare->hasLoadedTranscript());
  EXPECT_TRUE(bare->hasLoadedShotChanges());
  EXPECT_TRUE(ad_.hasPreloadedRowsToLastMediaTime());
  EXPECT_FALSE(ad_.wordsMetadataRef().isValid() && ad_.wordsMetadataRef().pathText().contains("f2"));
  // The words of f1 must be gone as well: a file without a transcript may not show those of the
  // file opened before it.
  EXPECT_FALSE(ad_.words());
  // One transition for each open, so a missing transcript still leads to the transition and is not
  // treated as a failure.
  EXPECT_EQ(transitions_, 2);
}

TEST_F(OpenFileTest, RefusedReadStopsTheChainAndWritesNothing) {
  put("transcripts/f1", fixture("transcript-chain.json"));
  // A synced transcript is read from the client's own copy, which never refuses.
  makeController(false, false);
  // The page read is the one refused: the prune must not happen on an unread node.
  QObject::connect(open_.get(), &OpenFileController::transcriptRowCountChanged, [this] {
    // The signal can come before the ranges exist; waiting for them arms the error late enough for
    // the earlier reads to succeed.
    if (ad_.speakerRanges()) store_->failNextRead(clouddb::Error(clouddb::Error::Code::PermissionDenied, "Permission denied"));
  });
  const QBFilePtr file = makeFile("f1");
  open(file);
  settle();
  // Gives any step that wrongly continues after the failure time to run, so that the negative
  // checks below mean something.
  clock_.advance(1000);

  EXPECT_EQ(failures_, QStringList{"Permission denied"});
  EXPECT_EQ(transitions_, 0);
  // Stays false, so a half-read transcript is not taken for a loaded one.
  EXPECT_FALSE(file->hasLoadedTranscript());
  EXPECT_FALSE(ad_.captionPages());
  EXPECT_FALSE(storeValue("transcripts/f1/captions/pages/p-deleted").isNull());
  EXPECT_FALSE(ad_.shotChangeFrames() && !ad_.shotChangeFrames()->empty());

  // A refused first read is reported the same way.
  store_->failNextRead(clouddb::Error(clouddb::Error::Code::PermissionDenied, "Refused"));
  open_->loadFile(makeFile("f1"));
  ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return failures_.size() == 2; }));
  EXPECT_EQ(failures_.back(), "Refused");
}

TEST_F(OpenFileTest, ShotChangesSaveAndInvalidate) {
  makeController(false);
  // Only one word is stored, so the transcript exists but has no shot_changes node, and the list
  // to be saved is empty.
  put("transcripts/f1/words/a", fixture("transcript-no-pages.json").child("words").child("a"));
  open(makeFile("f1"));
  testsupport::LogCapture log;
  open_->saveShotChangesToFirebase();
  settle();
  // An empty node cannot be stored, so an empty list is saved as the single key "-1". That keeps
  // "looked and found none" apart from "not looked yet".
  EXPECT_EQ(storeValue("transcripts/f1/shot_changes"), Value(Value::Object{{"-1", Value(true)}}));
  EXPECT_TRUE(log.contains(QStringLiteral("saved shot changes cache for file f1: no shot changes")));

  open(ad_.currentFile());
  // The marker comes back as a frame of its own, so code that uses the frames has to expect a lone
  // -1.
  EXPECT_EQ(ad_.shotChangeFrames(), std::vector<qint64>{-1});
  EXPECT_TRUE(log.contains(QStringLiteral("loaded shot changes cache for file f1: no shot changes")));

  open_->invalidateCurrentFileShotChanges();
  settle();
  EXPECT_TRUE(storeValue("transcripts/f1/shot_changes").isNull());
  // Empties the list in memory too. Unlike {-1}, an empty list no longer says that the file has no
  // shot changes.
  EXPECT_TRUE(ad_.shotChangeFrames()->empty());
}

// --- The switch ---

TEST_F(OpenFileTest, ReloadKeepsObserversAndASwitchReplacesThem) {
  makeController(true);
  const QBFilePtr a = makeFile("fa");
  put("files/fa/custom_words/k1", Value("Nivora"));
  openAndSetUp(a);
  settle();
  EXPECT_EQ(a->customWords().value("k1"), "Nivora");

  // Added and removed words follow the node.
  put("files/fa/custom_words/k2", Value("Qt"));
  put("files/fa/custom_words/k1", Value());
  clock_.advance(0);
  EXPECT_EQ(a->customWords(), (QBCustomWords{{"k2", "Qt"}}));

  // A reload of the same uuid keeps them.
  const QBFilePtr again = makeFile("fa");
  openAndSetUp(again);
  // The value has to arrive in the new object: keeping the observers for an unchanged uuid is not
  // enough if they still fill the QBFile they were made for.
  put("files/fa/custom_words/k3", Value("C++"));
  clock_.advance(0);
  EXPECT_TRUE(again->customWords().contains("k3"));

  // A switch removes the left file's and observes the new one's.
  const QBFilePtr b = makeFile("fb");
  openAndSetUp(b);
  put("files/fa/custom_words/k4", Value("gone"));
  put("files/fb/custom_words/k5", Value("here"));
  clock_.advance(0);
  // Both values were put before the same pass of the clock, so the arrival of k5 below shows that
  // changes were delivered and that k4 was not merely late.
  EXPECT_FALSE(again->customWords().contains("k4"));
  EXPECT_EQ(b->customWords().value("k5"), "here");
}

TEST_F(OpenFileTest, WhatWaitsForTheOpenFileRunsBeforeItIsLeftWhileItIsStillOpen) {
  makeController(false);
  QObject owner;
  QStringList openWhenRun;
  // Records which file is current at the moment of the call: fa in the list when fb is opened
  // proves that the callback ran before the current file was changed.
  beforeFileLeft_.add(&owner, [&] { openWhenRun << (ad_.currentFile() ? ad_.currentFile()->uuid() : QStringLiteral("-")); });
  open(makeFile("fa"));
  EXPECT_TRUE(openWhenRun.isEmpty()) << "no file was open";
  open(makeFile("fb"));
  EXPECT_EQ(openWhenRun, QStringList{"fa"});
  open(makeFile("fb"));
  EXPECT_EQ(openWhenRun, (QStringList{"fa", "fb"})) << "a reload resets the file's state too";
}

TEST_F(OpenFileTest, RepairedPathOfASecondMediaFileGoesToItsOwnEntry) {
  makeController(false);
  // Empty files are enough here: the repair needs paths that exist, not playable media.
  QFile first(dir_.path() + "/first.wav");
  QFile second(dir_.path() + "/second.wav");
  ASSERT_TRUE(first.open(QIODevice::WriteOnly) && second.open(QIODevice::WriteOnly));
  first.close();
  second.close();
  const auto bookmark = [](const QFile& f) {
    return QVariant(*securityBookmark::bookmarkDataWithURL(QUrl::fromLocalFile(f.fileName())));
  };
  // The local entry lists the bookmarks in the same order as the file's media files; position ties
  // the second bookmark to the second media file.
  QVariantMap entry{{localData::kMediaFiles, QVariantList{QVariantMap{{localData::kFileBookmark, bookmark(first)}},
                                                           QVariantMap{{localData::kFileBookmark, bookmark(second)}}}}};
  localData_->replaceEntryForFileUUID("fm", entry);

  const QBFilePtr file = makeFile("fm", QBFileTypeFCPXMulticamClip);
  auto stored = std::make_shared<QBMediaFile>();
  stored->setFilePath(first.fileName());
  auto legacy = std::make_shared<QBMediaFile>();
  // Only a file name without a folder, so it has to be repaired from the bookmark. The first media
  // file already has its full path.
  legacy->setFilePath("second.wav");
  file->setMediaFiles({stored, legacy});
  open(file);
  settle();

  // The entry is named after the position in the list: index 1 is file_01. Nothing may appear
  // under file_00, since the first path needed no change.
  EXPECT_EQ(storeValue("files/fm/media_files/file_01/file_path"), Value(second.fileName()));
  EXPECT_TRUE(storeValue("files/fm/media_files/file_00").isNull());
  EXPECT_TRUE(storeValue("files/fm/updated").isInt());
  EXPECT_EQ(file->mediaFiles()[1]->url(), QUrl::fromLocalFile(second.fileName()));
  EXPECT_TRUE(file->mediaFiles()[1]->modificationDate().isValid());
}

struct ChannelCase {
  // Names the row in failure messages, as all rows run within one test.
  const char* name;
  QVariantList flags;
  std::vector<bool> expected;
  // The expected waveformsStillToLoad() after opening: 2 when both channels' flags are restored, 0
  // when they are discarded.
  qint64 waveforms;
};

TEST_F(OpenFileTest, ChannelFlagsAreRestoredOnlyWhenEveryCountMatches) {
  makeController(false);
  const QString media = mediafixtures::pattern25();
  ASSERT_FALSE(media.isEmpty());
  // The media has one track with two channels. Two stored flags match and are applied, so the
  // first channel is off; three flags or none do not match, and both channels stay enabled rather
  // than being partly restored.
  const std::vector<ChannelCase> cases = {
      {"two flags for two channels", {false, true}, {false, true}, 2},
      {"three flags for two channels", {false, true, false}, {true, true}, 0},
      {"no flags", {}, {true, true}, 0},
  };
  for (const ChannelCase& c : cases) {
    // Combines the waveform and flag counts into a different uuid for each row (fc-22, fc-03,
    // fc-00), so each open is a switch and no row finds another's local entry.
    const QString uuid = QString("fc-%1").arg(c.waveforms) + QString::number(c.flags.size());
    const auto bookmark = securityBookmark::bookmarkDataWithURL(QUrl::fromLocalFile(media));
    // The explicit QVariant() makes the flags one element, a list for one track. Without it the
    // braces could take the list itself, and each flag would look like a track.
    localData_->replaceEntryForFileUUID(
        uuid, {{localData::kMediaFiles, QVariantList{QVariantMap{{localData::kFileBookmark, *bookmark},
                                                                 {localData::kAudioTracks, QVariantList{QVariant(c.flags)}}}}}});
    const QBFilePtr file = makeFile(uuid, QBFileTypeVideo);
    auto mediaFile = std::make_shared<QBMediaFile>();
    mediaFile->setFilePath(media);
    file->setMediaFiles({mediaFile});
    open(file);
    ASSERT_EQ(mediaFile->audioTracks().size(), 1) << c.name;
    std::vector<bool> enabled;
    for (const auto& channel : mediaFile->audioTracks()[0]->audioChannels()) enabled.push_back(channel->enabled());
    EXPECT_EQ(enabled, c.expected) << c.name;
    EXPECT_EQ(ad_.waveformsStillToLoad(), c.waveforms) << c.name;
    EXPECT_TRUE(file->hasVideo()) << c.name;
  }
}

struct TimecodeCase {
  const char* name;
  MediaTime frameDuration;
  bool dropFrame;
  // The whole number of frames counted per second, the rate rounded up: 24000/1001 is about 23.976
  // and gives 24, 30000/1001 is about 29.97 and gives 30.
  uint32_t quanta;
};

TEST_F(OpenFileTest, AudioTimecodeIsCompletedFromTheMediaMetadata) {
  makeController(false);
  const std::vector<TimecodeCase> cases = {
      {"23.976", MediaTime::make(1001, 24000), false, 24},
      {"29.97 drop frame", MediaTime::make(1001, 30000), true, 30},
  };
  for (const TimecodeCase& c : cases) {
    int reads = 0;
    // Replaces the media reader for this row. The lambda refers to reads and c, which end with the
    // iteration, so a new reader has to be set before any later open.
    open_->setTimecodeReader([&](const QBFilePtr& file) {
      ++reads;
      file->setTimecodeFrameDuration(c.frameDuration);
      file->setTimecodeIsDropFrame(c.dropFrame);
      return true;
    });
    const QBFilePtr file = makeFile(QString("ft%1").arg(c.quanta));
    // One hour, 3600/1 seconds, with no frame duration set: a valid start that still lacks its
    // rate, which is what makes the controller read the media.
    file->setTimecodeStart(MediaTime::make(3600, 1));
    open(file);
    settle();
    EXPECT_EQ(reads, 1) << c.name;
    EXPECT_EQ(file->timecodeFrameQuanta(), c.quanta) << c.name;
    const QString record = "files/" + file->uuid() + "/timecode/";
    // Stored as a fraction in text, for example "1001/24000s", so the exact rate is kept where a
    // decimal would round it.
    EXPECT_EQ(storeValue(record + "frame_duration"), Value(QString("1001/%1s").arg(c.frameDuration.timescale))) << c.name;
    // False is not stored at all: a missing drop_frame node stands for non-drop.
    EXPECT_EQ(storeValue(record + "drop_frame"), c.dropFrame ? Value(true) : Value()) << c.name;
  }

  // No valid start timecode: the media is not read.
  int reads = 0;
  open_->setTimecodeReader([&](const QBFilePtr&) { return ++reads > 0; });
  open(makeFile("ft-none"));
  EXPECT_EQ(reads, 0);
}

TEST_F(OpenFileTest, FirstOpenMakesThePlayerAndSetsUpTheAssetWithTheFourKeys) {
  makeController(true);
  const QString media = mediafixtures::pattern25();
  ASSERT_FALSE(media.isEmpty());
  int rateChanges = 0;
  QObject::connect(open_.get(), &OpenFileController::playerRateChanged, [&] { ++rateChanges; });
  // The player is made by the first open, so nothing may use it earlier.
  EXPECT_FALSE(ad_.player());

  const auto bookmark = securityBookmark::bookmarkDataWithURL(QUrl::fromLocalFile(media));
  localData_->replaceEntryForFileUUID("fv", {{localData::kMediaFiles, QVariantList{QVariantMap{{localData::kFileBookmark, *bookmark}}}}});
  const QBFilePtr file = makeFile("fv", QBFileTypeVideo);
  openAndSetUp(file);
  MediaPlayer* player = ad_.player();
  ASSERT_TRUE(player);
  ASSERT_TRUE(file->asset());
  ASSERT_TRUE(player->currentItem());
  EXPECT_EQ(player->currentItem()->asset(), file->asset());
  for (const QString& key : OpenFileController::assetKeys())
    EXPECT_EQ(file->asset()->statusOfValueForKey(key), MediaAsset::KeyStatus::Loaded) << key.toStdString();
  // No media file was set on this object, so opening has to provide the first one, and it shares
  // the file's asset instead of loading its own.
  EXPECT_EQ(file->mediaFiles()[0]->asset(), file->asset());

  // The second open reuses the player and does not observe it twice.
  const QBFilePtr other = makeFile("fo", QBFileTypeVideo);
  openAndSetUp(other);
  EXPECT_EQ(ad_.player(), player);
  player->setRate(1.0f);
  player->setRate(0.0f);
  // One signal for each of the two rate changes; observing the player again on the second open
  // would give four.
  EXPECT_EQ(rateChanges, 2);

  // Offline media: the placeholder plays.
  EXPECT_FALSE(other->mediaFiles()[0]->mediaOnline());
  EXPECT_TRUE(other->asset()->isComposition());
}

TEST(OpenFileRowSpinner, TurnsWhileOpeningUntilTheRowIsShownAgain) {
  VirtualClock clock;
  AppState ad;
  for (const char* uuid : {"a", "b"}) {
    auto file = std::make_shared<QBFile>();
    file->setUuid(uuid);
    file->setStatus(30);
    ad.appendFile(file);
  }
  QBFilesTableModel model(ad);
  // Fills the rows from the files in ad; without it the model has no row to turn a spinner on. Row
  // 0 is "a" and row 1 is "b".
  model.searchForFile();
  const auto spinning = [&](int row) { return model.index(row, 0).data(QBFilesTableModel::ProcessingRole).toBool(); };
  model.startOpeningSpinner(5);  // outside the list: nothing
  EXPECT_FALSE(spinning(0) || spinning(1));
  model.startOpeningSpinner(1);
  EXPECT_FALSE(spinning(0));
  EXPECT_TRUE(spinning(1));
  // Showing row 0 again must not stop the spinner on row 1: it is tied to the row being opened.
  model.reloadFile(ad.files()[0]);  // another row shown again
  EXPECT_TRUE(spinning(1));
  model.reloadFile(ad.files()[1]);
  EXPECT_FALSE(spinning(1));
  model.startOpeningSpinner(0);
  // Rebuilding the list shows every row again, so it ends the spinner just as reloading the single
  // row does.
  model.searchForFile();
  EXPECT_FALSE(spinning(0));
}

}  // namespace
