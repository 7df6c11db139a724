// The files list: the first load, the debounced additions and removals, status, deletion,
// restoring and renaming, the synced-transcript cache and its eviction, the service status, the
// view's rules and the removal of the database client's offline cache at log out. Everything runs
// on the main thread against the in-memory store and a virtual clock, so debounces and delayed
// removals run exactly when the test moves the clock; the log-out test alone needs the embedded
// file store.

#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "cloud/CloudController.h"
#include "cloud/FileRecordsController.h"
#include "cloud/FilesListController.h"
#include "cloud/FilesListRules.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/QBFilesTableModel.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "cloud/SyncedTranscripts.h"
#include "cloud/DatabaseReference.h"
#include "model/QBFile.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/clouddb/SqliteStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"
#include "HoldingStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

using testsupport::advanceUntil;
using testsupport::waitUntil;
using clouddb::Path;
using clouddb::Value;
using cloudtest::HoldingStore;

namespace {

// Stored "updated" and "deleted" stamps can be compared with this value exactly because the tests
// that do so wait without moving the clock past it. Eviction times are the same instant in
// seconds, so those tests work with kNow / 1000.0, which is 1,700,000,000.
constexpr qint64 kNow = 1'700'000'000'000;  // where the virtual clock starts, epoch ms

// Captures warnings so a test can look for a log line.
QStringList* capturedLog = nullptr;
QtMessageHandler previousHandler = nullptr;
// Qt takes a plain function as message handler, with no place for user data, so the target list
// and the handler to pass on to have to be globals. With no list set, a message is just passed on.
void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (capturedLog) capturedLog->append(message);
  if (previousHandler) previousHandler(type, context, message);
}

// Tests fill this by position, as in {"THEIRS", "Theirs", 30, 3000, 0, "u2"}, where the sixth
// value is the owner. A new field belongs at the end, or those lists silently change meaning.
struct FileFixture {
  QString uuid;
  QString name;
  qint64 status = 30;
  qint64 created = 1000;  // also lastOpened, since no file has local data here
  qint64 deleted = 0;
  QString owner = QStringLiteral("u1");
  qint64 fileType = 1;  // -1: the record names no type
};

// Tests plant data straight in the store, the way the service or another device would change it,
// and the controllers hear of it through db. Results are read on three levels: ad.files() for the
// whole list, the files view for the rows shown, and stored() for what reached the store.
class FilesListTest : public ::testing::Test {
 protected:
  // The order follows the dependencies: the principal and the references in ad are in place before
  // a controller is built on them, and the list comes last because its constructor takes the
  // records controller and the transcript cache.
  void SetUp() override {
    db = std::make_unique<clouddb::Database>(holding, QStringLiteral("files-list-test"));
    db->setPrincipal(clouddb::Principal::user(QStringLiteral("u1")));
    ad.setFbRef(db->rootReference());
    ad.setFilesMetadataRef(ad.fbRef().child(QStringLiteral("files")));
    ad.setUsersMetadataRef(ad.fbRef().child(QStringLiteral("users")));
    ad.setTranscriptsMetadataRef(ad.fbRef().child(QStringLiteral("transcripts")));
    ad.setStatusMetadataRef(ad.fbRef().child(QStringLiteral("status")));
    // Opening a row works only in this mode; the opening test switches to the transcript mode at
    // its end to show that.
    ad.setCurrentMode(QBViewingModeFiles);
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
    // Registered as false, so a test that reads true has proof that the load itself set the flag.
    defaults->registerDefaults({{QString::fromLatin1(DefaultsKeys::QBBetaLegacyFilesMigrationComplete), false}});
    localData = std::make_unique<LocalFileData>(*defaults);
    helpers = std::make_unique<MediaFileHelpers>(&ad);
    records = std::make_unique<FileRecordsController>(ad, *localData, thumbnails, *helpers);
    synced = std::make_unique<SyncedTranscripts>(ad);
    // Handed over afterwards, since the cache is built later than the records controller. The
    // eviction test depends on this link when it stamps a file through records.
    records->setSyncedTranscriptCache(synced.get());
    list = std::make_unique<FilesListController>(ad, *defaults, *records, *localData, thumbnails, *synced);
    list->setDatabase(db.get());
  }

  // The list goes first, while ad, db and the other members it was given still exist. Advancing by
  // zero then runs work still queued for the present moment, before those members are destroyed
  // too.
  void TearDown() override {
    list.reset();
    clock.advance(0);
  }

  // Goes to the store itself and not through db, so the principal u1 plays no part in the write
  // and a record of another owner can be planted. A type of -1 and a deletion time of 0 leave
  // their keys out altogether instead of storing those numbers.
  void putFile(const FileFixture& file) {
    Value::Object record;
    record[QStringLiteral("owner")] = file.owner;
    record[QStringLiteral("name")] = file.name;
    record[QStringLiteral("status")] = file.status;
    record[QStringLiteral("created")] = file.created;
    if (file.fileType >= 0) record[QStringLiteral("file_type")] = file.fileType;
    record[QStringLiteral("duration")] = 65000;
    // Keeps the record consistent with its status: a file with status 30 or more has a completion
    // time, one at 10 or 20 has 0.
    record[QStringLiteral("completed")] = file.status >= 30 ? 2000 : 0;
    if (file.deleted) record[QStringLiteral("deleted")] = file.deleted;
    store->setValueAt(Path{QStringLiteral("files"), file.uuid}, Value(record));
  }
  // Writes only the entry in the user's list. Without putFile this gives a listed file with no
  // record, which the first-load test uses for GONE.
  void listFile(const QString& uuid) {
    store->setValueAt(Path{QStringLiteral("users"), QStringLiteral("u1"), QStringLiteral("files"), uuid}, Value(true));
  }
  // An empty Value takes the entry away. The record under "files" stays, so what a test sees
  // afterwards is the effect of the list entry alone.
  void unlistFile(const QString& uuid) {
    store->setValueAt(Path{QStringLiteral("users"), QStringLiteral("u1"), QStringLiteral("files"), uuid}, Value());
  }
  // The record is written before the entry, because the entry is what makes the list go and read
  // the record. The other way round, that read could find nothing.
  void addListed(const FileFixture& file) {
    putFile(file);
    listFile(file.uuid);
  }
  // Takes a path as one text: "files/A/name" is split at the slashes into the three keys files, A
  // and name.
  Value stored(const QString& path) const { return store->valueAt(path.split(QLatin1Char('/'))); }

