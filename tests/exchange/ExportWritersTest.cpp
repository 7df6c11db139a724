/*
 * Runs the subtitle writers on whole documents and checks the results both as exact text and as
 * read back by ffprobe, ffmpeg and xmllint. The larger tests share one path: build an
 * ExportDocument, write it, save the bytes to a temporary file, probe that file and compare the
 * cues with those worked out from the document's own pages. The table tests skip the tools and
 * compare literal strings, because timecodes, cue settings and derived frame durations are easiest
 * to pin case by case. Page times are in milliseconds, and frame durations and start timecodes are
 * value/timescale fractions of a second.
 */
#include "ExportTestSupport.h"

#include "exchange/ExportFrame.h"
#include "exchange/formats/FormatWriter.h"
#include "model/QBFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace exporttest;

namespace {

// Gives back an empty path when the file cannot be opened or takes fewer bytes than it was given.
// The QFile closes as the function returns, so a tool started with the path finds the full content
// on disk.
QString writeTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return path;
}

// The cues a subtitle file should hold: every page with text, at its time (hours run on past a
// day), in the order a reader sorts them.
QList<ProbedCue> expectedCues(const ExportDocument& document, int64_t offset) {
  QList<ProbedCue> cues;
  for (const ExportPage& page : document.pages) {
    // One line that is more than white space is enough to make the page a cue; a page of empty or
    // blank lines is left out, as is a page with no lines.
    bool text = false;
    for (const QString& line : page.lines) text = text || !line.trimmed().isEmpty();
    // The offset moves the start but not the duration: a page from 2000 to 3000 with offset
    // 3600000 is expected at 3602000 for 1000 ms.
    if (text) cues << ProbedCue{page.start + offset, page.end - page.start};
  }
  // The sort is stable so that pages with the same start keep their document order, since
  // expectCuesRead compares cue by cue at equal indexes.
  std::stable_sort(cues.begin(), cues.end(), [](const ProbedCue& a, const ProbedCue& b) { return a.startMs < b.startMs; });
  return cues;
}

// The assertions on the probe and on the size come before the loop because it indexes the probed
// list by the expected one. A failed ASSERT leaves this helper alone; the calling test goes on.
void expectCuesRead(const QString& path, const QList<ProbedCue>& expected) {
  QString error;
  const auto cues = probeCues(path, &error);
  ASSERT_TRUE(cues) << error.toStdString();
  ASSERT_EQ(cues->size(), expected.size()) << path.toStdString();
  for (qsizetype i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(cues->at(i).startMs, expected.at(i).startMs) << "cue " << i;
    EXPECT_EQ(cues->at(i).durationMs, expected.at(i).durationMs) << "cue " << i;
  }
}

// Makes one page per span with the same word in the plain and the styled lines, so a writer finds
// the text whichever of the two it reads. Without a start argument the document has an invalid
// start timecode, which the tests below use as its own case.
ExportDocument timedDocument(const QList<std::pair<int64_t, int64_t>>& spans, MediaTime frameDuration, bool dropFrame,
                             MediaTime start = MediaTime::invalid()) {
  ExportDocument document;
  document.timecodeStart = start;
  document.timing = {frameDuration, dropFrame};
  for (const auto& [from, to] : spans) {
    ExportPage page;
    page.start = from;
    page.end = to;
    page.lines = {QStringLiteral("text")};
    page.styled = {QBStyledText(QStringLiteral("text"))};
    document.pages << page;
  }
  return document;
}

}  // namespace

