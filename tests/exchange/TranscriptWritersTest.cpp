/*
 * Checks what each format writer makes of hand-built transcripts, without an export frame or
 * panels. Small helpers build words, speaker ranges and documents; a writer turns the document
 * into bytes, which are compared as text, against a golden file, or after a trip through an
 * outside tool: xmllint for FCPXML, python-docx for docx. The range and format-name rules behind
 * FCPXML are also tested directly, so a failure there can be told from one in the writer. Many
 * expected times follow from the word spacing in said(), so changing it moves them.
 */
#include "ExportTestSupport.h"

#include "exchange/formats/FcpxRanges.h"
#include "exchange/formats/FormatWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace exporttest;

namespace {

// A word: its text, start and end in ms, and its marks as letters: "p" new paragraph, "f"
// favourite, "b" bold, "i" italic.
ExportWord w(const char* text, int64_t start, int64_t end, const char* marks = "") {
  // The values below are positional: paragraph, bold, italic, favourite, in the order ExportWord
  // declares them, which is not the order of the letters above.
  const QString m = QString::fromLatin1(marks);
  return {QString::fromUtf8(text), start, end, m.contains(QLatin1Char('p')), m.contains(QLatin1Char('b')),
          m.contains(QLatin1Char('i')), m.contains(QLatin1Char('f'))};
}

// Words of a sentence spaced 500 ms apart from `start`, each 300 ms long.
QList<ExportWord> said(const char* text, int64_t start = 0) {
  QList<ExportWord> words;
  // "Hello there. How" becomes Hello at 0 to 300, "there." at 500 to 800 and How at 1000 to 1300.
  // The gaps of 200 ms are too short to count as silences in the range tests. A double space would
  // add an empty word.
  for (const QString& piece : QString::fromUtf8(text).split(QLatin1Char(' '))) {
    words << ExportWord{piece, start, start + 300};
    start += 500;
  }
  return words;
}

// The speaker gets no colour; a test that needs one sets it afterwards. The start is given apart
// from the words, so a range may have none.
ExportSpeakerRange range(const char* name, int64_t start, QList<ExportWord> words) {
  return {QString::fromUtf8(name), std::nullopt, start, std::move(words)};
}

ExportDocument documentOf(QList<ExportSpeakerRange> ranges, ExportTimestamps stamps = ExportTimestamps::None) {
  ExportDocument document;
  document.transcript.ranges = std::move(ranges);
  document.transcript.timestamps = stamps;
  return document;
}

// The check is not fatal: after a failed write the caller still compares the bytes there are, and
// both failures are reported.
QString written(const FormatWriter& writer, const ExportDocument& document) {
  const ExportBytes bytes = writer.write(document);
  EXPECT_TRUE(bytes.ok()) << bytes.error.toStdString();
  return QString::fromUtf8(bytes.bytes);
}

}  // namespace