  // The spy is made before the load starts, so a completion cannot slip by uncounted. The final
  // advance by zero runs what the completion left queued, and the test then starts from a settled
  // list.
  void loadAndWait() {
    QSignalSpy loaded(list.get(), &FilesListController::filesLoaded);
    list->loadFiles(QStringLiteral("u1"));
    ASSERT_TRUE(advanceUntil(clock, [&] { return loaded.count() > 0; }));
    clock.advance(0);
  }
  // Searches the whole list, not the rows shown, so a file hidden by a filter is found too. The
  // result is null if the uuid is not listed, and callers that dereference it at once rely on the
  // load having brought the file in.
  QBFilePtr listed(const QString& uuid) const {
    for (const auto& f : ad.files())
      if (f->uuid() == uuid) return f;
    return nullptr;
  }
  // The rows after search and filter, in display order. Comparing this with listedUuids() tells a
  // hidden file from one that has left: a file marked as deleted drops out here but stays there.
  QStringList shownUuids() const {
    QStringList out;
    for (const auto& f : list->filesView().filesSearchResults()) out << f->uuid();
    return out;
  }
  QStringList listedUuids() const {
    QStringList out;
    for (const auto& f : ad.files()) out << f->uuid();
    return out;
  }

  // First, so it outlives everything that schedules on it.
  VirtualClock clock{kNow};
  // Members are destroyed in reverse order, so the folder outlives the UserDefaults object whose
  // file lies in it.
  QTemporaryDir dir;
  std::shared_ptr<clouddb::MemoryStore> store = std::make_shared<clouddb::MemoryStore>();
  // Wraps the same store that the tests write to. The client talks to this wrapper, so a test can
  // keep back the answer for one path while its own writes to the store go straight in.
  std::shared_ptr<HoldingStore> holding = std::make_shared<HoldingStore>(store);
  std::unique_ptr<clouddb::Database> db;
  AppState ad;
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<LocalFileData> localData;
  QBVideoThumbnailManager thumbnails;
  std::unique_ptr<MediaFileHelpers> helpers;
  std::unique_ptr<FileRecordsController> records;
  std::unique_ptr<SyncedTranscripts> synced;
  std::unique_ptr<FilesListController> list;
};

// ---- First load ------------------------------------------------------------------------------

TEST_F(FilesListTest, FirstLoadCountsAMissingRecordAndAnUnreadableOneAsLoaded) {
  // Creation times double as the sort key: 5000 puts NEW ahead of OLD at 1000, although OLD is
  // added first.
  addListed({QStringLiteral("OLD"), QStringLiteral("Older"), 30, 1000});
  addListed({QStringLiteral("NEW"), QStringLiteral("Newer"), 20, 5000});
  listFile(QStringLiteral("GONE"));  // listed, no record
  // Listed, but the record belongs to someone else: the read is refused.
  putFile({QStringLiteral("THEIRS"), QStringLiteral("Theirs"), 30, 3000, 0, QStringLiteral("u2")});
  listFile(QStringLiteral("THEIRS"));

  // The log is a local, so the global pointer is set before the handler goes in and cleared after
  // the handler is out. A failed assertion inside loadAndWait leaves only that helper, so the
  // handler is put back in that case as well.
  QStringList log;
  capturedLog = &log;
  previousHandler = qInstallMessageHandler(captureMessage);
  loadAndWait();
  qInstallMessageHandler(previousHandler);
  capturedLog = nullptr;

  // Four entries are listed and only two yield a file. If the missing or the refused record were
  // not counted down, this would stay above zero and the load would not end.
  EXPECT_EQ(ad.userFilesStillToLoad(), 0);
  EXPECT_EQ(listedUuids(), (QStringList{QStringLiteral("NEW"), QStringLiteral("OLD")}));  // newest first
  EXPECT_EQ(shownUuids(), (QStringList{QStringLiteral("NEW"), QStringLiteral("OLD")}));
  EXPECT_TRUE(log.contains(QStringLiteral("file data for GONE could not be found")));
  // Registered as false in SetUp, so the load of a list with entries has set it. The next test
  // shows that an empty list leaves it alone.
  EXPECT_TRUE(defaults->boolForKey(DefaultsKeys::QBBetaLegacyFilesMigrationComplete));
  // A file still being transcribed is kept synced and never evicted by time.
  const QBFilePtr processing = listed(QStringLiteral("NEW"));
  EXPECT_EQ(ad.syncedTranscripts().count(processing), 1u);
  EXPECT_EQ(processing->syncedTranscriptEvictionTime(), std::numeric_limits<double>::max());
  EXPECT_EQ(ad.syncedTranscripts().count(listed(QStringLiteral("OLD"))), 0u);
  EXPECT_FALSE(list->filesView().presentation().containerVisible);
}

// With no entries there is no record whose arrival could finish the load, so the completion has to
// come from reading the list itself.
TEST_F(FilesListTest, AnEmptyListEndsTheLoadAtOnceWithoutTheMigrationFlagAndFollowsAdditions) {
  loadAndWait();
  EXPECT_EQ(ad.userFilesStillToLoad(), 0);
  EXPECT_TRUE(ad.files().empty());
  EXPECT_FALSE(defaults->boolForKey(DefaultsKeys::QBBetaLegacyFilesMigrationComplete));
  const filesList::Presentation shown = list->filesView().presentation();
  EXPECT_TRUE(shown.noFilesMessageVisible);
  EXPECT_EQ(shown.noFilesMessage, QStringLiteral("Transcribed files will be shown here"));

  // The observers must be attached even though the list was empty, otherwise this file would not
  // show up without another load.
  addListed({QStringLiteral("A"), QStringLiteral("Added"), 30, 1000});
  ASSERT_TRUE(advanceUntil(clock, [&] { return ad.files().size() == 1; }));
  EXPECT_EQ(shownUuids(), QStringList{QStringLiteral("A")});
}

