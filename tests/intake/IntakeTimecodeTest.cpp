/*
 * Reads start timecodes from media files through the intake controller and checks what is written
 * into a pending file or an open file. Each test puts metadata into a file on disk, wraps the path
 * in a model object and hands that to the controller. The returned answer and the written start
 * are checked apart, because a call can answer true and still write nothing. Track names and the
 * current file's first URL are covered as well.
 */
#include "MetadataFixtures.h"
#include "state/AppState.h"
#include "intake/IntakeController.h"
#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"

#include <QUrl>

using namespace intakefixtures;

namespace {

// Each test gets a new fixture, so a file made current in one test is not there in the next.
class IntakeTimecode : public Files {
 protected:
  // Sets the URL without opening the path, so the path may name a file that does not exist, as
  // /m/first.wav does below.
  static QBMediaFilePtr media(const QString& path) {
    auto m = std::make_shared<QBMediaFile>();
    m->setUrl(QUrl::fromLocalFile(path));
    return m;
  }
  static QBFilePendingPtr pending(const QString& path) {
    auto p = std::make_shared<QBFilePending>();
    p->setMediaFiles({media(path)});
    return p;
  }
  // Declared before the controller because members are built in this order: the state must exist
  // when the controller is made from it, and it outlives the controller on destruction.
  AppState ad;
  IntakeController intake{ad};
};

}  // namespace