TEST(PlainTextWriter, Table) {
  QList<ExportWord> paragraph = said("Hello there. How are you?");
  paragraph[2].newParagraph = true;
  const QList<ExportSpeakerRange> two{range("Ann", 0, said("Hello there.")), range("Bob", 65000, said("Hi.", 65000))};
  struct Case {
    const char* name;
    ExportDocument document;
    const char* expected;
  };
  // Stamps drop the fraction of a second: in "Ask Mr. Smith. Then go." the word Then starts at
  // 1500 ms and is stamped 00:00:01. A paragraph mark on the first word of a range adds no empty
  // line, as the name already ends its own. A range without words keeps its name line, so three
  // line breaks stand between Ann and Bob.
  const Case cases[] = {
      {"none", documentOf({range("Ann", 0, said("Hello there. How are you?"))}), "Ann\nHello there. How are you?"},
      {"change of speaker, Bob at 65 s", documentOf(two, ExportTimestamps::ChangeOfSpeaker),
       "Ann [00:00:00]\nHello there.\n\nBob [00:01:05]\nHi."},
      {"start of sentence", documentOf({range("Ann", 0, said("Hello there. How are you?", 0))}, ExportTimestamps::StartOfSentence),
       "Ann\n[00:00:00] Hello there. [00:00:01] How are you?"},
      {"an abbreviation opens no sentence",
       documentOf({range("Ann", 0, said("Ask Mr. Smith. Then go.", 0))}, ExportTimestamps::StartOfSentence),
       "Ann\n[00:00:00] Ask Mr. Smith. [00:00:01] Then go."},
      {"a new paragraph", documentOf({range("Ann", 0, paragraph)}), "Ann\nHello there.\n\nHow are you?"},
      {"the stamp follows the break", documentOf({range("Ann", 0, paragraph)}, ExportTimestamps::StartOfSentence),
       "Ann\n[00:00:00] Hello there.\n\n[00:00:01] How are you?"},
      {"a first word opening a paragraph", documentOf({range("Ann", 0, {w("One", 0, 100, "p"), w("two", 200, 300)})}),
       "Ann\nOne two"},
      {"a range without words", documentOf({range("Ann", 0, {}), range("Bob", 100, said("Yes."))}), "Ann\n\n\nBob\nYes."},
      {"right-to-left and emoji", documentOf({range("דנה", 0, said("שלום עולם 👋")), range("سارة", 10, said("مرحبا"))}),
       "דנה\nשלום עולם 👋\n\nسارة\nمرحبا"},
      {"an empty transcript", documentOf({}), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written(PlainTextWriter(), c.document).toStdString(), std::string(c.expected)) << c.name;
  }
}

// Time stamps count from the start timecode when the file has one.
TEST(PlainTextWriter, StampsInTimecode) {
  ExportDocument document = documentOf({range("Ann", 5000, said("Go.", 5000))}, ExportTimestamps::ChangeOfSpeaker);
  document.transcript.useTimecode = true;
  // The clock starts at 3600 s, so a range at 5000 ms is stamped 3605 s, or 01:00:05.
  document.transcript.timecode = {MediaTime::make(3600, 1), MediaTime::make(1, 25), 25, false};
  EXPECT_EQ(written(PlainTextWriter(), document), QStringLiteral("Ann [01:00:05]\nGo."));
}

TEST(AvidScriptWriter, Table) {
  const QString thirty(30, QLatin1Char('x'));
  const QByteArray thirtyUtf8 = thirty.toUtf8();
  QList<ExportWord> midParagraph = said("one two three");
  midParagraph[1].newParagraph = true;
  struct Case {
    const char* name;
    ExportDocument document;
    QString expected;
  };
  // A line holds up to 30 UTF-16 units. "This is a simple test of the" is 28, and " line" would
  // make 33; 13 + 1 + 16 is 30 and still fits. Fourteen emoji are 28 units, so " xy" makes 31 and
  // wraps, while counted as characters it would fit at 17. A word of 30 units, or one that opens a
  // paragraph, gets its break even straight after the name, hence the empty lines.
  const Case cases[] = {
      {"28 characters, then a word that would make 33",
       documentOf({range("Ann", 0, said("This is a simple test of the line limit."))}),
       QStringLiteral("ANN\nThis is a simple test of the\nline limit.")},
      {"exactly 30, then one more", documentOf({range("Ann", 0, said("aaaaaaaaaaaaa bbbbbbbbbbbbbbbb c"))}),
       QStringLiteral("ANN\naaaaaaaaaaaaa bbbbbbbbbbbbbbbb\nc")},
      {"a paragraph in the middle", documentOf({range("Ann", 0, midParagraph)}),
       QStringLiteral("ANN\none\n\ntwo three")},
      {"a paragraph first word: two empty lines", documentOf({range("Ann", 0, {w("One", 0, 100, "p")})}),
       QStringLiteral("ANN\n\n\nOne")},
      {"a word of 30 or more stands alone after an empty line",
       documentOf({range("Ann", 0, {w(thirtyUtf8.constData(), 0, 100), w("next", 200, 300)})}),
       QStringLiteral("ANN\n\n") + thirty + QStringLiteral("\nnext")},
      {"two ranges and one without words",
       documentOf({range("Ann", 0, said("Um, yes.")), range("bob", 100, {}), range("Élise", 200, said("Oui."))}),
       QStringLiteral("ANN\nUm, yes.\n\nBOB\n\nÉLISE\nOui.")},
      {"UTF-16 units: an emoji counts two", documentOf({range("Ann", 0, said("😀😀😀😀😀😀😀😀😀😀😀😀😀😀 xy"))}),
       QStringLiteral("ANN\n😀😀😀😀😀😀😀😀😀😀😀😀😀😀\nxy")},
      {"an empty transcript", documentOf({}), QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written(AvidScriptWriter(), c.document).toStdString(), c.expected.toStdString()) << c.name;
  }
}