// Every format of the export transcript, byte for byte, and read back by the field's tools.
TEST(ExportWriters, GoldenFilesAndTheToolsReadThem) {
  ExportState fixture;
  ExportFrame frame(fixture.services());
  const ExportDocument base = frame.snapshot();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());

  // One row per golden file. The golden's name also names the temporary file, and setUp changes a
  // copy of the snapshot just before it is written.
  struct Case {
    const char* golden;
    std::shared_ptr<FormatWriter> writer;
    std::function<void(ExportDocument&)> setUp;
    int64_t cueOffset;  // -1: not a cue format
  };
  // The 3600000 offset of the timecode row rests on this value, so a changed fixture stops the
  // test here and not later as a list of shifted cues.
  ASSERT_EQ(base.timecodeStart.value, 3600000);
  const std::vector<Case> cases = {
      {"subrip_plain.srt", std::make_shared<SubRipWriter>(), [](ExportDocument&) {}, 0},
      {"subrip_styled.srt", std::make_shared<SubRipWriter>(), [](ExportDocument& d) { d.subRipStyling = true; }, 0},
      // The fixture's file starts at one hour of timecode; only SubRip in timecode mode adds it.
      {"subrip_timecode.srt", std::make_shared<SubRipWriter>(), [](ExportDocument& d) { d.subRipTimecodeMode = true; },
       3600000},
      {"webvtt.vtt", std::make_shared<WebVTTWriter>(), [](ExportDocument&) {}, 0},
      {"timedtext.itt", std::make_shared<TimedTextWriter>(),
       [](ExportDocument& d) { d.timing = {MediaTime::make(1001, 30000), true}; }, -1},
      {"avidds.txt", std::make_shared<AvidDSWriter>(),
       [](ExportDocument& d) {
         // 36000/1 seconds is a start of ten hours, counted below at 25 frames a second without
         // drop frames.
         d.timecodeStart = MediaTime::make(36000, 1);
         d.timing = {MediaTime::make(1, 25), false};
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    // Each case starts from its own copy, so the styling or timing set for one row does not leak
    // into the next.
    ExportDocument document = base;
    c.setUp(document);
    const ExportBytes bytes = c.writer->write(document);
    ASSERT_TRUE(bytes.ok()) << bytes.error.toStdString();
    // Comparing with an empty string, not just testing for emptiness, makes a failure print the
    // description of the first difference.
    EXPECT_EQ(compareGolden(bytes.bytes, QString::fromLatin1(c.golden)), QString());
    const QString path = writeTemp(dir, QString::fromLatin1(c.golden), bytes.bytes);
    // Offset 0 still means a cue format and is probed; the rows with -1 skip the probe.
    if (c.cueOffset >= 0) expectCuesRead(path, expectedCues(document, c.cueOffset));
    if (c.writer->extension() == QLatin1String("itt")) {
      const ToolResult lint = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
      EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    }
  }

  // What a player reads back from the WebVTT cues is the text that was written.
  const QString vtt = writeTemp(dir, QStringLiteral("back.vtt"), WebVTTWriter().write(base).bytes);
  // Converts the cues to SubRip on standard output, with ffmpeg's own messages cut down to errors
  // so that stderr holds just what explains a failure.
  const ToolResult back = runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                                             fileUrlArgument(vtt), QStringLiteral("-f"), QStringLiteral("srt"),
                                                             QStringLiteral("-")});
  ASSERT_EQ(back.exitCode, 0) << back.err.toStdString();
  const QString text = QString::fromUtf8(back.out);
  // The samples hold the characters that WebVTT text has to escape, an arrow that looks like a
  // timing line, right-to-left text and an emoji beyond 16 bits.
  for (const char* expected : {"I <3 you, AT&T --> me.", "שלום עולם", "مرحبا 😀", "[Door closes]"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  }
}

TEST(ExportWriters, NoPages) {
  const ExportDocument empty;
  // Without pages SubRip still gives one newline, while the WebVTT file must stay readable: the
  // probe has to succeed with an empty list, which differs from the empty optional of a failed
  // probe.
  EXPECT_EQ(SubRipWriter().write(empty).bytes, QByteArray("\n"));
  QTemporaryDir dir;
  const QString vtt = writeTemp(dir, QStringLiteral("empty.vtt"), WebVTTWriter().write(empty).bytes);
  QString error;
  const auto cues = probeCues(vtt, &error);
  ASSERT_TRUE(cues) << error.toStdString();
  EXPECT_TRUE(cues->isEmpty());
}

