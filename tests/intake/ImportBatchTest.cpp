/*
 * Puts generated media and deliberately unusable files through the import and checks what reaches
 * the pending list, the alerts and the view refreshes. Paths become items through
 * createFileDataFromURLs, and addFilesData probes them in the background before the accepted ones
 * go into the list at the requested row. The helpers therefore wait until no batch is in progress
 * before a test looks at the shared AppState. Timecode readers can outlast their batch and are
 * waited for separately.
 */
#include "ImportFixtures.h"
#include "support/TestSupport.h"
#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "intake/IntakeController.h"
#include "intake/MediaImport.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "model/QBTimeConversions.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/UserDefaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <sys/stat.h>

using namespace intakefixtures;

namespace {

class ImportBatch : public MediaFiles {
 protected:
  void SetUp() override {
    // The settings live in the test's temporary folder, so the user's own are neither read nor
    // changed.
    defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.ini"));
    defaults->registerDefaults({{DefaultsKeys::QBRemoveProfanities, false},
                                {DefaultsKeys::QBDefaultDiarization, qint64(1)},
                                {DefaultsKeys::QBDefaultLanguage, QStringLiteral("en-US")}});
    intake.setDefaults(defaults.get());
  }
  void TearDown() override {
    // Timecode readers of imported files finish before the state goes.
    EXPECT_TRUE(testsupport::waitUntil([&] { return ad.timecodeReaders().empty(); }));
  }
  // Four pending files already in the list.
  std::vector<QBFilePendingPtr> fourRows() {
    // The returned pointers let a test check that the very same rows are still in the list, not
    // merely rows of the same name.
    std::vector<QBFilePendingPtr> rows;
    for (int i = 0; i < 4; ++i) {
      rows.push_back(std::make_shared<QBFilePending>());
      rows.back()->setName(QString("row %1").arg(i));
    }
    ad.setFilesPending(rows);
    return rows;
  }
  void import(const QList<QString>& paths, qsizetype index) {
    QList<QUrl> urls;
    for (const QString& p : paths) urls << url(p);
    importItems(intake.createFileDataFromURLs(urls), index);
  }
  // Shared by import and by tests that need items no path would give, such as an empty one. The
  // assertion ends this helper alone, so after a timeout the calling test still goes on to its own
  // checks.
  void importItems(const std::vector<QBFileDataItem>& items, qsizetype index) {
    intake.addFilesData(items, index);
    ASSERT_TRUE(testsupport::waitUntil([&] { return intake.batchesInProgress() == 0; }));
  }
  QStringList names() const {
    QStringList list;
    for (const auto& p : ad.filesPending()) list << p->name();
    return list;
  }