namespace {

struct RangeRow {
  QString keyword;
  QString note;
  QString start;
  QString duration;
};

// Times are compared as text, which also fixes their form: whole seconds read "3s", while others
// keep the scale of 1000 unreduced, so half a second is "500/1000s".
QList<RangeRow> rows(const QList<QBExportFCPXRange>& ranges) {
  QList<RangeRow> out;
  for (const QBExportFCPXRange& r : ranges) {
    out << RangeRow{r.keyword, r.note, qbtime::convertToStringTime(r.start), qbtime::convertToStringTime(r.duration)};
  }
  return out;
}

// Makes one string of the whole list, so a mismatch prints all rows at once and a missing or extra
// row fails too.
std::string describe(const QList<RangeRow>& rows) {
  std::string out;
  for (const RangeRow& r : rows) {
    out += (r.keyword + QLatin1Char('|') + r.note + QLatin1Char('|') + r.start + QLatin1Char('|') + r.duration)
               .toStdString() +
           "\n";
  }
  return out;
}

// Writes the document to a file and runs xmllint on it: well-formed, and valid against our DTD of
// the elements the editor reads.
void expectValidFcpxml(const QByteArray& bytes, const char* what) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("doc.fcpxml"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  // Closed here so that the bytes are flushed before xmllint opens the path.
  file.close();
  // --dtdvalid checks against the DTD given here rather than one named in the document, and
  // --noout keeps the parsed document out of the output.
  const ToolResult lint = runTool(QStringLiteral("xmllint"),
                                  {QStringLiteral("--noout"), QStringLiteral("--dtdvalid"),
                                   fixtureFile(QStringLiteral("fcpxml-subset.dtd")), path});
  EXPECT_EQ(lint.exitCode, 0) << what << ": " << lint.err.toStdString();
}

}  // namespace

