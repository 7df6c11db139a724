/*
 * Checks how the start time of a recording is found from its timecode track and where it ends up.
 * A sample's bytes become a frame count, and the count times the frame duration becomes the start.
 * The tests begin with those pure functions, go on to the tracks the media layer reports, and then
 * let IntakeController run a reader on real files. A reader sits in the set of `ad` while it
 * works, so the tests wait for that set to empty before looking at results. For a pending file
 * only the object is filled; for an opened file the values are also written to the database.
 */
#include "MetadataFixtures.h"
#include "support/TestSupport.h"
#include "state/AppState.h"
#include "cloud/DatabaseReference.h"
#include "intake/AVTimecodeReader.h"
#include "intake/IntakeController.h"
#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/MainQueue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace intakefixtures;

namespace {

// Makes small movies and runs readers on them. `intake` is built on `ad`, so `ad` has to be
// declared first.
class TimecodeTracks : public Files {
 protected:
  // A short MOV with a 64x48 picture, a tone and a timecode track starting at `timecode`.
  QString mov(const QString& name, const QString& rate, const QString& timecode, const QStringList& extra = {}) {
    const QString path = dir.filePath(name);
    // An empty timecode leaves the option out, which gives a movie without a timecode track. The
    // extra options stand before the path because ffmpeg applies output options to the file named
    // after them.
    encode(QStringList{"-f", "lavfi", "-i", "testsrc=d=0.2:s=64x48:r=" + rate, "-f", "lavfi", "-i", "sine=d=0.2",
                       "-shortest", "-c:v", "mpeg4", "-c:a", "pcm_s16le"} +
           (timecode.isEmpty() ? QStringList{} : QStringList{"-timecode", timecode}) + extra + QStringList{path});
    return path;
  }
  // Sets the asset only, with no media files; the path may be damaged or missing, since failures
  // to load are tested through here as well.
  QBFilePendingPtr pendingFor(const QString& path) {
    auto p = std::make_shared<QBFilePending>();
    p->setAsset(MediaAsset::assetWithPath(path));
    return p;
  }
  // Runs the reader the way the import does and waits until it has left the set.
  void readAll() {
    // An empty set passes at once, so startTimecodeReader must have been called before. A timeout
    // ends only this helper, not the test calling it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ad.timecodeReaders().empty(); }));
  }
  AppState ad;
  IntakeController intake{ad};
};

TEST(TimecodeSamples, DecodesEachSubtypeOrCountsFrameZero) {
  using timecodetrack::Description;
  // The length of one frame in seconds: 30000/1001 is about 29.97 frames a second.
  const MediaTime ntsc = MediaTime::make(1001, 30000);
  struct Row {
    const char* name;
    Description description;
    QByteArray data;
    std::optional<int64_t> frames;  // none: the sample cannot be read
    bool smpte;
  };
  // The numbers sit at the edges of the integer types. 0x90000000 is 2415919104, which would turn
  // negative in a signed 32-bit integer; 0x00015f90 is 90000, and the ff bytes after it must not
  // count. A frame count of 0 for a foreign subtype is a result, unlike the two short samples,
  // which give none.
  const std::vector<Row> rows = {
      {"tmcd 29.97 drop frame", {"tmcd", 1, ntsc, 30, ""}, be32(107892), 107892, true},
      {"tmcd negative, sign-extended", {"tmcd", 0, MediaTime::make(1, 25), 25, ""}, be32(uint32_t(-250)), -250, true},
      {"tc64 past 2^31 stays positive", {"tc64", 0, MediaTime::make(1, 25), 25, ""},
       QByteArray::fromHex("0000000090000000"), int64_t(0x90000000), true},
      {"tmcd reads only its first 4 bytes", {"tmcd", 0, MediaTime::make(1, 25), 25, ""},
       QByteArray::fromHex("00015f90ffffffff"), 90000, true},
      {"another subtype counts as frame 0", {"cdat", 0, MediaTime::make(1, 25), 25, ""}, QByteArray(), 0, false},
      {"tmcd shorter than 4 bytes", {"tmcd", 0, MediaTime::make(1, 25), 25, ""}, QByteArray(3, '\0'), std::nullopt, false},
      {"tc64 shorter than 8 bytes", {"tc64", 0, MediaTime::make(1, 25), 25, ""}, be32(1), std::nullopt, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto sample = timecodetrack::decodeSample(row.description, row.data);
    ASSERT_EQ(sample.has_value(), row.frames.has_value());
    // Rows without a sample are done here; going on would dereference an empty optional.
    if (!sample) continue;
    EXPECT_EQ(sample->frameCount, *row.frames);
    EXPECT_EQ(sample->smpte.has_value(), row.smpte);
  }
  // 107892 frames of 29.97 drop frame is 01:00:00;00.
  const auto df = timecodetrack::decodeSample({"tmcd", 1, ntsc, 30, ""}, be32(107892));
  // An hour at 30 numbers a second has 108000 of them. Drop frame skips 2 in every minute except
  // each tenth, so 54 x 2 = 108 are left out and 107892 frames reach exactly 01:00:00;00.
  EXPECT_EQ(df->smpte->hours, 1);
  EXPECT_EQ(df->smpte->minutes, 0);
  EXPECT_EQ(df->smpte->frames, 0);
  EXPECT_TRUE(timecodetrack::decodeSample({"tmcd", 0, MediaTime::make(1, 25), 25, ""}, be32(uint32_t(-250)))->smpte->isNegative());

  // The start is frames x the frame duration; nothing when that duration is unknown or too large.
  EXPECT_EQ(timecodetrack::startForFrameCount(107892, ntsc), MediaTime::make(107892LL * 1001, 30000));
  EXPECT_FALSE(timecodetrack::startForFrameCount(10, MediaTime::invalid()).isValid());
  // 2^62 x 1001 does not fit in 64 bits; the result must be invalid rather than a wrapped number.
  EXPECT_FALSE(timecodetrack::startForFrameCount(int64_t(1) << 62, ntsc).isValid());
}

TEST_F(TimecodeTracks, TheMediaLayerDescribesTimecodeTracks) {
  const QString path = mov("df.mov", "30000/1001", "01:00:00;00", {"-metadata:s:v", "reel_name=REEL7"});
  if (IsSkipped() || HasFatalFailure()) return;
  const MediaAssetPtr asset = MediaAsset::assetWithPath(path);
  const auto tracks = asset->tracksWithMediaType(MediaType::Timecode);
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0]->mediaSubtype, "tmcd");
  // Bit 0 marks drop frame; it is masked so that other flags do not disturb the check.
  EXPECT_EQ(tracks[0]->timecodeFlags & 1, 1u);
  EXPECT_EQ(tracks[0]->timecodeFrameDuration, MediaTime::make(1001, 30000));
  // The quanta is the whole number of frames counted per second, 30, although the true rate is
  // slightly lower.
  EXPECT_EQ(tracks[0]->timecodeFrameQuanta, 30u);
  // The reel name was given to the video stream when encoding, yet it is read back from the
  // timecode track.
  EXPECT_EQ(tracks[0]->timecodeSourceName, "REEL7");
  // A timecode track is neither picture nor sound: it adds nothing to the duration or the mix.
  EXPECT_EQ(asset->tracksWithMediaType(MediaType::Audio).size(), 1u);
  EXPECT_EQ(asset->tracksWithMediaType(MediaType::Video).size(), 1u);
}