// A second call has to replace the first one. If both stayed active, the completion signal could
// come twice, and an added file could be reported by two sets of observers.
TEST_F(FilesListTest, LoadingTwiceLeavesOneLoadAndOneSetOfObservers) {
  addListed({QStringLiteral("A"), QStringLiteral("One"), 30, 1000});
  addListed({QStringLiteral("B"), QStringLiteral("Two"), 30, 2000});
  QSignalSpy loaded(list.get(), &FilesListController::filesLoaded);
  QSignalSpy initialUpdates(list.get(), &FilesListController::userFilesUpdated);
  list->loadFiles(QStringLiteral("u1"));
  list->loadFiles(QStringLiteral("u1"));  // sign-up then sign-in
  ASSERT_TRUE(advanceUntil(clock, [&] { return loaded.count() > 0; }));
  // The listed children arrive as additions too; their debounced update must be over before
  // the next one is counted, however late a loaded machine runs it.
  ASSERT_TRUE(advanceUntil(clock, [&] { return initialUpdates.count() > 0; }));
  // Leaves time for a second update from a surplus observer to show itself; without it the count
  // of 1 would prove nothing.
  clock.advance(200);
  EXPECT_EQ(initialUpdates.count(), 1);
  // The first load's reads did nothing: one completion, each record counted once.
  EXPECT_EQ(loaded.count(), 1);
  EXPECT_EQ(ad.userFilesStillToLoad(), 0);
  EXPECT_EQ(listedUuids(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));

  QSignalSpy updates(list.get(), &FilesListController::userFilesUpdated);

  addListed({QStringLiteral("C"), QStringLiteral("Three"), 30, 3000});
  ASSERT_TRUE(advanceUntil(clock, [&] { return ad.files().size() == 3; }));
  // The file is already in the list at this point. The extra 200 ms are there to catch a late
  // second update.
  clock.advance(200);
  EXPECT_EQ(updates.count(), 1);
  EXPECT_EQ(listedUuids(), (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")}));
}

// Covers the overlap of two paths: the removal is due while the record is still being read. Acting
// too early would find no file to remove, and the late record would then bring the file back, so
// the removal has to be remembered until the load is over.
TEST_F(FilesListTest, AFileRemovedWhileTheFirstLoadStillWaitsForItsRecordStaysOut) {
  addListed({QStringLiteral("KEEP"), QStringLiteral("Keep"), 30, 2000});
  addListed({QStringLiteral("DROP"), QStringLiteral("Drop"), 30, 1000});
  // Gives the file local data, so the end of the test can check that a postponed removal cleans up
  // as thoroughly as an ordinary one.
  localData->saveLocalDataForFileUUID(QStringLiteral("DROP"), false, false, 1000, 1000, std::nullopt, -1, std::nullopt,
                                      std::nullopt);
  // Set before loadFiles, because the record is requested as part of the load and its answer could
  // otherwise be through already.
  holding->hold(Path{QStringLiteral("files"), QStringLiteral("DROP")});
  QSignalSpy loaded(list.get(), &FilesListController::filesLoaded);
  QSignalSpy updates(list.get(), &FilesListController::userFilesUpdated);
  list->loadFiles(QStringLiteral("u1"));
  // The list is read; the held record keeps the load open (reads are answered in order).
  ASSERT_TRUE(advanceUntil(clock, [&] { return holding->isHolding() && ad.userFilesStillToLoad() == 2; }));

  // The removal arrives and its debounce runs out while the record is still on its way.
  unlistFile(QStringLiteral("DROP"));
  ASSERT_TRUE(advanceUntil(clock, [&] { return ad.pendingUserFilesDeleted().contains(QStringLiteral("DROP")); }));
  // Three debounce periods are more than the removal needs to come due. The load must still be
  // open afterwards, which shows that the removal neither ended it nor replaced the missing
  // answer.
  clock.advance(3 * FilesListController::kDebounceMs);
  EXPECT_EQ(loaded.count(), 0);

  // Lets the held answer through: DROP's record arrives, the load ends, and the remembered removal
  // can be applied.
  holding->release();
  ASSERT_TRUE(advanceUntil(clock, [&] { return loaded.count() > 0; }));
  ASSERT_TRUE(advanceUntil(clock, [&] { return updates.count() > 0; }));
  clock.advance(3 * FilesListController::kDebounceMs);
  EXPECT_EQ(listedUuids(), QStringList{QStringLiteral("KEEP")});
  EXPECT_EQ(shownUuids(), QStringList{QStringLiteral("KEEP")});
  EXPECT_FALSE(localData->localFileData().contains(QStringLiteral("DROP")));
  // The remembered uuid has to be used up, or it would still be waiting when a file is next listed
  // under it.
  EXPECT_TRUE(ad.pendingUserFilesDeleted().isEmpty());
}

TEST_F(FilesListTest, StoppingTheListLeavesNoTranscriptOfItSyncedOrWatched) {
  addListed({QStringLiteral("PROC"), QStringLiteral("Processing"), 20, 1000});
  addListed({QStringLiteral("DONE"), QStringLiteral("Done"), 30, 2000});
  loadAndWait();
  const QBFilePtr processing = listed(QStringLiteral("PROC"));
  const QBFilePtr done = listed(QStringLiteral("DONE"));
  // PROC entered the cache by itself because it is being transcribed. DONE is added by hand, so
  // the stop has to clear files that came in by both ways.
  synced->addFileToSyncedTranscripts(done);  // changed elsewhere
  ASSERT_EQ(ad.syncedTranscripts().size(), 2u);

  // Stopped for a reload, another user or a sign-out: neither file stays in the cache.
  list->stopFiles();
  EXPECT_TRUE(ad.syncedTranscripts().empty());
  EXPECT_FALSE(processing->transcriptMetadataRef());
  EXPECT_FALSE(done->transcriptMetadataRef());

  // Its transcript watcher went too: a transcript arriving later changes nothing.
  store->setValueAt(Path{QStringLiteral("transcripts"), QStringLiteral("PROC"), QStringLiteral("words")}, Value(1));
  // With the watcher alive, status 30 after the transcript would turn the file to 30, as the test
  // of a file becoming transcribed shows. Staying at 20 proves that it is gone.
  store->setValueAt(Path{QStringLiteral("files"), QStringLiteral("PROC"), QStringLiteral("status")}, Value(30));
  clock.advance(50);
  EXPECT_EQ(processing->status(), 20);
}

TEST_F(FilesListTest, AUserIdThatIsNotOneKeyLoadsNothing) {
  // The largest value stands for a list whose length is not known yet. It is set beforehand so
  // that finding it unchanged shows that the load did not even begin.
  ad.setUserFilesStillToLoad(std::numeric_limits<qint64>::max());
  // The slashes would make this id a path of several keys, reaching below another user's node
  // instead of naming one child of "users".
  list->loadFiles(QStringLiteral("u2/files/x"));
  clock.advance(50);
  EXPECT_FALSE(ad.userFilesMetadataRef().isValid());
  EXPECT_EQ(ad.userFilesStillToLoad(), std::numeric_limits<qint64>::max());
}

// ---- Debounced additions and removals ----------------------------------------------------------

TEST_F(FilesListTest, ThreeAdditionsFiftyMillisecondsApartMakeOneUpdate) {
  loadAndWait();
  QSignalSpy updates(list.get(), &FilesListController::userFilesUpdated);
  // The clock moves 50 ms after each addition, so when the loop ends the first one is 150 ms old
  // and the third 50 ms, and no update has been sent for either.
  for (int i = 0; i < 3; ++i) {
    addListed({QStringLiteral("F%1").arg(i), QStringLiteral("File %1").arg(i), 30, 1000 + i});
    clock.advance(50);
  }
  EXPECT_EQ(updates.count(), 0);  // 50 ms after the third: still waiting
  ASSERT_TRUE(advanceUntil(clock, [&] { return updates.count() > 0; }));
  // A further 300 ms would bring out a second update if the additions had not been gathered into
  // one.
  clock.advance(300);
  EXPECT_EQ(updates.count(), 1);
  ASSERT_TRUE(advanceUntil(clock, [&] { return ad.files().size() == 3; }));
  EXPECT_EQ(listedUuids(), (QStringList{QStringLiteral("F2"), QStringLiteral("F1"), QStringLiteral("F0")}));
}

TEST_F(FilesListTest, AnAddedFileJoinsItsSortedPlaceAndTheShownListByTheFilter) {
  addListed({QStringLiteral("NEWEST"), QStringLiteral("Newest"), 30, 5000});
  addListed({QStringLiteral("OLDEST"), QStringLiteral("Oldest"), 30, 1000});
  loadAndWait();

  // Equal lastOpened: before the newest, at index 0, even while a name search is active.
  list->filesView().setSearchText(QStringLiteral("zz"));
  // Shares the creation time 5000 with NEWEST, to settle on which side of an equal neighbour a new
  // file is placed.
  addListed({QStringLiteral("TIE"), QStringLiteral("Tie"), 30, 5000});
  ASSERT_TRUE(advanceUntil(clock, [&] { return ad.files().size() == 3; }));
  EXPECT_EQ(listedUuids().first(), QStringLiteral("TIE"));
  // The search "zz" hides both older files, and "Tie" does not match it either. The new file is
  // shown all the same, because joining the shown rows depends on the status filter and not on the
  // search text.
  EXPECT_EQ(shownUuids(), QStringList{QStringLiteral("TIE")});

  // Under the Deleted filter a transcribed live file stays out; a processing one joins under 20.
  list->filesView().setSearchText(QString());
  list->filesView().changeStatusSearch(filesList::kFilterDeleted);
  addListed({QStringLiteral("LIVE"), QStringLiteral("Live"), 40, 3000});
  ASSERT_TRUE(advanceUntil(clock, [&] { return ad.files().size() == 4; }));
  // The file did reach the full list, in its sorted place between 5000 and 1000; only the shown
  // rows leave it out.
  EXPECT_TRUE(shownUuids().isEmpty());
  EXPECT_EQ(listedUuids(), (QStringList{QStringLiteral("TIE"), QStringLiteral("NEWEST"), QStringLiteral("LIVE"),
                                        QStringLiteral("OLDEST")}));

  list->filesView().changeStatusSearch(filesList::kStatusProcessing);
  // A file in transcription that is added later must enter the synced cache just like one found by
  // the first load, as the last check confirms.
  addListed({QStringLiteral("PROC"), QStringLiteral("Processing"), 20, 2000});
  ASSERT_TRUE(advanceUntil(clock, [&] { return ad.files().size() == 5; }));
  EXPECT_EQ(shownUuids(), QStringList{QStringLiteral("PROC")});
  EXPECT_EQ(ad.syncedTranscripts().count(listed(QStringLiteral("PROC"))), 1u);
}

TEST_F(FilesListTest, ARemovedFileLeavesTheListItsRowItsThumbnailAndItsLocalData) {
  addListed({QStringLiteral("KEEP"), QStringLiteral("Keep"), 30, 2000});
  addListed({QStringLiteral("DROP"), QStringLiteral("Drop"), 30, 1000});
  loadAndWait();
  // The thumbnail files below can only be created if the folder exists.
  QDir().mkpath(thumbnails.thumbnailsFolder());
  const QString dropThumb = thumbnails.thumbnailsFolder() + QStringLiteral("/DROP.jpg");
  const QString oddThumb = thumbnails.thumbnailsFolder() + QStringLiteral("/odd key.jpg");
  for (const QString& path : {dropThumb, oddThumb}) {
    // An empty file is enough, as only its existence is checked. It is closed when f goes out of
    // scope at the end of each round.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  localData->saveLocalDataForFileUUID(QStringLiteral("DROP"), false, false, 1000, 1000, std::nullopt, -1, std::nullopt,
                                      std::nullopt);
  localData->saveLocalDataForFileUUID(QStringLiteral("KEEP"), false, false, 1000, 1000, std::nullopt, -1, std::nullopt,
                                      std::nullopt);
  ASSERT_EQ(shownUuids().size(), 2);

  unlistFile(QStringLiteral("DROP"));
  // A key that is a valid database key but no plain file name removes no thumbnail.
  listFile(QStringLiteral("odd key"));
  // The entry appears and goes before the clock moves, and it has no record. Its name contains a
  // space, and the matching picture must survive the removal.
  unlistFile(QStringLiteral("odd key"));
  ASSERT_TRUE(advanceUntil(clock, [&] { return ad.files().size() == 1; }));
  EXPECT_EQ(shownUuids(), QStringList{QStringLiteral("KEEP")});
  EXPECT_FALSE(QFileInfo::exists(dropThumb));
  EXPECT_TRUE(QFileInfo::exists(oddThumb));
  EXPECT_FALSE(localData->localFileData().contains(QStringLiteral("DROP")));
  // KEEP has local data of the same shape, so this shows that the cleanup is limited to the uuid
  // that was unlisted.
  EXPECT_TRUE(localData->localFileData().contains(QStringLiteral("KEEP")));
}

// ---- Status, deletion, restoring, renaming --------------------------------------------------

TEST_F(FilesListTest, StatusChangesWriteAndStampOnlyWhenTheStatusDiffers) {
  addListed({QStringLiteral("A"), QStringLiteral("Alpha"), 30, 1000});
  loadAndWait();
  const QBFilePtr file = listed(QStringLiteral("A"));
  // Counts how often the view is told to redraw a row, which is what the last argument of
  // changeFile decides.
  QSignalSpy rowChanges(&list->filesView(), &QBFilesTableModel::dataChanged);

  // Asks for a redraw but repeats the status the file already has. Nothing is written, no time is
  // stamped and no row changes, so the comparison comes before everything else.
  list->changeFile(file, 30, true);
  clock.advance(0);
  EXPECT_FALSE(stored(QStringLiteral("files/A/updated")).isNumber());
  EXPECT_EQ(rowChanges.count(), 0);

  list->changeFile(file, 40, false);  // from the row's pop-up: the row already shows it
  clock.advance(0);
  EXPECT_EQ(stored(QStringLiteral("files/A/status")).toInt(), 40);
  EXPECT_EQ(stored(QStringLiteral("files/A/updated")).toInt(), kNow);
  EXPECT_EQ(rowChanges.count(), 0);

  // Here the change does not come from the row, so the row must be told. In sequence: 30 to 30
  // does nothing, 30 to 40 writes without a redraw, and 40 to 50 writes and redraws once.
  list->changeFile(file, 50, true);  // from an export
  ASSERT_TRUE(advanceUntil(clock, [&] { return rowChanges.count() == 1; }));
  EXPECT_EQ(stored(QStringLiteral("files/A/status")).toInt(), 50);
}

TEST_F(FilesListTest, DeletingAndRestoringMoveTheFileBetweenTheListAndTheDeletedList) {
  addListed({QStringLiteral("A"), QStringLiteral("Alpha"), 30, 1000});
  addListed({QStringLiteral("B"), QStringLiteral("Beta"), 30, 2000});
  loadAndWait();
  const QBFilePtr file = listed(QStringLiteral("A"));
  // Put in the cache by hand, since a transcribed file does not get there by loading; otherwise
  // the check that deletion takes it out would pass without proving anything.
  synced->addFileToSyncedTranscripts(file);

  list->changeFileStatusFromPopUp(file, filesList::kStatusItemDeleted);
  // In memory the field becomes the mark 1, while the record gets the time of deletion. Code that
  // reads deleted() straight after a deletion can test it for zero but cannot take it as a time.
  EXPECT_EQ(file->deleted(), 1);
  EXPECT_EQ(stored(QStringLiteral("files/A/deleted")).toInt(), kNow);
  EXPECT_EQ(ad.syncedTranscripts().count(file), 0u);
  EXPECT_EQ(shownUuids().size(), 2);  // the row goes a moment later
  ASSERT_TRUE(advanceUntil(clock, [&] { return shownUuids() == QStringList{QStringLiteral("B")}; }));
  EXPECT_EQ(listedUuids().size(), 2);  // deletion only marks the record

  // The marked file now forms the whole shown list. Restoring it clears the mark, so it no longer
  // fits this filter and its row has to go.
  list->filesView().changeStatusSearch(filesList::kFilterDeleted);
  EXPECT_EQ(shownUuids(), QStringList{QStringLiteral("A")});
  list->restoreFile(file);
  EXPECT_EQ(file->deleted(), 0);
  EXPECT_TRUE(stored(QStringLiteral("files/A/deleted")).isNull());
  ASSERT_TRUE(advanceUntil(clock, [&] { return shownUuids().isEmpty(); }));
  clock.advance(0);
  // An active filter makes an empty view say that nothing matches, even though both files are
  // still listed.
  EXPECT_EQ(list->filesView().presentation().noFilesMessage, QStringLiteral("No matching files"));
}

TEST_F(FilesListTest, RenamingKeepsTheOldNameForBlankTextAndSavesAnyOtherTextAsTyped) {
  addListed({QStringLiteral("A"), QStringLiteral("Interview"), 30, 1000});
  loadAndWait();
  const QBFilePtr file = listed(QStringLiteral("A"));
  struct Case {
    QString typed;
    bool written;
    QString nameAfter;
  };
  const Case cases[] = {
      {QString(), false, QStringLiteral("Interview")},
      {QStringLiteral("   \t"), false, QStringLiteral("Interview")},
      {QStringLiteral("Interview"), false, QStringLiteral("Interview")},
      {QStringLiteral(" <b>Take 2</b> "), true, QStringLiteral(" <b>Take 2</b> ")},
  };
  // The cases share one file and run in order: the first three leave the name as it was, so the
  // last still starts from "Interview".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    // Clears the stamp before each case, so a number found afterwards can only come from that
    // case's own write.
    store->setValueAt(Path{QStringLiteral("files"), QStringLiteral("A"), QStringLiteral("updated")}, Value());
    clock.advance(0);
    const QModelIndex index = list->filesView().index(0, 0);
    // True is expected for blank and unchanged text as well: the edit counts as handled although
    // nothing is saved. The result is false for a file that may not be renamed, as the next test
    // shows.
    EXPECT_TRUE(list->filesView().setData(index, c.typed, Qt::EditRole));
    clock.advance(0);
    EXPECT_EQ(file->name(), c.nameAfter);
    EXPECT_EQ(stored(QStringLiteral("files/A/name")).toString(), c.nameAfter);
    EXPECT_EQ(stored(QStringLiteral("files/A/updated")).isNumber(), c.written);
    EXPECT_EQ(list->filesView().data(index, Qt::DisplayRole).toString(), c.nameAfter);
  }
}

TEST_F(FilesListTest, FilesOfUnknownAudioAndVideoTypeAreRenamedClipsAreNot) {
  struct Case {
    qint64 fileType;
    bool renamed;
  };
  const Case cases[] = {{-1, true}, {0, true}, {1, true}, {2, false}, {4, false}};
  for (const Case& c : cases) {
    // Adding one keeps the minus sign out of the uuid: type -1 gives T0, type 0 gives T1 and type
    // 4 gives T5.
    const QString uuid = QStringLiteral("T%1").arg(c.fileType + 1);
    addListed({uuid, QStringLiteral("Take"), 30, 1000, 0, QStringLiteral("u1"), c.fileType});
  }
  loadAndWait();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileType);
    const QString uuid = QStringLiteral("T%1").arg(c.fileType + 1);
    const QBFilePtr file = listed(uuid);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileType(), c.fileType);
    // These files share one creation time, so the test does not assume an order among them and
    // looks up the row by the file itself.
    const auto& shown = list->filesView().filesSearchResults();
    const int row = int(std::find(shown.begin(), shown.end(), file) - shown.begin());
    // If the file is not shown, find() returns the end and row equals the size. The test stops
    // here before an index is made from it.
    ASSERT_LT(row, int(shown.size()));
    const QModelIndex index = list->filesView().index(row, 0);
    EXPECT_EQ(list->filesView().flags(index).testFlag(Qt::ItemIsEditable), c.renamed);
    // The model has to refuse the edit itself; a cleared editable flag alone would not stop code
    // that calls setData directly.
    EXPECT_EQ(list->filesView().setData(index, QStringLiteral("Renamed"), Qt::EditRole), c.renamed);
    const QString expected = c.renamed ? QStringLiteral("Renamed") : QStringLiteral("Take");
    EXPECT_EQ(file->name(), expected);
    const QString path = QStringLiteral("files/%1/name").arg(uuid);
    // After a rename this waits for the write to reach the store. For a clip the stored name is
    // "Take" from the start, so the wait ends at once.
    EXPECT_TRUE(waitUntil([&] { return stored(path).toString() == expected; }));
  }
}