TEST_F(IntakeTimecode, AnswersAndWritesByKindOfMedia) {
  // The semicolon marks drop-frame time, and 30000 over 1001 is the frame rate. Ten hours are
  // 1,080,000 counted frames, less 2 for each of the 540 minutes not divisible by ten, which
  // leaves the 1,078,920 frames expected below.
  const QByteArray udta = box("moov", box("udta", textItem("\xA9TIM", "10:00:00;00") + textItem("\xA9TSC", "30000") +
                                                      textItem("\xA9TSZ", "1001")));
  struct Row {
    const char* name;
    QString path;
    bool answer;
    MediaTime start;  // invalid when nothing is written
  };
  // The file name's ending picks the reader: the same user data gives a start under .mp4 and .M4V
  // but nothing under .mov. The MP3 rows are filler bytes with or without a tag at the end. One
  // hour at 25 frames a second is 90000 frames.
  const std::vector<Row> rows = {
      {"MPEG-4 user data", write("a.mp4", udta), true, MediaTime::make(1078920LL * 1001, 30000)},
      {"M4V in upper case", write("b.M4V", udta), true, MediaTime::make(1078920LL * 1001, 30000)},
      {"MPEG-4 without user data", write("c.mp4", box("moov", box("mvhd", ""))), false, MediaTime::invalid()},
      {"MP3 with only an ID3v1 timecode", write("d.mp3", QByteArray(256, 'x') + id3v1("TC=01:00:00:00", "FR=25.000_ND X")),
       true, MediaTime::make(90000, 25)},
      {"MP3 texts without a timecode still answer YES", write("e.mp3", QByteArray(256, 'x') + id3v1("Band", "Album")), true,
       MediaTime::invalid()},
      {"MP3 without tags", write("f.mp3", QByteArray(256, 'x')), false, MediaTime::invalid()},
      {"another kind", write("g.mov", udta), false, MediaTime::invalid()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QBFilePendingPtr p = pending(row.path);
    // Set beforehand to show that reading a timecode leaves the source name alone, whether or not
    // a start is written.
    p->setTimecodeSourceName("reel");
    EXPECT_EQ(intake.getBWFMP3TimecodeForFilePending(p, nullptr), row.answer);
    EXPECT_EQ(p->timecodeStart(), row.start);
    EXPECT_EQ(p->timecodeSourceName(), "reel");
  }
}

TEST_F(IntakeTimecode, WavStartAtTheTrackSampleRateIntoAPendingFileOrAFile) {
  const QString path = bwfOneHour();
  // A skip or fatal failure inside a helper returns from that helper only, so the test has to stop
  // itself.
  if (IsSkipped() || HasFatalFailure()) return;
  const QBFilePendingPtr p = pending(path);
  auto file = std::make_shared<QBFile>();
  file->setMediaFiles({media(path)});
  // The pending file wins when both are given.
  EXPECT_TRUE(intake.getBWFMP3TimecodeForFilePending(p, file));
  EXPECT_EQ(p->timecodeStart(), MediaTime::make(3600, 1));
  // The pending file holds the frame length as a count per second, while the open file below holds
  // it as a duration: 1000 against 1/1000 s.
  EXPECT_EQ(p->timecodeFrameQuanta(), 1000u);
  EXPECT_FALSE(file->timecodeStart().isValid());
  EXPECT_TRUE(intake.getBWFMP3TimecodeForFilePending(nullptr, file));
  EXPECT_EQ(file->timecodeStart(), MediaTime::make(3600, 1));
  EXPECT_EQ(file->timecodeFrameDuration(), MediaTime::make(1, 1000));

  EXPECT_FALSE(intake.getBWFMP3TimecodeForFilePending(nullptr, nullptr));
  // A pending file without media answers false even though the open file beside it has some; there
  // is no falling back.
  EXPECT_FALSE(intake.getBWFMP3TimecodeForFilePending(std::make_shared<QBFilePending>(), file));
}

TEST_F(IntakeTimecode, TrackNamesOnlyForWavAndTheOpenFilesFirstUrl) {
  const QByteArray chunk = wav({{"iXML", "<BWFXML><TRACK_LIST><TRACK><NAME>Boom</NAME></TRACK></TRACK_LIST></BWFXML>"}});
  // The ending is matched in any case, and the same bytes named .aif give no track names.
  EXPECT_EQ(IntakeController::getiXMLTrackNamesFromURL(QUrl::fromLocalFile(write("a.WAV", chunk))), QStringList{"Boom"});
  EXPECT_FALSE(IntakeController::getiXMLTrackNamesFromURL(QUrl::fromLocalFile(write("a.aif", chunk))));

  // The URL is empty both with no current file and with a current file that has no media yet.
  EXPECT_TRUE(intake.getFirstMediaFileURLFromCurrentFile().isEmpty());
  auto file = std::make_shared<QBFile>();
  ad.setCurrentFile(file);
  EXPECT_TRUE(intake.getFirstMediaFileURLFromCurrentFile().isEmpty());
  file->setMediaFiles({media("/m/first.wav"), media("/m/second.wav")});
  EXPECT_EQ(intake.getFirstMediaFileURLFromCurrentFile(), QUrl::fromLocalFile("/m/first.wav"));
}

TEST_F(IntakeTimecode, Mp3TagsWrittenByTheEncoder) {
  struct Row {
    const char* name;
    QStringList tagArgs;
    bool answer;
    MediaTime start;
    QByteArray appendedId3v1 = {};
  };
  // Keeps the encoder from writing an ID3v2 tag, so a row has just the ID3v1 tag appended to it,
  // or none.
  const QStringList noId3v2 = {"-id3v2_version", "0"};
  // The timecode comes from the artist and the rate from the album. TC=01:00:00:00 and
  // FR=25.000_ND X are exactly 14 characters each, so the longer ID3v1 texts are cut back to the
  // same values. One drop-frame hour is 108000 - 2 * 54 = 107892 frames.
  const std::vector<Row> rows = {
      {"ID3v2 drop frame", {"-metadata", "album=FR=29.970_DF X", "-metadata", "artist=TC=01:00:00;00"}, true,
       MediaTime::make(107892LL * 1001, 30000)},
      {"ID3v2 texts trimmed of spaces and tabs", {"-metadata", "album=  FR=25.000_ND X\t", "-metadata", "artist=TC=01:00:00:00 "},
       true, MediaTime::make(90000, 25)},
      {"a space as separator: YES, nothing written", {"-metadata", "album=FR=29.970 DF X", "-metadata", "artist=TC=01:00:00;00"},
       true, MediaTime::invalid()},
      {"no space in the album", {"-metadata", "album=FR=29.970_DF", "-metadata", "artist=TC=01:00:00;00"}, true,
       MediaTime::invalid()},
      {"ID3v2 without the artist", {"-metadata", "album=FR=25.000_ND X", "-metadata", "title=x"}, false, MediaTime::invalid()},
      {"only an appended ID3v1 tag", noId3v2, true, MediaTime::make(90000, 25), id3v1("TC=01:00:00:00", "FR=25.000_ND X")},
      // ID3v1 fields are read to 14 bytes: what follows in the 30-byte field is not part of the text.
      {"ID3v1 text past 14 bytes", noId3v2, true, MediaTime::make(90000, 25), id3v1("TC=01:00:00:00 x", "FR=25.000_ND X yz")},
      {"ID3v1 without a timecode", noId3v2, true, MediaTime::invalid(), id3v1("Band", "Album")},
      {"no tag at all", noId3v2, false, MediaTime::invalid()},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString path = dir.filePath(QString("tags%1.mp3").arg(n++));
    encode(QStringList{"-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-t", "0.2", "-c:a", "libmp3lame"} + row.tagArgs +
           QStringList{path});
    if (IsSkipped() || HasFatalFailure()) return;
    if (!row.appendedId3v1.isEmpty()) {
      QFile f(path);
      // An ID3v1 tag is looked for at the very end of a file, so it must go after the encoded
      // sound.
      ASSERT_TRUE(f.open(QIODevice::Append));
      f.write(row.appendedId3v1);
    }
    const QBFilePendingPtr p = pending(path);
    EXPECT_EQ(intake.getBWFMP3TimecodeForFilePending(p, nullptr), row.answer);
    EXPECT_EQ(p->timecodeStart(), row.start);
  }
}
