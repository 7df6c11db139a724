/*
 * The tests build small media files byte by byte with the fixtures, write them to the test's
 * temporary directory and compare what the readers return with hand-worked values. Most cases sit
 * in tables whose rows pair an input with the wanted fields, where nullopt means that the reader
 * must give no answer. WAV timecode comes straight from the file, while MP3 and MP4 take two
 * steps: one call reads the texts and another turns them into a timecode. One test uses a file
 * written by ffmpeg instead, so that the readers are not checked against the fixtures alone.
 */
#include "MetadataFixtures.h"
#include "intake/MetadataTimecode.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace metadatatimecode;
using namespace intakefixtures;

namespace {

MediaTime t(int64_t value, int32_t timescale) { return MediaTime::make(value, timescale); }

// Compares two optional results field by field, so a failure names the field that differs. The
// ASSERT on has_value comes first because it leaves this helper on a mismatch; past it, an empty
// `got` means that `want` is empty too, and neither is dereferenced.
void expectFields(const std::optional<TimecodeFields>& got, const std::optional<TimecodeFields>& want) {
  ASSERT_EQ(got.has_value(), want.has_value());
  if (!got) return;
  EXPECT_EQ(got->start, want->start);
  EXPECT_EQ(got->frameDuration, want->frameDuration);
  EXPECT_EQ(got->frameQuanta, want->frameQuanta);
  EXPECT_EQ(got->dropFrame, want->dropFrame);
}

}  // namespace