TEST(ExportWriters, TwoHourExportReadsBackToTheMillisecond) {
  ExportDocument document;
  // 2400 pages at 3000 ms steps fill two hours. The odd 7 and 2503 make the last digit matter:
  // page 1 runs from 3007 to 5510, so rounding to hundredths would show up as a wrong cue.
  for (int64_t i = 0; i < 2400; ++i) {
    ExportPage page;
    page.start = i * 3000 + 7;
    page.end = page.start + 2503;
    page.lines = {QStringLiteral("Line %1").arg(i)};
    page.styled = {QBStyledText(page.lines.front())};
    document.pages << page;
  }
  QTemporaryDir dir;
  for (const std::shared_ptr<FormatWriter>& writer :
       {std::shared_ptr<FormatWriter>(new SubRipWriter), std::shared_ptr<FormatWriter>(new WebVTTWriter)}) {
    const QString path = writeTemp(dir, QStringLiteral("long.") + writer->extension(), writer->write(document).bytes);
    expectCuesRead(path, expectedCues(document, 0));
  }
}

// A file longer than a day: the cues after 24 hours keep their hours, so they stay in order after
// the earlier ones, in both formats, to the millisecond as a reader reads them.
TEST(ExportWriters, CuesPastADayKeepTheirHours) {
  // The first span crosses midnight at 86400000 ms, the second lies wholly after it, and the third
  // reaches three-digit hours: 363600250 ms is 101 hours and 250 ms.
  const ExportDocument document =
      timedDocument({{86399000, 86400500}, {90000000, 90001500}, {363600250, 363601000}}, MediaTime::make(1, 25), false);
  QTemporaryDir dir;
  struct Case {
    std::shared_ptr<FormatWriter> writer;
    const char* lines[3];
  };
  const Case cases[] = {
      {std::make_shared<SubRipWriter>(),
       {"23:59:59,000 --> 24:00:00,500", "25:00:00,000 --> 25:00:01,500", "101:00:00,250 --> 101:00:01,000"}},
      {std::make_shared<WebVTTWriter>(),
       {"23:59:59.000 --> 24:00:00.500", "25:00:00.000 --> 25:00:01.500", "101:00:00.250 --> 101:00:01.000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer->extension().toStdString());
    const ExportBytes bytes = c.writer->write(document);
    ASSERT_TRUE(bytes.ok());
    const QString text = QString::fromUtf8(bytes.bytes);
    // Each search starts at the previous match, so the lines must appear in this order. A line
    // that is not found gives -1, which fails the check and leaves the position where it was.
    qsizetype at = 0;
    for (const char* line : c.lines) {
      const qsizetype found = text.indexOf(QString::fromLatin1(line), at);
      EXPECT_GE(found, at) << line << "\n" << text.toStdString();
      at = std::max(at, found);
    }
    const QString path = writeTemp(dir, QStringLiteral("day.") + c.writer->extension(), bytes.bytes);
    expectCuesRead(path, expectedCues(document, 0));
  }
}

TEST(ExportWriters, DerivedFrameDurations) {
  struct Case {
    MediaTime video;
    MediaTime expected;  // invalid: nothing derived
    // The expected return value. It is true for about 29.97 and 59.94 frames a second, the rates
    // that timecode can count with or without drop frames.
    bool ambiguous;
  };
  // Known rates come back as they are, while 100/2997 is brought to the exact 1001/30000. A zero
  // or negative value, a zero timescale and a ten-second frame derive nothing.
  const Case cases[] = {
      {MediaTime::make(1001, 24000), MediaTime::make(1001, 24000), false},
      {MediaTime::make(1, 24), MediaTime::make(1, 24), false},
      {MediaTime::make(1, 25), MediaTime::make(1, 25), false},
      {MediaTime::make(1, 30), MediaTime::make(1, 30), false},
      {MediaTime::make(1, 50), MediaTime::make(1, 50), false},
      {MediaTime::make(1, 60), MediaTime::make(1, 60), false},
      {MediaTime::make(1001, 30000), MediaTime::make(1001, 30000), true},
      {MediaTime::make(100, 2997), MediaTime::make(1001, 30000), true},
      {MediaTime::make(1001, 60000), MediaTime::make(1001, 60000), true},
      {MediaTime::make(1001, 48000), MediaTime::make(1001, 48000), false},
      {MediaTime::make(0, 30000), MediaTime::invalid(), false},
      {MediaTime::make(1, 0), MediaTime::invalid(), false},
      {MediaTime::make(-1001, 30000), MediaTime::invalid(), false},
      {MediaTime::make(10, 1), MediaTime::invalid(), false},
      {MediaTime::invalid(), MediaTime::invalid(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.video.value << "/" << c.video.timescale);
    // Starts as a valid time so that the rows with nothing to derive prove the function resets its
    // output; an untouched 7/7 would fail them.
    MediaTime derived = MediaTime::make(7, 7);
    EXPECT_EQ(ExportFrame::deriveExportFrameDuration(&derived, c.video), c.ambiguous);
    EXPECT_EQ(derived.isValid(), c.expected.isValid());
    if (c.expected.isValid()) {
      EXPECT_EQ(derived.value, c.expected.value);
      EXPECT_EQ(derived.timescale, c.expected.timescale);
    }
  }
}

TEST(ExportWriters, CueSettingsByPosition) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, " align:left position:5%"},
      {1, ""},
      {2, " align:right position:95%"},
      {10, " line:50% align:left position:5%"},
      {11, " line:50%"},
      {12, " line:50% align:right position:95%"},
      {20, " line:5% align:left position:5%"},
      {21, " line:5%"},
      {22, " line:5% align:right position:95%"},
      {3, ""},
      {-1, ""},
      {30, ""},
  };
  for (const auto& [position, settings] : cases) EXPECT_EQ(WebVTTWriter::cueSettings(position), settings) << position;
}