  // Members are destroyed in reverse order, so the declaration order matters: the spies go first,
  // then the controller, then the AppState it refers to, and last the defaults it was handed as a
  // plain pointer.
  std::unique_ptr<UserDefaults> defaults;
  AppState ad;
  IntakeController intake{ad};
  QSignalSpy alerts{&intake, &IntakeController::fileImportAlertRequested};
  QSignalSpy refreshes{&intake, &IntakeController::pendingViewRefreshRequested};
};

TEST(ImportContentType, ByExtension) {
  using mediaimport::ContentType;
  // The paths need not exist, since the type is judged by the extension alone, whatever its case.
  const std::vector<std::pair<const char*, ContentType>> rows = {
      {"/m/a.wav", ContentType::Conforming}, {"/m/a.MP4", ContentType::Conforming},
      {"/m/a.mov", ContentType::Conforming}, {"/m/a.mp3", ContentType::Conforming},
      {"/m/a.mxf", ContentType::Conforming},  // a movie container, though filed as an application type
      {"/m/a.txt", ContentType::NotConforming}, {"/m/a.pdf", ContentType::NotConforming},
      {"/m/a.qqqz", ContentType::Unknown}, {"/m/noextension", ContentType::Unknown},
  };
  for (const auto& [path, type] : rows) EXPECT_EQ(mediaimport::contentTypeOfPath(path), type) << path;

  // The import panel offers the same files by their extensions, then everything.
  const QStringList filters = mediaimport::importNameFilters();
  ASSERT_EQ(filters.size(), 2);
  EXPECT_EQ(filters.last(), QStringLiteral("All files (*)"));
  EXPECT_TRUE(filters.first().startsWith(QStringLiteral("Audio and video files (")));
  // The pattern must be followed by a space or the closing bracket; otherwise "*.mp4" would also
  // be found inside a longer pattern such as "*.mp4v".
  for (const char* pattern : {"*.wav", "*.mp3", "*.m4a", "*.mov", "*.mp4", "*.mxf"})
    EXPECT_TRUE(filters.first().contains(QLatin1String(pattern) + u' ') ||
                filters.first().contains(QLatin1String(pattern) + u')'))
        << pattern;
  EXPECT_FALSE(filters.first().contains(QStringLiteral("*.txt")));
  EXPECT_FALSE(filters.first().contains(QStringLiteral("*.pdf ")));
}

TEST_F(ImportBatch, AcceptedFilesGoInAtTheDropRowInBatchOrderAndOneAlertCoversTheRest) {
  const QString wav = speechWav();
  const QString text = write("notes.txt", "not media");
  const QString silent = videoOnlyMp4();
  const QString empty = write("empty.wav", "");
  const QString half = halfMp4();
  const QString mp4 = speechMp4();
  // A skip or fatal failure inside a fixture helper ends only that helper, so the test has to look
  // for it before using the paths.
  if (IsSkipped() || HasFatalFailure()) return;
  const auto before = fourRows();

  import({wav, text, silent, empty, half, mp4}, 1);
  // Row 1 is the drop position: "row 0" stays ahead, and the two accepted files, first and last of
  // the batch, go in side by side with no gaps for the four refused between them.
  EXPECT_EQ(names(), QStringList({"row 0", "speech", "speech", "row 1", "row 2", "row 3"}));
  EXPECT_EQ(ad.filesPending()[0], before[0]);
  EXPECT_EQ(ad.filesPending()[3], before[1]);
  // Four files were refused, yet one alert speaks for all of them.
  ASSERT_EQ(alerts.count(), 1);
  EXPECT_EQ(alerts[0][0].toString(),
            "One or more files are not supported audio or video files or did not contain an audio track so could not "
            "be imported.");
  EXPECT_EQ(alerts[0][1].toString(), "Supported files are audio and video files that contain at least one audio track.");
  EXPECT_EQ(refreshes.count(), 1);

  const QBFilePendingPtr audio = ad.filesPending()[1];
  const QBFilePendingPtr video = ad.filesPending()[2];
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(audio->uuid()).hasMatch());
  EXPECT_NE(audio->uuid(), video->uuid());
  EXPECT_EQ(audio->fileType(), 0);
  EXPECT_FALSE(audio->hasVideo());
  EXPECT_EQ(video->fileType(), 1);
  EXPECT_TRUE(video->hasVideo());
  EXPECT_EQ(audio->language(), "en-US");
  EXPECT_TRUE(audio->diarisation());
  EXPECT_FALSE(audio->removeProfanities());
  // The numbers count files, tracks and channels: one file with one track of one channel. The
  // two-channel file in a later test gives F1T1C2.
  EXPECT_EQ(audio->audioLayoutType(), "F1T1C1");
  // The duration is kept in milliseconds, converted from the asset's own.
  EXPECT_EQ(audio->duration(), qbtime::convertCMTimeToMilliseconds(audio->asset()->duration()));
  EXPECT_GT(audio->duration(), 500);
  EXPECT_TRUE(audio->audioMix());
  ASSERT_TRUE(audio->thumbnail());
  ASSERT_TRUE(video->thumbnail());
  // Thumbnails are limited to 320 pixels in width.
  EXPECT_LE(video->thumbnail()->width(), 320);
  EXPECT_NE(video->thumbnail(), audio->thumbnail());

  ASSERT_EQ(audio->mediaFiles().size(), 1);
  const QBMediaFilePtr m = audio->mediaFiles()[0];
  // The pending file and its media file share one asset instead of opening the file twice.
  EXPECT_EQ(m->asset(), audio->asset());
  EXPECT_EQ(m->url(), url(wav));
  EXPECT_EQ(m->filePath(), wav);
  EXPECT_FALSE(m->requiresSecurityAccess());
  EXPECT_TRUE(m->mediaOnline());
  EXPECT_TRUE(m->modificationDate().isValid());
  EXPECT_FALSE(m->isMP3());
  ASSERT_EQ(m->audioTracks().size(), 1);
  ASSERT_EQ(m->audioTracks()[0]->audioChannels().size(), 1);
  const QBAudioChannelPtr ch = m->audioTracks()[0]->audioChannels()[0];
  EXPECT_TRUE(ch->enabled());
  EXPECT_EQ(ch->parentAudioTrack().get(), m->audioTracks()[0].get());
}