TEST_F(Files, WavTimecodeFromBextAndIXML) {
  // 172,800,000 samples at 48 kHz are 3600 s, one hour after midnight. Most rows use this start,
  // so a wrong source or rate shows up as a different time.
  const QByteArray ixml25 =
      "<BWFXML><BEXT><BWF_TIME_REFERENCE_LOW>172800000</BWF_TIME_REFERENCE_LOW></BEXT>"
      "<SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG></SPEED></BWFXML>";
  // Carries its start only inside SPEED, with no BEXT element, so the reader has to accept either
  // place.
  const QByteArray ixmlDF =
      "<BWFXML><SPEED><TIMECODE_RATE>30000/1001</TIMECODE_RATE><TIMECODE_FLAG>DF</TIMECODE_FLAG>"
      "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>172800000</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO></SPEED></BWFXML>";
  const QByteArray ixmlNoRate = "<BWFXML><BEXT><BWF_TIME_REFERENCE_LOW>96000</BWF_TIME_REFERENCE_LOW></BEXT></BWFXML>";
  // 2^32 + 1,728,000,000 samples at 96 kHz: 62,739.2 s, past 12:25 in the day.
  const QByteArray ixmlHigh =
      "<BWFXML><BEXT><BWF_TIME_REFERENCE_LOW>1728000000</BWF_TIME_REFERENCE_LOW>"
      "<BWF_TIME_REFERENCE_HIGH>1</BWF_TIME_REFERENCE_HIGH></BEXT><SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE></SPEED></BWFXML>";
  // The start here is usable; only the rate is not, since a numerator of zero leaves no frame
  // duration to compute.
  const QByteArray ixmlZeroRate =
      "<BWFXML><BEXT><BWF_TIME_REFERENCE_LOW>96000</BWF_TIME_REFERENCE_LOW></BEXT><SPEED><TIMECODE_RATE>0/1</TIMECODE_RATE></SPEED></BWFXML>";
  // Expanding the entity would yield a valid start of one hour at 25 fps. The row expects nothing,
  // so a parser that processed the DTD would fail the test rather than pass unnoticed.
  const QByteArray ixmlDTD =
      "<!DOCTYPE BWFXML [<!ENTITY n \"172800000\">]><BWFXML><BEXT><BWF_TIME_REFERENCE_LOW>&n;</BWF_TIME_REFERENCE_LOW></BEXT>"
      "<SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE></SPEED></BWFXML>";
  struct Row {
    const char* name;
    std::vector<Chunk> chunks;
    int32_t rate;
    std::optional<TimecodeFields> want;
  };
  // A bext chunk holds a sample count but no frame rate, so the reader answers in thousandths of a
  // second: a frame lasts 1/1000 s and there are 1000 to the second.
  const TimecodeFields bextHour{t(172800000, 48000), t(1, 1000), 1000, false};
  // Several rows hold a second chunk that would give another answer if the rule broke. In "iXML
  // start and rate win" the bext says 48,000 samples, which is 1 s and not the iXML's 3600 s. In
  // "chunk past the end" the junk declares 1000 bytes but has 4, and the good bext behind it must
  // stay unread. The low half of the start fills bytes 338 to 341, so 342 bytes are the least that
  // give a time; the high half needs four more.
  const std::vector<Row> rows = {
      {"bext alone counts thousandths", {{"bext", bext(172800000)}}, 48000, bextHour},
      {"upper-case BEXT", {{"BEXT", bext(172800000)}}, 48000, bextHour},
      {"iXML start and rate win over bext", {{"bext", bext(48000)}, {"iXML", ixml25}}, 48000,
       TimecodeFields{t(172800000, 48000), t(1, 25), 25, false}},
      {"30000/1001 DF from the SPEED start", {{"iXML", ixmlDF}}, 48000,
       TimecodeFields{t(172800000, 48000), t(1001, 30000), 30, true}},
      {"iXML start without rate falls back to bext", {{"iXML", ixmlNoRate}, {"bext", bext(172800000)}}, 48000, bextHour},
      {"iXML start without rate and no bext", {{"iXML", ixmlNoRate}}, 48000, std::nullopt},
      {"zero rate part gives no rate", {{"iXML", ixmlZeroRate}}, 48000, std::nullopt},
      {"bext under 342 bytes", {{"bext", bext(172800000, std::nullopt, 341)}}, 48000, std::nullopt},
      {"bext high part at 96 kHz", {{"bext", bext(1728000000, 1)}}, 96000,
       TimecodeFields{t(4294967296LL + 1728000000LL, 96000), t(1, 1000), 1000, false}},
      {"bext of 342 bytes has no high part", {{"bext", bext(1728000000, 1, 342)}}, 96000,
       TimecodeFields{t(1728000000, 96000), t(1, 1000), 1000, false}},
      {"iXML high part", {{"iXML", ixmlHigh}}, 96000, TimecodeFields{t(4294967296LL + 1728000000LL, 96000), t(1, 25), 25, false}},
      {"odd-sized chunk before bext is padded", {{"junk", "abc"}, {"bext", bext(172800000)}}, 48000, bextHour},
      {"chunk past the end ends the walk", {{"junk", "abcd", 1000}, {"bext", bext(172800000)}}, 48000, std::nullopt},
      {"iXML with a DTD is refused", {{"iXML", ixmlDTD}}, 48000, std::nullopt},
      {"text ends at the first zero byte", {{"iXML", ixml25 + QByteArray(1, '\0') + "garbage<"}}, 48000,
       TimecodeFields{t(172800000, 48000), t(1, 25), 25, false}},
      {"no sample rate", {{"bext", bext(172800000)}}, 0, std::nullopt},
  };
  // Every row reuses the name a.wav. Opening for writing truncates the file, so nothing of a
  // longer earlier row is left behind the new bytes.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    expectFields(readWavTimecode(write("a.wav", wav(row.chunks)), row.rate), row.want);
  }
}

TEST_F(Files, UnreadableSourcesGiveNothing) {
  // An empty file and one of 20 filler bytes both lack a RIFF header; each must give an empty
  // result, as must a path that does not exist.
  EXPECT_FALSE(readWavTimecode(write("empty.wav", {}), 48000));
  EXPECT_FALSE(readWavTimecode(write("short.wav", QByteArray(20, 'x')), 48000));
  EXPECT_FALSE(readWavTimecode(dir.filePath("missing.wav"), 48000));
  EXPECT_FALSE(readIXMLTrackNames(dir.filePath("missing.wav")));
  EXPECT_FALSE(readID3v1(dir.filePath("missing.mp3")));
  // A FIFO is never opened: opening it would block until a writer came.
  const QString fifo = dir.filePath("fifo.wav");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // A reader that opened the FIFO would hang the test here instead of failing it. The MP4 reader
  // returns a struct of texts rather than an optional, so its check looks at one member.
  EXPECT_FALSE(readWavTimecode(fifo, 48000));
  EXPECT_FALSE(readIXMLTrackNames(fifo));
  EXPECT_FALSE(readID3v1(fifo));
  EXPECT_FALSE(readMp4UserData(fifo).tim);
}