TEST_F(TimecodeTracks, PendingFilesTakeTheFirstSample) {
  struct Row {
    const char* name;
    QString path;
    MediaTime start;
    MediaTime frameDuration;
    uint32_t quanta;
    bool dropFrame;
  };
  // For the first row 107892 x 1001 / 30000 is 3599.9964 s, not a full hour, because the start is
  // real elapsed time and not the clock reading. At 25 fps the two agree: 90000 / 25 = 3600 s.
  const std::vector<Row> rows = {
      {"29.97 drop frame 01:00:00;00", mov("a.mov", "30000/1001", "01:00:00;00"), MediaTime::make(107892LL * 1001, 30000),
       MediaTime::make(1001, 30000), 30, true},
      {"25 fps 01:00:00:00", mov("b.mov", "25", "01:00:00:00"), MediaTime::make(90000, 25), MediaTime::make(1, 25), 25,
       false},
      {"no timecode track: the start stays invalid", mov("c.mov", "25", ""), MediaTime::invalid(), MediaTime::invalid(),
       0, false},
  };
  if (IsSkipped() || HasFatalFailure()) return;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QBFilePendingPtr p = pendingFor(row.path);
    p->setTimecodeStart(MediaTime::make(5, 1));  // replaced whatever reading finds
    intake.startTimecodeReader(p);
    // The reader joins the set within the call, so the wait that follows cannot pass before it has
    // begun.
    EXPECT_EQ(ad.timecodeReaders().size(), 1u);
    readAll();
    EXPECT_EQ(p->timecodeStart(), row.start);
    // The row without a track also needs compare to treat two invalid times as equal.
    EXPECT_EQ(MediaTime::compare(p->timecodeStart(), row.start), 0);
    EXPECT_EQ(p->timecodeFrameDuration(), row.frameDuration);
    EXPECT_EQ(p->timecodeFrameQuanta(), row.quanta);
    EXPECT_EQ(p->timecodeIsDropFrame(), row.dropFrame);
  }
}