TEST_F(ImportBatch, AnUndecodableVideoLeavesAgainAndTheOthersStayTogether) {
  const QString a = speechWav("a.wav");
  const QString broken = undecodableMp4();
  const QString b = speechWav("b.wav");
  if (IsSkipped() || HasFatalFailure()) return;
  fourRows();
  import({a, broken, b}, 1);
  // "a" and "b" end up next to each other at the drop row, so the broken file between them leaves
  // no hole and does not shift the later one.
  EXPECT_EQ(names(), QStringList({"row 0", "a", "b", "row 1", "row 2", "row 3"}));
  EXPECT_EQ(alerts.count(), 1);
}

TEST_F(ImportBatch, BatchesThatChangeNothingOrOnlyAppend) {
  const QString wav = speechWav();
  const QString text = write("notes.txt", "not media");
  if (IsSkipped() || HasFatalFailure()) return;
  fourRows();
  // An empty batch only refreshes; items without a URL or clip are skipped silently.
  importItems({}, 0);
  importItems({QBFileDataItem{}}, 0);
  // Each of the two batches refreshes the view once, although neither adds a row.
  EXPECT_EQ(refreshes.count(), 2);
  EXPECT_EQ(alerts.count(), 0);
  EXPECT_EQ(ad.filesPending().size(), 4u);
  // All refused: nothing changes, one alert.
  import({text, text}, 0);
  // The same refused file given twice still makes one alert.
  EXPECT_EQ(ad.filesPending().size(), 4u);
  EXPECT_EQ(alerts.count(), 1);
  // -1 and a position past the end both append.
  import({wav}, -1);
  import({wav}, 99);
  import({wav}, -7);
  EXPECT_EQ(names(), QStringList({"row 0", "row 1", "row 2", "row 3", "speech", "speech", "speech"}));
  // Still the alert of the refused batch; the three accepted ones added none.
  EXPECT_EQ(alerts.count(), 1);
}

TEST_F(ImportBatch, TwoBatchesGoInInTheOrderTheyWereGiven) {
  const QString a = speechWav("a.wav");
  const QString mp4 = speechMp4("b.mp4");
  if (IsSkipped() || HasFatalFailure()) return;
  // The first batch takes longer to probe (a video frame) than the second.
  intake.addFilesData(intake.createFileDataFromURLs({url(mp4)}), -1);
  // Given without waiting for the first, so both batches are in progress together.
  intake.addFilesData(intake.createFileDataFromURLs({url(a)}), 0);
  ASSERT_TRUE(testsupport::waitUntil([&] { return intake.batchesInProgress() == 0; }));
  EXPECT_EQ(names(), QStringList({"a", "b"}));
}