TEST(FcpxRanges, KeywordRangesTable) {
  struct Case {
    const char* name;
    QList<ExportSpeakerRange> ranges;
    QString type;
    MediaTime offset;
    const char* expected;  // keyword|note|start|duration per line
  };
  const QList<ExportSpeakerRange> silence{range("Ann", 0, {w("So", 0, 300), w("we", 350, 500), w("started", 2000, 2400)})};
  // A comma after 21 characters of note cuts; after 12 it does not.
  const QList<ExportSpeakerRange> commas{range("Ann", 0, said("Twenty one chars here, and more Short note, ends"))};
  // "One." is followed by 2900 ms of silence, which must not cut under "speakerRange". "Four"
  // opens a paragraph 100 ms after "three.", and Bob opens a new speaker range.
  const QList<ExportSpeakerRange> sentences{range("Ann", 0, {w("One.", 0, 100), w("Two", 3000, 3100), w("three.", 3200, 3300),
                                                             w("Four", 3400, 3500, "p")}),
                                            range("Bob", 4000, said("Five.", 4000))};
  // A range runs from its first word's start to its last word's end: "Two three." is 3000 to 3300,
  // so it starts at 3s and lasts 300/1000s. The offset moves the start only: 2 s becomes 3602 s
  // and the 400 ms stay. Under an unknown type "So we started" is one range, though "auto" cuts
  // the same words at the silence.
  const Case cases[] = {
      {"auto: a silence of 1500 ms", silence, QStringLiteral("auto"), MediaTime::zero(),
       "Ann|So we|0s|500/1000s\nAnn|started|2s|400/1000s\n"},
      {"auto: commas", commas, QStringLiteral("auto"), MediaTime::zero(),
       "Ann|Twenty one chars here,|0s|1800/1000s\nAnn|and more Short note, ends|2s|2300/1000s\n"},
      {"sentence: stops, paragraphs and speakers, never silences", sentences, QStringLiteral("sentence"), MediaTime::zero(),
       "Ann|One.|0s|100/1000s\nAnn|Two three.|3s|300/1000s\nAnn|Four|3400/1000s|100/1000s\nBob|Five.|4s|300/1000s\n"},
      {"speakerRange: paragraphs and speakers only", sentences, QStringLiteral("speakerRange"), MediaTime::zero(),
       "Ann|One. Two three.|0s|3300/1000s\nAnn|Four|3400/1000s|100/1000s\nBob|Five.|4s|300/1000s\n"},
      {"an unknown type acts as speakerRange", silence, QStringLiteral("other"), MediaTime::zero(),
       "Ann|So we started|0s|2400/1000s\n"},
      {"the 3600 s offset", silence, QStringLiteral("auto"), MediaTime::make(3600, 1),
       "Ann|So we|3600s|500/1000s\nAnn|started|3602s|400/1000s\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(rows(fcpx::buildRanges(c.ranges, c.offset, c.type).keywordRanges)), std::string(c.expected))
        << c.name;
  }
}

TEST(FcpxRanges, FavoriteRunsStayInsideTheirSpeakerRange) {
  // b, c and d run together from 200 to 700. The unmarked e ends that run, so g stands alone. h
  // follows g directly as a favourite but belongs to Bob, so it starts a run of its own. j checks
  // that a run still open at the end of the last range is kept.
  const QList<ExportSpeakerRange> ranges{
      range("Ann", 0, {w("a", 0, 100), w("b", 200, 300, "f"), w("c", 400, 500, "f"), w("d", 600, 700, "f"), w("e", 800, 900),
                       w("g", 1000, 1100, "f")}),
      range("Bob", 1200, {w("h", 1200, 1300, "f"), w("i", 1400, 1500)}),
      range("Cy", 1600, {w("j", 1600, 1700, "f")})};
  const FcpxRanges out = fcpx::buildRanges(ranges, MediaTime::zero(), QStringLiteral("auto"));
  EXPECT_EQ(describe(rows(out.ratingRanges)),
            "|b c d|200/1000s|500/1000s\n|g|1s|100/1000s\n|h|1200/1000s|100/1000s\n|j|1600/1000s|100/1000s\n");
}

TEST(FcpxRanges, CollectionsInFileManagerOrder) {
  // "alice" sorts before "Bob" although capitals come first in plain code order, 9 sorts before 10
  // as a number, the second Bob adds nothing, and speakers without words are listed as well.
  const QList<ExportSpeakerRange> ranges{range("Bob", 0, {}), range("alice", 10, said("x", 10)),
                                         range("Speaker 10", 20, {}), range("Speaker 9", 30, {}), range("Bob", 40, {})};
  EXPECT_EQ(fcpx::buildRanges(ranges, MediaTime::zero(), QStringLiteral("auto")).collections,
            QStringList({QStringLiteral("alice"), QStringLiteral("Bob"), QStringLiteral("Speaker 9"),
                         QStringLiteral("Speaker 10")}));
}

TEST(FcpxFormats, RateClassesAndNames) {
  // A rate has to be close to a known one: 23.976 is class 2398, but 23.99 is already too far and,
  // like 12 and 0, falls back to 30.
  const std::pair<double, int> rates[] = {{23.976, 2398}, {24, 24}, {25, 25}, {29.97, 2997}, {30, 30}, {50, 50},
                                          {59.94, 5994}, {60, 60}, {23.99, 30}, {12, 30}, {0, 30}};
  for (const auto& [rate, rateClass] : rates) EXPECT_EQ(fcpx::convertFps(rate), rateClass) << rate;

  struct Case {
    int width, height, rateClass;
    bool dv, interlaced, widescreen;
    const char* name;
  };
  // Interlacing doubles the rate in the name: 2997 gives i5994 and 25 gives i50. 1920x1080 and
  // 1280x720 shorten to 1080 and 720, while the other named sizes are spelled out. Size, rate and
  // flags must fit together: 640x360 has a name at 2997 but not at 25, and DV at 1920x1080 has
  // none.
  const Case cases[] = {
      {1920, 1080, 2997, false, false, false, "FFVideoFormat1080p2997"},
      {1920, 1080, 2997, false, true, false, "FFVideoFormat1080i5994"},
      {1440, 1080, 25, false, true, false, "FFVideoFormat1440x1080i50"},
      {1280, 1080, 24, false, false, false, "FFVideoFormat1280x1080p24"},
      {720, 576, 25, false, true, true, "FFVideoFormat720x576i50_16x9"},
      {720, 576, 25, true, true, true, "FFVideoFormatDV720x576i50_16x9"},
      {720, 480, 2997, true, true, false, "FFVideoFormatDV720x480i5994"},
      {720, 480, 2398, true, false, false, "FFVideoFormatDV720x480p2398"},
      {720, 486, 2997, false, false, true, "FFVideoFormat720x486p2997_16x9"},
      {640, 360, 2997, false, false, false, "FFVideoFormat640x360p2997"},
      {640, 360, 25, false, false, false, "FFVideoFormatRateUndefined"},
      {1280, 720, 5994, false, false, false, "FFVideoFormat720p5994"},
      {3840, 2160, 60, false, false, false, "FFVideoFormat3840x2160p60"},
      {1080, 1920, 30, false, false, false, "FFVideoFormatRateUndefined"},
      {1920, 1080, 25, true, false, false, "FFVideoFormatRateUndefined"},
      {0, 0, 0, false, false, false, "FFVideoFormatRateUndefined"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fcpx::videoFormatName(c.width, c.height, c.rateClass, c.dv, c.interlaced, c.widescreen).toStdString(),
              std::string(c.name))
        << c.width << "x" << c.height << " " << c.rateClass;
  }
}

namespace {

// Holds what is hard for XML: quotes, an ampersand, angle brackets, right-to-left text, an emoji
// and U+0001, which XML 1.0 does not allow even as a character reference. In "\x01here" the escape
// ends at h because h is no hex digit; a letter from a to f there would become part of it.
ExportDocument fcpxmlDocument() {
  ExportDocument document = documentOf(
      {range("Ann", 0, {w("So", 0, 300, "f"), w("we", 350, 500, "f"), w("started", 2000, 2400), w("\"Q&A\" <ok>", 2500, 2600)}),
       range("Bob", 3000, said("Shalom שלום, مرحبا 👋 ctrl\x01here.", 3000)), range("alice", 9000, {})});
  document.timecodeStart = MediaTime::make(3600, 1);
  document.transcript.media.url = QStringLiteral("file:///media/Interview%20%22Q%26A%22.mov");
  document.transcript.media.clipName = QStringLiteral("Interview \"Q&A\"");
  document.transcript.media.duration = MediaTime::make(12012, 1000);
  document.transcript.media.hasVideo = true;
  document.transcript.media.width = 1920;
  document.transcript.media.height = 1080;
  document.transcript.media.nominalFrameRate = 29.97;
  return document;
}

}  // namespace

TEST(FcpxmlWriter, GoldenDocumentPassesTheDtd) {
  const ExportBytes bytes = FcpxmlWriter().write(fcpxmlDocument());
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(compareGolden(bytes.bytes, QStringLiteral("transcript.fcpxml")), QString());
  // A golden file can be renewed with a mistake in it; this still catches one that breaks the
  // document's structure.
  expectValidFcpxml(bytes.bytes, "golden");
}

TEST(FcpxmlWriter, VariantsPassTheDtd) {
  struct Case {
    const char* name;
    std::function<void(ExportDocument&)> change;
    int keywords, ratings, collections;
  };
  // Unchanged, the document has three keyword ranges: "So we", the words from "started" on, after
  // 1500 ms of silence, and Bob's. "So we" is also the one favourite run. The three speakers give
  // three collections, alice included though she has no words, and the favourites-only case keeps
  // them.
  const Case cases[] = {
      {"favourites only", [](ExportDocument& d) { d.transcript.favoriteRangesOnly = true; }, 0, 1, 3},
      {"an empty transcript", [](ExportDocument& d) { d.transcript.ranges.clear(); }, 0, 0, 0},
      {"audio only without timecode",
       [](ExportDocument& d) {
         d.timecodeStart = MediaTime::invalid();
         d.transcript.media.hasVideo = false;
         d.transcript.media.duration = MediaTime::invalid();
       },
       3, 1, 3},
  };
  for (const Case& c : cases) {
    ExportDocument document = fcpxmlDocument();
    c.change(document);
    const QByteArray bytes = FcpxmlWriter().write(document).bytes;
    expectValidFcpxml(bytes, c.name);
    // The space after the tag name keeps "<keyword " from matching "<keyword-collection ".
    EXPECT_EQ(bytes.count("<keyword "), c.keywords) << c.name;
    EXPECT_EQ(bytes.count("<rating "), c.ratings) << c.name;
    EXPECT_EQ(bytes.count("<keyword-collection "), c.collections) << c.name;
  }
  // Width, height and frame rate are still set in this document, so the undefined name shows that
  // they are ignored once hasVideo is false.
  ExportDocument audio = fcpxmlDocument();
  audio.timecodeStart = MediaTime::invalid();
  audio.transcript.media.hasVideo = false;
  const QByteArray bytes = FcpxmlWriter().write(audio).bytes;
  EXPECT_TRUE(bytes.contains("name=\"FFVideoFormatRateUndefined\"")) << bytes.constData();
  EXPECT_TRUE(bytes.contains("start=\"0s\" format=\"r1\"")) << bytes.constData();
  // Audio with a start timecode counts in the timecode's own rate.
  audio.timecodeStart = MediaTime::make(3600, 1);
  audio.transcript.timecode.frameDuration = MediaTime::make(1, 25);
  EXPECT_TRUE(FcpxmlWriter().write(audio).bytes.contains("name=\"FFVideoFormat720p25\""));
}

namespace {

// What the system's python3-docx reads from a package: the page size in points, the body font,
// and every paragraph's runs with their marks ("b", "i", "u", colour).
const char* const kDocxReader = R"(
import json, sys, docx
d = docx.Document(sys.argv[1])
s = d.sections[0]
normal = d.styles['Normal'].font
out = {'page': [round(s.page_width.pt, 1), round(s.page_height.pt, 1)],
       'font': [normal.name, normal.size.pt if normal.size else None], 'paragraphs': []}
for p in d.paragraphs:
    runs = []
    for r in p.runs:
        marks = ('b' if r.bold else '') + ('i' if r.italic else '') + ('u' if r.underline else '')
        color = str(r.font.color.rgb) if r.font.color and r.font.color.type is not None else ''
        runs.append([r.text, marks, color])
    out['paragraphs'].append(runs)
print(json.dumps(out, ensure_ascii=False))
)";

// Gives an empty object if the file cannot be written or the script prints no JSON; reading from
// it yields empty arrays, so the caller's comparisons fail without a crash.
QJsonObject readDocx(const QByteArray& bytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("doc.docx"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  file.close();
  // The system interpreter: another python3 first on PATH may lack the module.
  const ToolResult read = runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kDocxReader), path});
  EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
  return QJsonDocument::fromJson(read.out).object();
}