// ---- Opening ---------------------------------------------------------------------------------

TEST_F(FilesListTest, OpeningReturnsToTheOpenFileLoadsAnotherAndIgnoresUntranscribedRows) {
  // The falling creation times fix the rows that the test clicks by number: OPEN is row 0, OTHER
  // row 1 and PROC row 2.
  addListed({QStringLiteral("OPEN"), QStringLiteral("Open"), 30, 3000});
  addListed({QStringLiteral("OTHER"), QStringLiteral("Other"), 30, 2000});
  addListed({QStringLiteral("PROC"), QStringLiteral("Processing"), 20, 1000});
  loadAndWait();
  ASSERT_EQ(shownUuids(), (QStringList{QStringLiteral("OPEN"), QStringLiteral("OTHER"), QStringLiteral("PROC")}));
  ad.setCurrentFile(listed(QStringLiteral("OPEN")));
  QSignalSpy returned(list.get(), &FilesListController::returnToCurrentFileRequested);
  QSignalSpy loads(list.get(), &FilesListController::loadFileRequested);

  // Neither an untranscribed row nor a row number past the end may send a signal; the sum of both
  // counters covers the two signals in one check.
  list->didDoubleClickOnRow(2);  // status 20
  list->didDoubleClickOnRow(7);  // no such row
  EXPECT_EQ(returned.count() + loads.count(), 0);
  EXPECT_FALSE(list->filesView().flags(list->filesView().index(2, 0)) & Qt::ItemIsSelectable);

  list->didDoubleClickOnRow(0);
  EXPECT_EQ(returned.count(), 1);
  // Puts the app in the state of someone who already holds edit access to the open file. Loading
  // another file must clear all three flags, or that access would carry over to it.
  ad.setHasSetInitialFileAccess(true);
  ad.setOtherSystemHeldFileAccess(true);
  ad.setHasFullAccess(true);  // the editor of the open file
  list->didDoubleClickOnRow(1);
  ASSERT_EQ(loads.count(), 1);
  EXPECT_EQ(loads.at(0).at(0).value<QBFilePtr>(), listed(QStringLiteral("OTHER")));
  EXPECT_FALSE(ad.hasSetInitialFileAccess());
  EXPECT_FALSE(ad.otherSystemHeldFileAccess());
  EXPECT_FALSE(ad.hasFullAccess());  // not the new file's editor before its first access decision

  // Row 1 opened a moment ago, so the mode is the one thing that now stands in the way, and the
  // count of loads stays at 1.
  ad.setCurrentMode(QBViewingModeTranscript);  // only from the files list
  list->openSelectedFile(1);
  EXPECT_EQ(loads.count(), 1);
}