TEST_F(ImportBatch, FieldsByKindOfFileAndDefaults) {
  const QString speech = speechWav();
  const QString mp3 = dir.filePath("tone.MP3");
  encode({"-f", "lavfi", "-i", "sine=d=0.5", "-c:a", "libmp3lame", "-f", "mp3", mp3});
  // The copied audio has an extension of Unknown type. Such a file is not refused by its name;
  // what it contains decides.
  QFile::copy(speech, dir.filePath("speech.qqqz"));
  // iXML naming one track of a two-channel file.
  const QString ixml = wavFile("ixml.wav", 2,
                               {{"iXML", "<BWFXML><TRACK_LIST><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX>"
                                         "<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Boom</NAME></TRACK>"
                                         "</TRACK_LIST></BWFXML>"}});
  if (IsSkipped() || HasFatalFailure()) return;

  import({mp3, dir.filePath("speech.qqqz"), ixml}, -1);
  ASSERT_EQ(names(), QStringList({"tone", "speech", "ixml"}));
  EXPECT_EQ(alerts.count(), 0);
  EXPECT_TRUE(ad.filesPending()[0]->mediaFiles()[0]->isMP3());  // upper-case extension
  EXPECT_FALSE(ad.filesPending()[1]->mediaFiles()[0]->isMP3());
  const auto channels = ad.filesPending()[2]->mediaFiles()[0]->audioTracks()[0]->audioChannels();
  ASSERT_EQ(channels.size(), 2);
  // Interleave index 1 means the first channel, so "Boom" goes there, and the channel iXML does
  // not mention keeps an empty name.
  EXPECT_EQ(channels[0]->iXMLName(), "Boom");
  EXPECT_EQ(channels[1]->iXMLName(), "");
  EXPECT_EQ(ad.filesPending()[2]->audioLayoutType(), "F1T1C2");

  struct Row {
    const char* name;
    QString language;
    bool profanities;
    qint64 diarization;
    bool expectProfanities;
    bool expectDiarisation;
  };
  // Profanity removal needs the setting and a language that keeps it: French drops it even when
  // set. Diarisation is on for the value 1 and off for the others tried here, 0 and 2.
  const std::vector<Row> rows = {
      {"French turns profanity removal off", "fr", true, 1, false, true},
      {"English keeps it", "en-GB", true, 1, true, true},
      {"diarization 2 is not 1", "en-US", false, 2, false, false},
      {"diarization 0", "en-US", false, 0, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The defaults are changed after the controller was given them, so each import has to read the
    // current values.
    defaults->setString(DefaultsKeys::QBDefaultLanguage, row.language);
    defaults->setBool(DefaultsKeys::QBRemoveProfanities, row.profanities);
    defaults->setInteger(DefaultsKeys::QBDefaultDiarization, row.diarization);
    // Emptied so that index 0 below is the file imported with this row's settings.
    ad.setFilesPending({});
    import({speech}, -1);
    ASSERT_EQ(ad.filesPending().size(), 1u);
    EXPECT_EQ(ad.filesPending()[0]->language(), row.language);
    EXPECT_EQ(ad.filesPending()[0]->removeProfanities(), row.expectProfanities);
    EXPECT_EQ(ad.filesPending()[0]->diarisation(), row.expectDiarisation);
  }
}

TEST_F(ImportBatch, FilesThatAreNotPlainMediaAreRefusedWithoutBlocking) {
  const QString wav = speechWav();
  // These flags write an initial index without samples and put the media into fragments, unlike
  // the ordinary movie speechMp4 makes by default.
  const QString fragmented = speechMp4("fragmented.mp4", {"-movflags", "frag_keyframe+empty_moov"});
  if (IsSkipped() || HasFatalFailure()) return;
  // Opening a FIFO for reading blocks while nobody has it open for writing, so it must be refused
  // before an ordinary open; otherwise the batch would never finish.
  const QString fifo = dir.filePath("pipe.wav");
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  // This list and the playlist below name speech.wav, a real file beside them. A reader that
  // followed the reference would find playable audio, so it is the list itself that must be
  // refused.
  const QString list = write("list.ffconcat", "ffconcat version 1.0\nfile speech.wav\n");
  const QString playlist = write("list.m3u8", "#EXTM3U\n#EXTINF:1,\nspeech.wav\n");
  struct Row {
    const char* name;
    QString path;
  };
  for (const Row& row : std::vector<Row>{{"a FIFO", fifo},
                                         {"a concatenation list", list},
                                         {"a playlist", playlist},
                                         {"a fragmented movie", fragmented}}) {
    SCOPED_TRACE(row.name);
    alerts.clear();
    import({row.path}, -1);
    EXPECT_TRUE(ad.filesPending().empty());
    EXPECT_EQ(alerts.count(), 1);
  }
}

TEST_F(ImportBatch, AudioWhoseHeaderCannotBeTrueIsRefusedWithTheUnsupportedAlert) {
  struct Row {
    const char* name;
    // In order: sample rate, channels, bits per sample, format code (1 for integer, 3 for floating
    // point) and bytes of audio data. In the first row 16384 bytes of 16-bit mono are 8192
    // samples, which at 1 Hz last 8192 seconds, about 2 hours 16 minutes.
    WavHeader header;
    bool imported;
  };
  // Each file is a few kilobytes at most; what its header claims is what is judged.
  const std::vector<Row> rows = {
      {"16 KB claimed as 1 Hz (over two hours)", {1, 1, 16, 1, 16384}, false},
      {"999 Hz", {999, 1, 16, 1, 2000}, false},
      {"1,000 Hz, the lowest plausible rate", {1000, 1, 16, 1, 2000}, true},
      {"768 kHz, the highest plausible rate", {768000, 1, 16, 1, 3072}, true},
      {"768,001 Hz", {768001, 1, 16, 1, 3072}, false},
      {"no channels", {8000, 0, 16, 1, 2000}, false},
      {"64 channels", {8000, 64, 16, 1, 64 * 2 * 40}, true},
      {"65 channels in one track", {8000, 65, 16, 1, 65 * 2 * 40}, false},
      {"no samples", {8000, 1, 16, 1, 0}, false},
      {"integer samples of 0 bits", {8000, 1, 0, 1, 2000}, false},
      {"floating-point samples of 0 bits", {8000, 1, 0, 3, 2000}, false},
      {"8 kHz mono 16-bit", {8000, 1, 16, 1, 2000}, true},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new name for each row, so no file is written over one that an earlier import opened.
    const QString path = wavWithHeader(QStringLiteral("claimed-%1.wav").arg(++n), row.header);
    // The largest row has 16384 bytes of data behind a 44-byte header, so a refusal cannot be put
    // down to the size of the file.
    ASSERT_LE(QFileInfo(path).size(), 16 * 1024 + 44);
    ad.setFilesPending({});
    alerts.clear();
    import({path}, -1);
    EXPECT_EQ(ad.filesPending().size(), row.imported ? 1u : 0u);
    EXPECT_EQ(alerts.count(), row.imported ? 0 : 1);
    // The condition on the count keeps at(0) from reading an empty list when the expectation above
    // has failed.
    if (!row.imported && alerts.count() == 1) {
      EXPECT_EQ(alerts.at(0).at(0).toString(),
                "One or more files are not supported audio or video files or did not contain an audio track so could "
                "not be imported.");
    }
  }
}

TEST_F(ImportBatch, TimecodeComesFromMetadataElseFromTheTrack) {
  const QString bwf = bwfOneHour();
  const QString mov = dir.filePath("tc.mov");
  encode({"-f", "lavfi", "-i", "testsrc=d=0.4:s=64x48:r=25", "-f", "lavfi", "-i", "sine=d=0.4", "-shortest", "-c:v",
          "mpeg4", "-timecode", "01:00:00:00", mov});
  if (IsSkipped() || HasFatalFailure()) return;
  import({bwf, mov}, -1);
  ASSERT_EQ(ad.filesPending().size(), 2u);
  EXPECT_EQ(ad.filesPending()[0]->timecodeStart(), MediaTime::make(3600, 1));  // at once, from the bext chunk
  // The movie's timecode is read from its track by a separate reader, which may still be at work
  // after the batch has gone in.
  ASSERT_TRUE(testsupport::waitUntil([&] { return ad.timecodeReaders().empty(); }));
  // 01:00:00:00 at 25 frames a second is 3600 * 25 = 90000 frames, given in units of 1/25 second.
  EXPECT_EQ(ad.filesPending()[1]->timecodeStart(), MediaTime::make(90000, 25));
  EXPECT_EQ(ad.filesPending()[1]->timecodeFrameQuanta(), 25u);
}

// Quitting: a stop drops the probes still queued and waits for the running ones, so nothing reads
// the media any more; the batch they were for never goes in.
TEST_F(ImportBatch, AStopDropsTheQueuedProbesAndWaitsForTheRunningOnes) {
  const QString mp4 = speechMp4();
  if (IsSkipped() || HasFatalFailure()) return;
  QList<QUrl> urls;
  // Many probes of one movie, so that some can still be queued when the stop comes.
  for (int i = 0; i < 24; ++i) urls << url(mp4);
  intake.addFilesData(intake.createFileDataFromURLs(urls), -1);
  EXPECT_TRUE(intake.stopProbes(10000));
  // Delivers whatever the probes had already posted, so that a late result would show up in the
  // list if the stop let it through.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(ad.filesPending().empty());
  // The stopped batch is never counted as finished, so after a stop, waiting for this count to
  // reach 0 would not end.
  EXPECT_EQ(intake.batchesInProgress(), 1);
  EXPECT_EQ(alerts.count(), 0);
}

}  // namespace
