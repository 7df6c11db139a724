// The record a verified upload creates, written to the in-memory store.
#include "ProcessorFixtures.h"
#include "cloud/DatabaseReference.h"
#include "cloud/LocalFileData.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "platform/system/UserDefaults.h"

#include <QImage>
#include "model/QBFile.h"
#include "model/QBMediaFile.h"

using namespace processorfixtures;
using clouddb::Value;
using testsupport::waitUntil;

namespace {

// Adds to the Processor fixture a pending file in the state after its upload and a way to list
// what was stored, so each test starts at createNewFileWithPendingFile.
class NewFileRecord : public Processor {
 protected:
  // The keys come in the order in which the stored object iterates. The first test compares them
  // with a sorted list, so it depends on that order being sorted.
  QStringList storedKeys(const QString& path) const {
    QStringList keys;
    for (const auto& [key, value] : stored(path).toObject()) keys.append(key);
    return keys;
  }
  // The file as the processor leaves it after a verified upload.
  QBFilePendingPtr uploaded(const QString& name) {
    const QBFilePendingPtr p = addPending(name);
    // The uuid ties everything together: it names the uploaded object here and later the paths
    // under files/ and files_new/ where the tests look.
    p->setRemotePath("http://127.0.0.1:4100/bucket/" + p->uuid() + ".m4a");
    auto media = std::make_shared<QBMediaFile>();
    media->setUrl(QUrl::fromLocalFile("/media/" + name + ".wav"));
    media->setFilePath("/media/" + name + ".wav");
    p->setMediaFiles({media});
    return p;
  }
};

// The thirteen members that a record has whatever the pending file holds. Each case adds its own
// extras to this list, so a member written unasked fails the comparison just like a missing one.
const QStringList kAlways = {"app_version", "created",  "diarisation", "duration", "file_type", "language", "media_files",
                             "name",        "owner",    "remove_profanities",     "status",    "updated",  "url"};

}  // namespace