// The counterpart of the case without a track: there the asset loads and the old start is cleared,
// here loading fails and the old start of 7 s must survive.
TEST_F(TimecodeTracks, AReaderThatCannotLoadLeavesTheSetAndTheFieldsAlone) {
  // One file exists but is no movie, the other does not exist at all; both have to end the reader.
  const QString damaged = write("damaged.mov", QByteArray(64, 'x'));
  for (const QString& path : {damaged, dir.filePath("missing.mov")}) {
    SCOPED_TRACE(path.toStdString());
    const QBFilePendingPtr p = pendingFor(path);
    p->setTimecodeStart(MediaTime::make(7, 1));
    intake.startTimecodeReader(p);
    readAll();
    EXPECT_EQ(p->timecodeStart(), MediaTime::make(7, 1));
  }
  // Without an asset the reader ends too.
  intake.startTimecodeReader(std::make_shared<QBFilePending>());
  readAll();
}

// The start another reader of media facts gives: the first delay taken from the container.
std::optional<double> mediainfoStartSeconds(const QString& path) {
  // No value covers a missing tool, a run that does not finish in time and a file without a
  // container delay alike.
  const QString tool = QStandardPaths::findExecutable("mediainfo");
  if (tool.isEmpty()) return std::nullopt;
  QProcess p;
  p.start(tool, {"--Output=JSON", path});
  if (!p.waitForFinished(60000)) return std::nullopt;
  // Keys that are absent lead to an empty array, so unreadable output ends in no value. The tool
  // writes its numbers as JSON strings, which is why the delay is tested with isString and then
  // converted.
  const QJsonArray tracks = QJsonDocument::fromJson(p.readAllStandardOutput())["media"]["track"].toArray();
  for (const QJsonValue& track : tracks)
    if (track["Delay_Source"].toString().startsWith("Container") && track["Delay"].isString())
      return track["Delay"].toString().toDouble();
  return std::nullopt;
}

TEST_F(TimecodeTracks, StartsAgreeWithAnotherReader) {
  // A missing tool fails the test instead of skipping it, so the comparison cannot drop out
  // unnoticed.
  if (QStandardPaths::findExecutable("mediainfo").isEmpty()) {
    ADD_FAILURE() << "mediainfo not installed (scripts/setup installs it)";
    return;
  }
  // The third movie is not drop frame, so its start runs ahead of its label: 3599 x 24 + 12 =
  // 86388 frames, times 1001 / 24000, is 3603.0995 s.
  const std::vector<QString> paths = {mov("df.mov", "30000/1001", "01:00:00;00"), mov("b.mov", "25", "01:00:00:00"),
                                      mov("c.mov", "24000/1001", "00:59:59:12"), bwfOneHour()};
  if (IsSkipped() || HasFatalFailure()) return;
  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    const QBFilePendingPtr p = pendingFor(path);
    auto media = std::make_shared<QBMediaFile>();
    media->setUrl(QUrl::fromLocalFile(path));
    p->setMediaFiles({media});
    // True means the start was already taken from the file's own metadata; the track reader runs
    // only when that gave nothing.
    if (!intake.getBWFMP3TimecodeForFilePending(p, nullptr)) {
      intake.startTimecodeReader(p);
      readAll();
    }
    const std::optional<double> theirs = mediainfoStartSeconds(path);
    ASSERT_TRUE(theirs.has_value());
    ASSERT_TRUE(p->timecodeStart().isNumeric());
    // One millisecond is tight enough to catch a start taken from the clock reading: for the drop
    // frame movie that would be 3600 s, 3.6 ms off.
    EXPECT_NEAR(p->timecodeStart().seconds(), *theirs, 0.001);
  }
}