TEST(ExportWriters, TimedTextTiming) {
  struct Case {
    MediaTime frameDuration;
    bool dropFrame;
    int64_t startMs;
    const char* begin;
    const char* attributes;
  };
  // 60060 ms at 1001/30000 is exactly 1800 frames. Counted plainly that is 00:01:00:00; drop frame
  // skips the numbers 0 and 1 at that minute, giving 00:01:00:02. In the 100/2997 row, 1100 ms is
  // 32.97 frames, and the part frame is cut off: 32 frames, or 00:00:01:02.
  const Case cases[] = {
      {MediaTime::make(1001, 30000), true, 60060, "00:01:00:02",
       R"(ttp:dropMode="dropNTSC" ttp:frameRate="30" ttp:frameRateMultiplier="1000 1001")"},
      {MediaTime::make(1001, 30000), false, 60060, "00:01:00:00",
       R"(ttp:dropMode="nonDrop" ttp:frameRate="30" ttp:frameRateMultiplier="1000 1001")"},
      {MediaTime::make(1001, 30000), false, 1001, "00:00:01:00", R"(ttp:frameRate="30")"},
      // Written as 100/2997 the rate is the same, and must not drift.
      {MediaTime::make(100, 2997), false, 1100, "00:00:01:02",
       R"(ttp:dropMode="nonDrop" ttp:frameRate="30" ttp:frameRateMultiplier="1000 1001")"},
      {MediaTime::make(1, 25), false, 1000, "00:00:01:00",
       R"(ttp:dropMode="nonDrop" ttp:frameRate="25" ttp:frameRateMultiplier="1 1")"},
      {MediaTime::make(1001, 24000), false, 1001, "00:00:01:00", R"(ttp:frameRate="24" ttp:frameRateMultiplier="1000 1001")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.begin);
    const ExportBytes bytes = TimedTextWriter().write(timedDocument({{c.startMs, c.startMs + 2000}}, c.frameDuration, c.dropFrame));
    ASSERT_TRUE(bytes.ok());
    EXPECT_TRUE(bytes.bytes.contains(QByteArray(R"(<p begin=")") + c.begin + '"')) << bytes.bytes.toStdString();
    EXPECT_TRUE(bytes.bytes.contains(c.attributes)) << bytes.bytes.toStdString();
  }
  // A zero or invalid frame duration leaves no way to count frames, so the writer must report an
  // error and not a file.
  EXPECT_FALSE(TimedTextWriter().write(timedDocument({{0, 1000}}, MediaTime::make(0, 30), false)).ok());
  EXPECT_FALSE(TimedTextWriter().write(timedDocument({{0, 1000}}, MediaTime::invalid(), false)).ok());
}

TEST(ExportWriters, AvidDSTimecodes) {
  struct Case {
    MediaTime frameDuration;
    bool dropFrame;
    MediaTime start;
    std::pair<int64_t, int64_t> span;
    const char* line;
  };
  const MediaTime tenHours = MediaTime::make(36000, 1);
  // Frames are cut, not rounded: 2500 ms at 25 frames a second is 62.5, written as 2 seconds and
  // 12 frames. Drop-frame times put a semicolon before the frames, and 61061 ms is 1830 frames,
  // shown as 00:01:01;02 after the two skipped numbers.
  const Case cases[] = {
      {MediaTime::make(1, 25), false, tenHours, {1000, 2500}, "10:00:01:00 10:00:02:12\n"},
      {MediaTime::make(1001, 30000), true, MediaTime::make(0, 1), {60060, 61061}, "00:01:00;02 00:01:01;02\n"},
      {MediaTime::make(1001, 30000), false, MediaTime::make(0, 1), {60060, 61061}, "00:01:00:00 00:01:01:00\n"},
      // A start just before midnight wraps the hours.
      {MediaTime::make(1, 25), false, MediaTime::make(86399, 1), {0, 2000}, "23:59:59:00 00:00:01:00\n"},
      {MediaTime::make(1001, 48000), false, MediaTime::make(0, 1), {1001, 2002}, "00:00:01:00 00:00:02:00\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ExportDocument document = timedDocument({c.span}, c.frameDuration, c.dropFrame, c.start);
    // The host ends up in the header line; the document without one, further down, must lose the
    // dash along with it.
    document.websiteHost = QStringLiteral("www.nivora.example");
    const ExportBytes bytes = AvidDSWriter().write(document);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes.bytes, QByteArray("@This file was created by Nivora - www.nivora.example\n\n<begin subtitles>\n\n") + c.line +
                               "text\n\n<end subtitles>\n");
  }
  ExportDocument noHost = timedDocument({{0, 1000}}, MediaTime::make(1, 25), false, tenHours);
  EXPECT_TRUE(AvidDSWriter().write(noHost).bytes.startsWith("@This file was created by Nivora\n\n<begin subtitles>"));
  // No start argument means an invalid start timecode. This writer refuses it, whereas SubRip
  // falls back to the time within the file.
  EXPECT_FALSE(AvidDSWriter().write(timedDocument({{0, 1000}}, MediaTime::make(1, 25), false)).ok());
}

// The start timecode moves SubRip times only in timecode mode and only when it is valid; WebVTT
// never adds it.
TEST(ExportWriters, SubRipTimesFollowTheTimestampSource) {
  struct Case {
    bool timecodeMode;
    MediaTime start;
    const char* expected;
  };
  // In the second row the start is 3600199.9 ms, cut to 3600199; added to the page start of 2000
  // it gives 01:00:02,199.
  const Case cases[] = {
      {true, MediaTime::make(3600, 1), "1\n01:00:02,000 --> 01:00:03,000\ntext\n"},
      // Rounded toward zero to whole milliseconds.
      {true, MediaTime::make(36001999, 10000), "1\n01:00:02,199 --> 01:00:03,199\ntext\n"},
      {true, MediaTime::invalid(), "1\n00:00:02,000 --> 00:00:03,000\ntext\n"},
      {false, MediaTime::make(3600, 1), "1\n00:00:02,000 --> 00:00:03,000\ntext\n"},
  };
  for (const Case& c : cases) {
    ExportDocument document = timedDocument({{2000, 3000}}, MediaTime::invalid(), false, c.start);
    document.subRipTimecodeMode = c.timecodeMode;
    EXPECT_EQ(SubRipWriter().write(document).bytes, QByteArray(c.expected)) << c.expected;
    // The same bytes are expected in every row, whatever the mode and the start are.
    EXPECT_EQ(WebVTTWriter().write(document).bytes, QByteArray("WEBVTT\n\n1\n00:00:02.000 --> 00:00:03.000\ntext\n"));
  }
}