// Each case sets some properties of a pending file, creates its record and checks the exact set of
// members, then the values that are the same for all cases.
TEST_F(NewFileRecord, MembersByWhatThePendingFileHas) {
  const struct {
    const char* name;
    std::function<void(QBFilePending&)> setUp;
    QStringList extra;  // members beyond the thirteen
    Value timecode;     // null: no block
  } cases[] = {
      {"a plain file", [](QBFilePending&) {}, {}, Value()},
      {"start only, non-drop",
       [](QBFilePending& p) { p.setTimecodeStart(MediaTime::make(3600, 1)); },
       {"timecode"},
       Value(Value::Object{{"start", "3600s"}})},
      {"the whole block",
       [](QBFilePending& p) {
         // 107,892 frames times 1001 gives 107,999,892, the numerator in the wanted
         // "107999892/30000s"; the fraction is stored as it stands, not reduced.
         p.setTimecodeStart(MediaTime::make(107892LL * 1001, 30000));
         p.setTimecodeFrameDuration(MediaTime::make(1001, 30000));
         p.setTimecodeIsDropFrame(true);
         p.setTimecodeSourceName("A001");
         p.setTimecodeFrameQuanta(30);
       },
       {"timecode"},
       Value(Value::Object{{"start", "107999892/30000s"}, {"frame_duration", "1001/30000s"}, {"drop_frame", true},
                           {"source_name", "A001"}})},
      {"an editor clip's names",
       [](QBFilePending& p) {
         // These three names each add a member to the record. The file type set with them does
         // not, because file_type is already among the thirteen.
         p.setFcpxClipName("Clip");
         p.setFcpxEventName("Event");
         p.setFcpxUID("UID-1");
         p.setFileType(2);
       },
       {"fcpx_clip_name", "fcpx_event_name", "fcpx_uid"},
       Value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QBFilePendingPtr p = uploaded(c.name);
    p->setDiarisation(true);
    // Runs after the shared settings, so a case could override them.
    c.setUp(*p);
    processor->createNewFileWithPendingFile(p);
    // The record is written asynchronously; reading the store before the writes have settled could
    // find it absent or partial.
    ASSERT_TRUE(writesSettled());
    const QString file = "files/" + p->uuid();
    QStringList expected = kAlways + c.extra;
    // The joined strings are compared instead of the lists so that a failure prints both sets of
    // names in full.
    expected.sort();
    EXPECT_EQ(storedKeys(file).join(' ').toStdString(), expected.join(' ').toStdString());
    EXPECT_FALSE(stored(file + "/media_files").toObject().empty());
    EXPECT_EQ(stored(file + "/status").toInt(), 10);
    EXPECT_EQ(stored(file + "/owner").toString(), "owner-uid-1");
    EXPECT_EQ(stored(file + "/app_version").toString(), "9.9.9");
    EXPECT_EQ(stored(file + "/url").toString(), p->remotePath());
    EXPECT_EQ(stored(file + "/duration").toInt(), 1000);
    EXPECT_TRUE(stored(file + "/diarisation").toBool());
    EXPECT_GT(stored(file + "/created").toInt(), 0);
    // A path that was never written reads as a null Value, so this one line also proves that a
    // file without a timecode gets no block.
    EXPECT_EQ(stored(file + "/timecode"), c.timecode);
    // The marker under files_new is a separate write that follows the record, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return stored("files_new/" + p->uuid()).toBool(); }));
    EXPECT_TRUE(ad.filesAwaitingCreation().contains(p->uuid()));
  }
}

TEST_F(NewFileRecord, CustomWordsUnderOrderedPushKeys) {
  const QBFilePendingPtr p = uploaded("words");
  // The words are deliberately not in alphabetical order, so storing them sorted would be noticed.
  p->setCustomWords({"zeta", "alpha", "mu"});
  processor->createNewFileWithPendingFile(p);
  ASSERT_TRUE(writesSettled());
  const Value::Object& words = stored("files/" + p->uuid() + "/custom_words").toObject();
  ASSERT_EQ(words.size(), 3u);
  QStringList inKeyOrder;
  // Push keys are 20 characters long and sort in the order of their creation. Walking the object
  // by key must therefore give the words back as the user entered them.
  for (const auto& [key, word] : words) {
    EXPECT_EQ(key.size(), 20);
    inKeyOrder.append(word.toString());
  }
  EXPECT_EQ(inKeyOrder, (QStringList{"zeta", "alpha", "mu"}));
}

TEST_F(NewFileRecord, TheMarkerFollowsTheWriteAndNothingElseIsStamped) {
  // A transcript file open meanwhile keeps its stamp.
  store->setValueAt({"files", "OPENFILE", "updated"}, Value(qint64(5)));
  auto open = std::make_shared<QBFile>();
  open->setFileMetadataRef(makeDatabaseReference(db->reference("files/OPENFILE")));
  ad.setCurrentFile(open);

  const QBFilePendingPtr p = uploaded("held");
  // With writes held, the record's write stays unfinished, which opens a window to check that the
  // marker has not been sent ahead of it.
  store->holdWrites(true);
  processor->createNewFileWithPendingFile(p);
  ASSERT_TRUE(waitUntil([&] { return store->heldWriteCount() == 1; }));
  EXPECT_TRUE(stored("files_new/" + p->uuid()).isNull());
  // Holding is switched off before the release, so the marker's write, which only follows the
  // record's, is not held in its turn.
  store->holdWrites(false);
  store->releaseWrites();
  ASSERT_TRUE(waitUntil([&] { return stored("files_new/" + p->uuid()).toBool(); }));
  ASSERT_TRUE(writesSettled());
  // The open file began with a stamp of 5; creating another file's record must leave it alone.
  EXPECT_EQ(stored("files/OPENFILE/updated").toInt(), 5);
}

TEST_F(NewFileRecord, AFailedWriteOrNoUserPutsTheFileBackWithAnAlert) {
  // The signed-out pass has to come last, because it clears the current user and nothing here
  // signs one in again.
  for (const bool signedOut : {false, true}) {
    SCOPED_TRACE(signedOut ? "signed out" : "the write fails");
    // Both passes share one fixture, so the list and the recorded alerts are emptied first;
    // otherwise the second pass would find the first one's alert.
    ad.setFilesPending({});
    shown = {};
    addPending("stays first");
    const QBFilePendingPtr p = uploaded("sent");
    // As after a verified upload: the file has left the list.
    ad.setFilesPending({ad.filesPending().front()});
    if (signedOut) ad.setCurrentUser(nullptr);
    else store->failNextWrite();
    processor->createNewFileWithPendingFile(p);
    ASSERT_TRUE(waitUntil([&] { return !shown.alerts.empty(); }));
    EXPECT_EQ(shown.alerts[0].message, "File could not be saved");
    EXPECT_TRUE(shown.alerts[0].informative.startsWith("“sent” could not be saved: ")) << shown.alerts[0].informative.toStdString();
    // The file returns at the end of the list, behind the one that never left.
    EXPECT_EQ(pendingNames(), (std::vector<QString>{"stays first", "sent"}));
    EXPECT_FALSE(ad.filesAwaitingCreation().contains(p->uuid()));
    // Waiting first makes the two null checks meaningful: a write still on its way would otherwise
    // arrive after them.
    ASSERT_TRUE(writesSettled());
    EXPECT_TRUE(stored("files/" + p->uuid()).isNull());
    EXPECT_TRUE(stored("files_new/" + p->uuid()).isNull());
    // Dismissing it changes nothing more.
    processor->alertDismissed(shown.alerts[0].id);
    EXPECT_EQ(pendingNames().size(), 2u);
  }
}

TEST_F(NewFileRecord, LocalDataAndThumbnailAreKeptForTheNewFile) {
  // The settings live in the test's temporary directory, so the user's own are neither read nor
  // changed.
  UserDefaults defaults(dir.filePath("settings.ini"));
  LocalFileData localData(defaults);
  QBVideoThumbnailManager thumbnails;
  processor->setLocalFileData(&localData);
  ad.setVideoThumbnailManager(&thumbnails);
  const QBFilePendingPtr p = uploaded("with picture");
  auto image = std::make_shared<QImage>(32, 18, QImage::Format_RGB32);
  image->fill(Qt::darkCyan);
  p->setThumbnail(image);
  processor->createNewFileWithPendingFile(p);
  ASSERT_TRUE(writesSettled());
  const QVariantMap entry = localData.entryForFileUUID(p->uuid());
  EXPECT_EQ(entry.value(localData::kLastMediaTime).toLongLong(), 0);
  EXPECT_EQ(entry.value(localData::kMediaFiles).toList().size(), 1);
  // A file that was just created has not been opened and has no downmix choice, so those keys must
  // be absent rather than stored with a default.
  EXPECT_FALSE(entry.contains(localData::kLastOpened));
  EXPECT_FALSE(entry.contains(localData::kMonoDownmix));
  // This local hides the fixture's stored() for the rest of the body, so the store cannot be
  // queried below it.
  const ImagePtr stored = thumbnails.getThumbnailForFileUUID(p->uuid());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), image->size());
  // The manager is a local of this test while `ad` outlives it, so the pointer is taken back
  // before the manager is destroyed.
  ad.setVideoThumbnailManager(nullptr);
}