// Adds an in-memory database for files that already have a record. The database runs on the
// virtual clock, while the readers are waited for in real time.
class OpenedFileTimecode : public TimecodeTracks {
 protected:
  void SetUp() override {
    store = std::make_shared<clouddb::MemoryStore>();
    db = std::make_unique<clouddb::Database>(store, QStringLiteral("timecodetest"));
    // Acting as the service takes the place of a signed-in user, so no token is needed.
    db->setPrincipal(clouddb::Principal::service());
    clouddb::Reference root = db->rootReference();
    ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return db->isConnected(); }));
  }
  // The reference decides where the reader writes; the uuid is used for that path only and is not
  // set on the file.
  QBFilePtr fileFor(const QString& path, const QString& uuid) {
    auto file = std::make_shared<QBFile>();
    file->setAsset(MediaAsset::assetWithPath(path));
    file->setFileMetadataRef(makeDatabaseReference(db->reference("files/" + uuid)));
    return file;
  }
  // Looks into the store itself and not through the database client, so it sees only writes that
  // have arrived; call settle first.
  clouddb::Value stored(const QString& path) const { return store->valueAt(path.split('/')); }
  // The order counts: a reader issues its writes before it leaves the set. Checked the other way
  // round, the number of pending writes could be zero simply because none had been made yet.
  void settle() {
    ASSERT_TRUE(testsupport::waitUntil([&] { return ad.timecodeReaders().empty(); }));
    ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return db->pendingWriteCount() == 0; }));
  }

  VirtualClock clock;
  std::shared_ptr<clouddb::MemoryStore> store;
  std::unique_ptr<clouddb::Database> db;
};

TEST_F(OpenedFileTimecode, WritesEachMemberAndAZeroStartWhenNothingWasFound) {
  const QString df = mov("df.mov", "30000/1001", "01:00:00;00", {"-metadata:s:v", "reel_name=REEL7"});
  const QString none = mov("none.mov", "25", "");
  if (IsSkipped() || HasFatalFailure()) return;

  const QBFilePtr file = fileFor(df, "F1");
  intake.startTimecodeReader(file);
  settle();
  EXPECT_EQ(file->timecodeStart(), MediaTime::make(107892LL * 1001, 30000));
  EXPECT_EQ(file->timecodeFrameDuration(), MediaTime::make(1001, 30000));
  EXPECT_TRUE(file->timecodeIsDropFrame());
  EXPECT_EQ(file->timecodeSourceName(), "REEL7");
  EXPECT_TRUE(file->hasLoadedTimecode());
  EXPECT_EQ(file->timecodeFrameQuanta(), 0u);  // not a field the reader sets on a file
  // Times are stored as exact fractions, 107892 x 1001 over 30000, so nothing is lost to rounding.
  EXPECT_EQ(stored("files/F1/timecode/start").toString(), "107999892/30000s");
  EXPECT_EQ(stored("files/F1/timecode/frame_duration").toString(), "1001/30000s");
  EXPECT_TRUE(stored("files/F1/timecode/drop_frame").toBool());
  EXPECT_EQ(stored("files/F1/timecode/source_name").toString(), "REEL7");
  EXPECT_FALSE(stored("files/F1/updated").isNull());

  // No track: the start is stored as zero so a later load does not read again; nothing else.
  const QBFilePtr plain = fileFor(none, "F2");
  intake.startTimecodeReader(plain);
  settle();
  // The object keeps an invalid start while the database gets "0s", so the two differ on purpose:
  // only the loaded flag tells that reading has taken place.
  EXPECT_FALSE(plain->timecodeStart().isValid());
  EXPECT_TRUE(plain->hasLoadedTimecode());
  EXPECT_EQ(stored("files/F2/timecode/start").toString(), "0s");
  EXPECT_TRUE(stored("files/F2/timecode/frame_duration").isNull());
  EXPECT_TRUE(stored("files/F2/timecode/drop_frame").isNull());
  EXPECT_FALSE(stored("files/F2/updated").isNull());

  // A file that cannot be loaded writes nothing and is not marked loaded.
  const QBFilePtr missing = fileFor(dir.filePath("gone.mov"), "F3");
  intake.startTimecodeReader(missing);
  settle();
  EXPECT_FALSE(missing->hasLoadedTimecode());
  // The whole record must be absent, so not even `updated` was touched.
  EXPECT_TRUE(stored("files/F3").isNull());
}

}  // namespace