// Paragraphs as lines, runs as [text|marks|colour].
std::string runsOf(const QJsonObject& docx) {
  std::string out;
  for (const QJsonValue& paragraph : docx.value(QLatin1String("paragraphs")).toArray()) {
    for (const QJsonValue& run : paragraph.toArray()) {
      const QJsonArray r = run.toArray();
      out += "[" + r.at(0).toString().toStdString();
      // The marks field is printed for a colour alone too, as "[text||FF0000]", so a colour cannot
      // be taken for a mark.
      if (!r.at(1).toString().isEmpty() || !r.at(2).toString().isEmpty()) {
        out += "|" + r.at(1).toString().toStdString();
        if (!r.at(2).toString().isEmpty()) out += "|" + r.at(2).toString().toStdString();
      }
      out += "]";
    }
    out += "\n";
  }
  return out;
}

ExportDocument wordDocument() {
  ExportDocument document = documentOf(
      {range("Ann", 0, {w("Hello", 0, 300, "f"), w("there.", 500, 800, "f"), w("How", 1000, 1300, "f"),
                        w("are", 1500, 1800, "bi"), w("you?", 2000, 2300), w("Fine.", 2500, 2800, "p")}),
       range("Bob", 65000, {w("שלום", 65000, 65300, "b"), w("مرحبا", 65500, 65800), w("👋", 66000, 66100)})},
      ExportTimestamps::StartOfSentence);
  document.transcript.ranges[1].speakerColor = QBColor{1, 0, 0, 1};
  return document;
}

}  // namespace