// ---- Synced transcripts ----------------------------------------------------------------------

TEST_F(FilesListTest, EvictionKeepsAFileStamped899SecondsBeforeTheTickAndEvictsOne901Before) {
  addListed({QStringLiteral("A"), QStringLiteral("A"), 30, 1000});
  addListed({QStringLiteral("B"), QStringLiteral("B"), 30, 2000});
  addListed({QStringLiteral("OPEN"), QStringLiteral("Open"), 30, 3000});
  addListed({QStringLiteral("PROC"), QStringLiteral("Processing"), 20, 4000});
  loadAndWait();
  const QBFilePtr a = listed(QStringLiteral("A"));
  const QBFilePtr b = listed(QStringLiteral("B"));
  const QBFilePtr open = listed(QStringLiteral("OPEN"));
  const QBFilePtr processing = listed(QStringLiteral("PROC"));
  for (const auto& f : {a, b, open}) synced->addFileToSyncedTranscripts(f);
  // Goes through the records controller, which passes the stamp on to the cache it was given in
  // SetUp.
  records->updateTimestampForFile(a);
  // Stamped by the cache's clock, the one that later evicts it.
  EXPECT_EQ(a->syncedTranscriptEvictionTime(), kNow / 1000.0 + SyncedTranscripts::kEvictionDelaySeconds);
  const double stampA = a->syncedTranscriptEvictionTime() - SyncedTranscripts::kEvictionDelaySeconds;
  // At the tick, 899 s after a's stamp, a is due at 900 and has one second left, while b is due at
  // 898 and is one second over.
  b->setSyncedTranscriptEvictionTime(stampA - 2 + SyncedTranscripts::kEvictionDelaySeconds);  // stamped 2 s earlier
  // A due time of 0 is long past, so being the current file is the only thing that can keep this
  // one.
  open->setSyncedTranscriptEvictionTime(0);
  ad.setCurrentFile(open);

  // The clock moves by a distance, not to a point in time, so the target in milliseconds has the
  // present time taken off.
  clock.advance(static_cast<qint64>((stampA + 899) * 1000) - clock.now());
  synced->evictExpiredSyncedTranscripts();
  EXPECT_EQ(ad.syncedTranscripts().count(a), 1u);  // 899 s after its stamp
  EXPECT_EQ(ad.syncedTranscripts().count(b), 0u);  // 901 s after its stamp
  EXPECT_FALSE(b->transcriptMetadataRef());
  // Eviction takes back the whole state and not just the cache entry: the transcript reference is
  // dropped and the due time returns to 0.
  EXPECT_EQ(b->syncedTranscriptEvictionTime(), 0);
  EXPECT_EQ(ad.syncedTranscripts().count(open), 1u);        // the open file, even with 0
  EXPECT_EQ(ad.syncedTranscripts().count(processing), 1u);  // still being transcribed

  // That is 10,000 s, far beyond the one second a had left. The file in transcription still stays,
  // as its due time is the largest double.
  clock.advance(10'000'000);
  synced->evictExpiredSyncedTranscripts();
  EXPECT_EQ(ad.syncedTranscripts().count(a), 0u);
  EXPECT_EQ(ad.syncedTranscripts().count(open), 1u);
  EXPECT_EQ(ad.syncedTranscripts().count(processing), 1u);

  // Adding again keeps the eviction time; evicting all empties the cache.
  const double kept = processing->syncedTranscriptEvictionTime();
  synced->addFileToSyncedTranscripts(processing);
  EXPECT_EQ(processing->syncedTranscriptEvictionTime(), kept);
  // Unlike eviction by time, this spares neither the open file nor the one in transcription.
  synced->evictAllSyncedTranscripts();
  EXPECT_TRUE(ad.syncedTranscripts().empty());
  synced->removeFileFromSyncedTranscripts(a);  // not in the cache: nothing happens
  EXPECT_TRUE(ad.syncedTranscripts().empty());
}