TEST_F(Files, BextWrittenByTheEncoder) {
  const QString path = bwfOneHour();
  // The skip and the ASSERTs inside encode() return only from encode(), and bwfOneHour() still
  // hands back a path. Without this check the test would go on to read a file that was never
  // written.
  if (IsSkipped() || HasFatalFailure()) return;
  const auto got = readWavTimecode(path, 48000);
  ASSERT_TRUE(got);
  // The table above writes this same hour as 172800000/48000, so this comparison relies on
  // MediaTime equality holding across timescales.
  EXPECT_EQ(got->start, t(3600, 1));
  EXPECT_EQ(got->frameDuration, t(1, 1000));
  EXPECT_EQ(got->frameQuanta, 1000u);
}

TEST_F(Files, IXMLTrackNamesInInterleaveOrder) {
  // The tracks are stored out of order, with index 2 before index 1, and NAME comes before the
  // index in one and after it in the other. The third has no NAME but must keep its place as an
  // empty string, or later names would shift to the wrong channel.
  const QByteArray tracks =
      "<BWFXML><TRACK_LIST><TRACK_COUNT>3</TRACK_COUNT>"
      "<TRACK><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>Boom</NAME></TRACK>"
      "<TRACK><NAME>Lav</NAME><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK>"
      "<TRACK><INTERLEAVE_INDEX>3</INTERLEAVE_INDEX></TRACK></TRACK_LIST></BWFXML>";
  struct Row {
    const char* name;
    std::vector<Chunk> chunks;
    std::optional<QStringList> want;
  };
  // The wanted value separates no list at all (nullopt) from a list with empty names. In the third
  // row the first iXML chunk is valid but has no tracks, and the reader must not go on to the
  // second.
  const std::vector<Row> rows = {
      {"sorted, a track without NAME empty", {{"iXML", tracks}}, QStringList{"Lav", "Boom", ""}},
      {"odd-sized iXML with its pad byte", {{"junk", "x"}, {"iXML", tracks + " "}}, QStringList{"Lav", "Boom", ""}},
      {"only the first iXML chunk counts", {{"iXML", "<BWFXML/>"}, {"iXML", tracks}}, std::nullopt},
      {"no iXML chunk", {{"bext", bext(1)}}, std::nullopt},
      {"iXML past the end", {{"iXML", tracks, 100000}}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(readIXMLTrackNames(write("t.wav", wav(row.chunks))), row.want);
  }
}

TEST(Mp3Timecode, AlbumAndArtistTexts) {
  struct Row {
    std::optional<QString> album, artist;
    bool answer;
    // `answer` and `want` are separate results: rows with both texts present expect an answer even
    // when the texts are unusable, and rows with either one missing expect none.
    std::optional<TimecodeFields> want;
  };
  // In the drop-frame row, one hour at 30 numbers a second is 108,000, less 2 for each of the 54
  // minutes that are not a multiple of ten: 107,892 frames of 1001/30000 s. In the 23.976 row, one
  // second of timecode is 24 frames of 1001/24000 s, so the start is 1.001 s of real time.
  const std::vector<Row> rows = {
      {"FR=25.000_ND X", "TC=01:00:00:00", true, TimecodeFields{t(90000, 25), t(1, 25), 25, false}},
      {"FR=29.970_DF X", "TC=01:00:00;00", true, TimecodeFields{t(107892LL * 1001, 30000), t(1001, 30000), 30, true}},
      {"FR=23.976_ND X", "TC=00:00:01:00", true, TimecodeFields{t(24 * 1001, 24000), t(1001, 24000), 24, false}},
      {"FR=29.970 DF X", "TC=01:00:00;00", true, std::nullopt},  // a space as separator: first part too short
      {"FR=29.970DF", "TC=01:00:00;00", true, std::nullopt},     // no space at all
      {"FR=59.940_ND X", "TC=01:00:00:00", true, std::nullopt},  // unknown rate
      {"FR=25.000_ND X", "TC=1:00:00:00", true, std::nullopt},   // artist of 13 characters
      {"FR=25.000_ND X", "TC=aa:00:00:00", true, std::nullopt},
      {"", "TC=01:00:00:00", true, std::nullopt},
      {std::nullopt, "TC=01:00:00:00", false, std::nullopt},
      {"FR=25.000_ND X", std::nullopt, false, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE((row.album.value_or("<none>") + " / " + row.artist.value_or("<none>")).toStdString());
    const Mp3Answer got = mp3TimecodeFromTags(row.album, row.artist);
    EXPECT_EQ(got.answer, row.answer);
    expectFields(got.fields, row.want);
  }
}

TEST_F(Files, Id3v1TagAtTheEnd) {
  const QByteArray tag = id3v1("TC=01:00:00:00", "FR=25.000_ND X");
  // The 128-byte tag must be the last thing in the file, so the filler goes in front and the
  // reader has to count back from the end.
  const QString path = write("only_v1.mp3", QByteArray(1000, '\x55') + tag);
  const auto texts = readID3v1(path);
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->artist, "TC=01:00:00:00");
  EXPECT_EQ(texts->album, "FR=25.000_ND X");
  EXPECT_FALSE(hasID3v2Tag(path));
  EXPECT_TRUE(mp3TimecodeFromTags(texts->album, texts->artist).fields);

  // This file is the tag alone, 128 bytes, the shortest that can hold one. The zero padding after
  // "Band" must not become part of the text.
  EXPECT_EQ(readID3v1(write("short.mp3", id3v1("Band", "")))->artist, "Band");
  EXPECT_FALSE(readID3v1(write("no_tag.mp3", QByteArray(1000, 'x'))));
  // At 127 bytes the file still begins with "TAG" but is one byte too short for a whole tag.
  EXPECT_FALSE(readID3v1(write("tiny.mp3", tag.left(127))));
  EXPECT_TRUE(hasID3v2Tag(write("v2.mp3", "ID3\x04" + QByteArray(200, '\0'))));
}


TEST_F(Files, Mp4UserDataTimecode) {
  // The semicolon before the frames marks drop-frame, and 30000 over 1001 gives the rate.
  const QByteArray items = textItem("\xA9TIM", "10:00:00;00") + textItem("\xA9TSC", "30000") + textItem("\xA9TSZ", "1001");
  const QByteArray mdat = box("mdat", QByteArray(64, '\0'));
  struct Row {
    const char* name;
    QByteArray file;
    std::optional<TimecodeFields> want;
  };
  // Ten hours are 1,080,000 frame numbers, less 108 skipped in each hour, so 1,078,920 frames of
  // 1001/30000 s.
  const TimecodeFields tenHoursDF{t((10 * 3600 * 30 - 10 * 108) * 1001LL, 30000), t(1001, 30000), 30, true};
  // In the 64-bit row the size field holds 1, which means that the real size follows the type as
  // eight bytes: 16 for the long header, 8 for the udta header, then the items. The last two rows
  // break the sizes, one reaching past the file and one of 4 that is smaller than its own header,
  // and the walk must end without a result.
  const std::vector<Row> rows = {
      {"udta in moov after mdat", box("ftyp", "isom") + mdat + box("moov", box("mvhd", QByteArray(100, '\0')) + box("udta", items)),
       tenHoursDF},
      {"64-bit box sizes", be32(1) + "moov" + QByteArray(4, '\0') + be32(16 + 8 + items.size()) + box("udta", items), tenHoursDF},
      {"first item of a key wins", box("moov", box("udta", textItem("\xA9TSC", "25") + items)), std::nullopt},  // 25/1001 → 0 fps
      {"non-drop with colons", box("moov", box("udta", textItem("\xA9TIM", " 01:00:00:00\n") + textItem("\xA9TSC", "25") + textItem("\xA9TSZ", "1"))),
       TimecodeFields{t(90000, 25), t(1, 25), 25, false}},
      {"three parts", box("moov", box("udta", textItem("\xA9TIM", "10:00:00") + textItem("\xA9TSC", "25") + textItem("\xA9TSZ", "1"))),
       std::nullopt},
      {"zero timescale", box("moov", box("udta", textItem("\xA9TIM", "10:00:00:00") + textItem("\xA9TSC", "0") + textItem("\xA9TSZ", "1"))),
       std::nullopt},
      {"udta outside moov", box("udta", items) + box("moov", box("mvhd", "")), std::nullopt},
      {"moov box larger than the file", be32(100000) + "moov" + box("udta", items), std::nullopt},
      {"box size below its header", box("moov", be32(4) + "udta" + items), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    expectFields(mp4TimecodeFromUserData(readMp4UserData(write("a.mp4", row.file))), row.want);
  }
}