TEST(DocxWriter, GoldenMainPart) {
  // Takes the main XML part without the package around it, so the golden file stays readable text.
  EXPECT_EQ(compareGolden(DocxWriter::documentXml(wordDocument().transcript), QStringLiteral("transcript-document.xml")),
            QString());
}

// Underlines grow over runs of favourites but not onto a stamped one; a bold italic word; the
// speaker's name bold in its colour; the space before the paragraph break, the stamp after it.
TEST(DocxWriter, ReadBackByTheFieldsReader) {
  const ExportBytes bytes = DocxWriter().write(wordDocument());
  ASSERT_TRUE(bytes.ok()) << bytes.error.toStdString();
  const QJsonObject docx = readDocx(bytes.bytes);
  // Neighbouring text with the same marks shares a run: the stamp before "Fine." is joined to it,
  // while Bob's stands alone because a bold word follows. The space after How is not underlined,
  // since "are" is no favourite. "Fine." starts at 2500 ms and is stamped 00:00:02.
  EXPECT_EQ(runsOf(docx),
            "[Ann|b]\n"
            "[[00:00:00] ][Hello there.|u][ [00:00:01] ][How|u][ ][are|bi][ you? ]\n"
            "\n"
            "[[00:00:02] Fine.]\n"
            "\n"
            "[Bob|b|FF0000]\n"
            "[[00:01:05] ][שלום|b][ مرحبا 👋]\n");
  EXPECT_EQ(docx.value(QLatin1String("font")).toArray(), QJsonArray({QStringLiteral("Helvetica"), 12.0}));
  // 612 by 792 points is US Letter, 8.5 by 11 inches, which applies here because wordDocument()
  // sets no paper.
  EXPECT_EQ(docx.value(QLatin1String("page")).toArray(), QJsonArray({612.0, 792.0}));
}