TEST_F(FilesListTest, AFileBeingTranscribedBecomesTranscribedWhenTheServiceSetsStatus30) {
  addListed({QStringLiteral("PROC"), QStringLiteral("Processing"), 20, 1000});
  loadAndWait();
  const QBFilePtr file = listed(QStringLiteral("PROC"));
  QSignalSpy rowChanges(&list->filesView(), &QBFilesTableModel::dataChanged);

  // The transcript comes first and the status after it. The detour over 40 then shows that the
  // file does not simply take on whatever status the record holds.
  store->setValueAt(Path{QStringLiteral("transcripts"), QStringLiteral("PROC"), QStringLiteral("words")}, Value(1));
  clock.advance(0);
  store->setValueAt(Path{QStringLiteral("files"), QStringLiteral("PROC"), QStringLiteral("status")}, Value(40));
  clock.advance(0);
  EXPECT_EQ(file->status(), 20);  // only 30 counts
  store->setValueAt(Path{QStringLiteral("files"), QStringLiteral("PROC"), QStringLiteral("status")}, Value(30));
  ASSERT_TRUE(advanceUntil(clock, [&] { return rowChanges.count() > 0; }));
  EXPECT_EQ(file->status(), 30);
  // The due time falls from the largest double to 900 s from now: once transcribed, the file is
  // subject to eviction like the others.
  EXPECT_EQ(file->syncedTranscriptEvictionTime(), kNow / 1000.0 + 900.0);
  EXPECT_TRUE(list->filesView().flags(list->filesView().index(0, 0)) & Qt::ItemIsSelectable);
}