TEST(DocxWriter, PaperSizesAndEmptyOrOddTranscripts) {
  struct Case {
    const char* name;
    std::function<void(ExportDocument&)> change;
    QJsonArray page;
    const char* runs;
  };
  // For A4, 210 / 25.4 * 72 is 595.28, which the reader rounds to 595.3. With no ranges the body
  // still holds one empty paragraph, hence the single line break. U+0001 is dropped from names and
  // words alike, leaving "An" and "xy".
  const Case cases[] = {
      {"A4", [](ExportDocument& d) { d.transcript.paper = {210 / 25.4 * 72, 297 / 25.4 * 72}; }, {595.3, 841.9}, nullptr},
      {"empty", [](ExportDocument& d) { d.transcript.ranges.clear(); }, {612.0, 792.0}, "\n"},
      {"a control character", [](ExportDocument& d) { d.transcript.ranges = {range("A\x01n", 0, said("x\x01y"))}; },
       {612.0, 792.0}, "[An|b]\n[[00:00:00] xy]\n"},
  };
  for (const Case& c : cases) {
    ExportDocument document = wordDocument();
    c.change(document);
    const QJsonObject docx = readDocx(DocxWriter().write(document).bytes);
    EXPECT_EQ(docx.value(QLatin1String("page")).toArray(), c.page) << c.name;
    // A null runs field means that only the page size is checked for that case.
    if (c.runs) EXPECT_EQ(runsOf(docx), std::string(c.runs)) << c.name;
  }
}