// ---- An editor drop under way -----------------------------------------------------------------

TEST_F(FilesListTest, AnEditorDropGoesBackOnceEachOfItsFilesIsTakenUpByTheService) {
  loadAndWait();
  // Any document marks a drop as under way; the list never reads it.
  static int document = 0;
  // The pointer is really the address of an int, so it must not be read as a document or freed.
  // The empty deleter sees to the second when the last owner lets go.
  ad.setDroppedXMLDoc(XmlDocumentPtr(reinterpret_cast<XmlDocument*>(&document), [](XmlDocument*) {}));
  ad.setDroppedFilesAwaitingProcessing({QStringLiteral("QUEUED"), QStringLiteral("DONE")});
  QSignalSpy sendBack(list.get(), &FilesListController::sendBackDroppedXMLRequested);

  // One file is listed while it waits behind another job, one only once it was transcribed.
  addListed({QStringLiteral("QUEUED"), QStringLiteral("Queued"), 10, 1000});
  addListed({QStringLiteral("DONE"), QStringLiteral("Done"), 30, 1001});
  ASSERT_TRUE(advanceUntil(clock, [&] { return ad.files().size() == 2; }));
  clock.advance(0);
  // DONE is struck off as soon as it is listed, since status 30 is past the waiting stage. QUEUED
  // has status 10 and holds the whole drop back.
  EXPECT_EQ(ad.droppedFilesAwaitingProcessing(), QStringList{QStringLiteral("QUEUED")});
  EXPECT_EQ(sendBack.count(), 0);

  // The service takes up the queued file: the library goes back, once.
  store->setValueAt(Path{QStringLiteral("files"), QStringLiteral("QUEUED"), QStringLiteral("status")}, Value(20));
  ASSERT_TRUE(advanceUntil(clock, [&] { return sendBack.count() > 0; }));
  EXPECT_TRUE(ad.droppedFilesAwaitingProcessing().isEmpty());
  store->setValueAt(Path{QStringLiteral("files"), QStringLiteral("QUEUED"), QStringLiteral("status")}, Value(30));
  // The first call delivers the change of status and the second gives a turn to work queued by it,
  // so a repeated request would have shown up by now.
  clock.advance(0);
  clock.advance(0);
  EXPECT_EQ(sendBack.count(), 1);
}

// ---- Service status --------------------------------------------------------------------------

TEST_F(FilesListTest, TheServiceStatusFollowsTheThreeWordsAndIgnoresOthers) {
  CloudController cloud(ad);
  QSignalSpy refreshes(&cloud, &CloudController::refreshPendingViewRequested);
  cloud.setupStatusObserver();
  // The order matters: "maintenance" follows "unavailable", so its -1 is the value left from
  // before. An unknown word changes nothing in the status, though a refresh is still awaited for
  // it.
  const std::pair<const char*, qint64> cases[] = {
      {"delayed", 0}, {"unavailable", -1}, {"maintenance", -1}, {"normal", 1}};
  int expectedRefreshes = 0;
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    store->setValueAt(Path{QStringLiteral("status")}, Value(text));
    ++expectedRefreshes;
    ASSERT_TRUE(advanceUntil(clock, [&] { return refreshes.count() >= expectedRefreshes; }));
    EXPECT_EQ(ad.externalServiceStatus(), expected);
  }
}

// ---- Log out ---------------------------------------------------------------------------------

TEST(FilesListLogOut, DeletingTheClientCacheLeavesTheEmbeddedStoresDataIntact) {
  QTemporaryDir folder;
  const QString storeFile = folder.filePath(QStringLiteral("store.sqlite"));
  // Shared by three clients in turn, so the data read back at the end cannot come from the memory
  // of the client that wrote it.
  auto store = std::make_shared<clouddb::SqliteStore>(storeFile);
  AppState ad;
  UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
  LocalFileData localData(defaults);
  QBVideoThumbnailManager thumbnails;
  MediaFileHelpers helpers(&ad);
  FileRecordsController records(ad, localData, thumbnails, helpers);
  SyncedTranscripts synced(ad);
  QString cacheFolder;
  {
    clouddb::Database db(store, QStringLiteral("log-out-test"));
    // Gives this client a cache folder of its own, apart from the store's file. That folder is
    // what logging out has to remove.
    db.setPersistenceEnabled(true);
    db.setPrincipal(clouddb::Principal::service());
    cacheFolder = db.localCacheFolder();
    db.rootReference().child(QStringLiteral("files/A/name")).setValue(QStringLiteral("Kept"));
    db.rootReference().child(QStringLiteral("files/A")).keepSynced(true);
    // The value must have reached the store before the cache is dropped. A write still pending
    // would leave nothing for the second client to read.
    ASSERT_TRUE(waitUntil([&] { return db.pendingWriteCount() == 0; }));
    ASSERT_TRUE(QFileInfo::exists(cacheFolder));

    // Declared after db, so it is destroyed before it when the block ends and does not outlive the
    // client it points to.
    FilesListController list(ad, defaults, records, localData, thumbnails, synced);
    list.setDatabase(&db);
    // The log-out sequence of the files list: stop following, evict, drop the client's cache.
    list.stopFiles();
    synced.evictAllSyncedTranscripts();
    list.deleteFirebaseCache();
    EXPECT_FALSE(QFileInfo::exists(cacheFolder));
    EXPECT_TRUE(QFileInfo::exists(storeFile));
  }
  // Another client of the same file store still reads the data.
  clouddb::Database reader(store, QStringLiteral("log-out-reader"));
  reader.setPrincipal(clouddb::Principal::service());
  QString name;
  // The callback fills a local by reference, so the test has to wait for the answer before it can
  // leave the scope.
  reader.rootReference().child(QStringLiteral("files/A/name")).readOnce([&](const clouddb::Snapshot& s) {
    name = s.stringValue();
  });
  ASSERT_TRUE(waitUntil([&] { return !name.isEmpty(); }));
  EXPECT_EQ(name, QStringLiteral("Kept"));

  // Without offline persistence there is no cache of the client's own: nothing is removed.
  clouddb::Database plain(store, QStringLiteral("no-cache"));
  // The same call on a client without a cache folder must not fall back on the store's own file.
  FilesListController list(ad, defaults, records, localData, thumbnails, synced);
  list.setDatabase(&plain);
  list.deleteFirebaseCache();
  EXPECT_TRUE(QFileInfo::exists(storeFile));
}

// ---- The view's rules --------------------------------------------------------------------------

TEST(FilesListRules, SearchIgnoresCaseAndDiacriticsFromTwoCharacters) {
  struct Case {
    const char* name;
    const char* search;
    bool matches;
  };
  // The search text is looked for inside the name, both in folded form: "aß" becomes "ass" and is
  // found in "strasse", while "strase" is not, as the second s is missing. A single letter is no
  // search yet, so "x" matches "Interview" although "xq" does not.
  const Case cases[] = {
      {"Café interview", "Cafe", true},  {"cafe interview", "CAFÉ", true}, {"Ångström", "angs", true},
      {"STRASSE", "strasse", true},      {"Interview", "xq", false},       {"Interview", "x", true},  // too short
      {"Noël", "noel", true},            {"Zoë", "zoe", true},             {"", "ab", false},
      // The sharp s is two letters to a case-insensitive comparison, the capital one too.
      {"Straße", "strasse", true},       {"STRASSE", "straße", true},      {"STRAẞE", "strasse", true},
      {"Straße", "STRAẞE", true},        {"Maße", "masse", true},          {"Straße", "strase", false},
      {"Gießen", "GIESSEN", true},       {"Straße", "aß", true},           {"Ofﬁce", "office", true},
      {"İstanbul", "istan", true},       {"ÉCOLE", "école", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.search);
    QBFile file;
    file.setName(QString::fromUtf8(c.name));
    // Transcribed, not deleted and with filter 0, the file passes the status rule in every case,
    // so the name alone decides.
    file.setStatus(30);
    EXPECT_EQ(filesList::fileMatches(file, QString::fromUtf8(c.search), 0), c.matches);
  }
}

TEST(FilesListRules, FoldedTextsOfBothSearches) {
  struct Case {
    const char* text;
    const char* folded;
  };
  // Compares the folded text exactly. Matching by containment can hide a slip in the folding,
  // because an error outside the matched part goes unnoticed there.
  const Case cases[] = {
      {"Straße", "strasse"}, {"STRAẞE", "strasse"}, {"ẞ", "ss"},       {"ß", "ss"},   {"Café", "cafe"},
      {"ÅNGSTRÖM", "angstrom"}, {"ﬁne", "fine"},   {"plain", "plain"}, {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filesList::foldedForSearch(QString::fromUtf8(c.text)), QString::fromUtf8(c.folded)) << c.text;
  }
}

TEST(FilesListRules, StatusFiltersAndTheJoiningRuleOfAddedFiles) {
  struct Case {
    qint64 status;
    qint64 deleted;
    qint64 filter;
    bool shown;   // by the search
    bool joins;   // as an added file
  };
  // Filter 0 shows files that are not deleted, -1 the deleted ones, and another value the
  // undeleted files with just that status. The last two rows of the table show where joining is
  // looser: under 20 a file at 10 joins, and under 50 a deleted file at 50 does, though a search
  // would show neither.
  const Case cases[] = {
      {30, 0, 0, true, true},    {30, 0, -1, false, false}, {30, 1, -1, true, true},   {30, 1, 0, false, false},
      {40, 0, 40, true, true},   {40, 0, 30, false, false}, {20, 0, 0, true, true},    {20, 0, 20, true, true},
      {20, 0, 30, false, false}, {20, 0, -1, false, false}, {10, 0, 20, false, true},  {50, 1, 50, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("status %1 deleted %2 filter %3").arg(c.status).arg(c.deleted).arg(c.filter).toStdString());
    QBFile file;
    file.setStatus(c.status);
    file.setDeleted(c.deleted);
    EXPECT_EQ(filesList::fileMatches(file, QString(), c.filter), c.shown);
    EXPECT_EQ(filesList::addedFileJoinsShownList(file, c.filter), c.joins);
  }
}

TEST(FilesListRules, TheStatusPopUpIsUsableOnlyForTranscribedFilesWhileConnected) {
  struct Case {
    qint64 status;
    bool connected;
    bool enabled;
  };
  // The values 29 and 30 lie on either side of the limit. The two rows without a connection show
  // that a sufficient status is not enough by itself.
  const Case cases[] = {{10, true, false}, {20, true, false}, {29, true, false}, {30, true, true},
                        {50, true, true},  {30, false, false}, {50, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("status %1 connected %2").arg(c.status).arg(c.connected).toStdString());
    QBFile file;
    file.setStatus(c.status);
    EXPECT_EQ(filesList::statusPopUpIsEnabled(file, c.connected), c.enabled);
  }
}

TEST(FilesListRules, TheListedFileWithAUuidIsTheFirstOneListedUnderIt) {
  auto make = [](const char* uuid) {
    auto file = std::make_shared<QBFile>();
    file->setUuid(QString::fromLatin1(uuid));
    return file;
  };
  // The null entry has to be stepped over: B comes after it and must still be found. A stands at 0
  // and 3, and comparing pointers shows that the first one wins.
  const std::vector<QBFilePtr> files{make("A"), nullptr, make("B"), make("A")};
  EXPECT_EQ(filesList::listedFileWithUUID(files, QStringLiteral("A")), files[0]);
  EXPECT_EQ(filesList::listedFileWithUUID(files, QStringLiteral("B")), files[2]);
  EXPECT_EQ(filesList::listedFileWithUUID(files, QStringLiteral("C")), nullptr);
}

TEST(FilesListRules, MessagesLayoutsAndEditableNames) {
  // As the number of files still to load, the largest value means that the load is under way. The
  // view then shows the loading message and holds back the one about having no files.
  const qint64 loading = std::numeric_limits<qint64>::max();
  EXPECT_TRUE(filesList::presentation(loading, 0, QString(), 0).loadingMessageVisible);
  EXPECT_FALSE(filesList::presentation(loading, 0, QString(), 0).noFilesMessageVisible);
  EXPECT_EQ(filesList::presentation(0, 0, QString(), -1).noFilesMessage, QStringLiteral("No matching files"));
  // Two letters count as a search, so an empty result is a failed match. The single letter in the
  // next check is too short to count, and the message is the one for an empty list.
  EXPECT_EQ(filesList::presentation(0, 0, QStringLiteral("ab"), 0).noFilesMessage, QStringLiteral("No matching files"));
  EXPECT_EQ(filesList::presentation(0, 0, QStringLiteral("a"), 0).noFilesMessage,
            QStringLiteral("Transcribed files will be shown here"));
  EXPECT_FALSE(filesList::presentation(0, 3, QString(), 0).containerVisible);

  // The limit itself belongs to the large layout: 1660 is large, and half a unit less is not.
  EXPECT_FALSE(filesList::filesLayoutIsLarge(1659.5));
  EXPECT_TRUE(filesList::filesLayoutIsLarge(1660));

  for (const auto& [type, editable] : std::initializer_list<std::pair<qint64, bool>>{
           {-1, true}, {0, true}, {1, true}, {2, false}, {5, false}, {6, false}}) {
    QBFile file;
    file.setFileType(type);
    EXPECT_EQ(filesList::nameIsEditable(file), editable) << type;
  }
}

}  // namespace
