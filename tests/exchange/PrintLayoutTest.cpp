// The transcript's print layout as data: the page metrics, the lines of a range (breaks, blank
// paragraph lines, time stamps, favourite stretches, fonts), the pages (the two-slot rule,
// continuations, the widow rule), and golden dumps of the interview fixture.

#include "ExportTestSupport.h"

#include "state/TextMetrics.h"
#include "exchange/PrintSettings.h"
#include "exchange/print/PrintLayout.h"

#include <gtest/gtest.h>

using namespace exporttest;

namespace {

// Fixed advances: 6 points a character at any size, 7 in bold; a line 13 points high at 12 points
// (so the grid is 20 points at 12).
class FixedMeasurer : public TextMeasurer {
 public:
  // The width counts the joining spaces too: "ab cd" is 5 characters, 30 points. The size is left
  // unnamed because it plays no part, so expected line breaks can be worked out by counting
  // characters.
  double lineWidth(const PrintLine& line, double) const override {
    double width = 6.0 * double(line.text.size());
    // The extra point is added per bold character over the 6 already counted, so a run of 6 bold
    // characters in an 11-character line gives 66 + 6 = 72 points. Italic and plain runs add
    // nothing.
    for (const PrintFontRun& run : line.fonts)
      if (run.bold) width += double(run.run.length);
    return width;
  }
  // The grid slot is this height plus the paragraph spacing: at 12 points, 13 + 7 = 20.
  double defaultLineHeight(double size) const override { return size + 1; }
};

// A word: flags "f" favourite, "p" starts a paragraph, "b" bold, "i" italic.
ExportWord w(const QString& text, const char* flags = "") {
  // The letters may come in any order or combination, but the aggregate below is filled by
  // position: paragraph, bold, italic, favourite. Both times stay 0 here; range() sets the starts.
  const QString f = QString::fromLatin1(flags);
  return ExportWord{text, 0, 0, f.contains('p'), f.contains('b'), f.contains('i'), f.contains('f')};
}

// The list is taken by value, so the starts can be rewritten here without touching the caller's
// words. The word at index 3 starts at 3000 ms and would be stamped 00:00:03.
ExportSpeakerRange range(const QString& name, QList<ExportWord> words) {
  ExportSpeakerRange r;
  r.speakerName = name;
  r.speakerColor = QBColor{1, 0, 0, 1};
  // One word a second, so that a time stamp names its word.
  for (qsizetype i = 0; i < words.size(); ++i) words[i].start = 1000 * i;
  r.words = std::move(words);
  return r;
}

// A narrow page: a words column 100 points wide (lines close past 84: at most 14 characters),
// `lines` slots of 20 points above the footer.
PrintMetrics narrowPage(int lines) {
  const FixedMeasurer measurer;
  // Built backwards from the paper: 108 is what the margins take from each dimension, leaving 170
  // points across, less the 70-point stamp column at size 12, which is 100 for words. Down the
  // page, 34 goes to the footer and 20 to each slot, so the division gives exactly `lines`, with
  // no fraction for the rounding rule to act on.
  return PrintMetrics::make(12, {170 + 108, 34.0 + 20.0 * lines + 108}, 0, measurer);
}

// Lays the ranges out under the file name "F" and returns the dump as text, so a whole page
// arrangement can be compared in one string. The first line is cut because it describes the
// metrics, which have their own tests.
QString layoutRows(const QList<ExportSpeakerRange>& ranges, const PrintMetrics& metrics) {
  ExportTranscript transcript;
  transcript.ranges = ranges;
  const QString dump = PrintLayout::build(transcript, QStringLiteral("F"), metrics, FixedMeasurer()).dump();
  // Without the metrics line.
  return dump.mid(dump.indexOf(QLatin1Char('\n')) + 1);
}

const QString ten = QStringLiteral("aaaaaaaaaa");  // 60 points: two never share a line

}  // namespace

TEST(PrintMetrics, ColumnsSpacingAndPaper) {
  struct SizeCase {
    double size, column, spacing;
  };
  // For these sizes the column is 70 points at 12 scaled by the size and rounded (16 gives 93.3,
  // so 93), and the spacing is half the size plus one.
  for (const SizeCase& c : {SizeCase{10, 58, 6}, SizeCase{12, 70, 7}, SizeCase{14, 82, 8}, SizeCase{16, 93, 9}}) {
    EXPECT_EQ(PrintMetrics::timestampColumnWidthForSize(c.size), c.column) << c.size;
    EXPECT_EQ(TextMetrics::paragraphSpacingForSize(c.size), c.spacing) << c.size;
  }
  EXPECT_EQ(PrintMetrics::printableSize({612, 792}), QSizeF(504, 684));
  // A4 in points is 595.28 by 841.89; less 108 each way that is 487.28 by 733.89, so the expected
  // size shows rounding to the nearest point, down in one direction and up in the other.
  EXPECT_EQ(PrintMetrics::printableSize({210 / 25.4 * 72, 297 / 25.4 * 72}), QSizeF(487, 734));
  const PrintMetrics m = PrintMetrics::make(12, {612, 792}, 4, FixedMeasurer());
  EXPECT_EQ(m.lineHeight, 20);
  // The 504 printable points less the 70-point stamp column. The line fragment padding of 4 is not
  // taken off this width.
  EXPECT_EQ(m.wordsViewWidth, 434);
  EXPECT_EQ(m.linesPerPage, 32);  // (684 - 34) / 20 = 32.5
}

TEST(PrintMetrics, LinesPerPageRoundUpFromEightTenths) {
  struct Case {
    double pageHeight, lineHeight;
    int lines;
  };
  // The height given is the printable one, and 34 points of it are the footer's. 30.85 slots
  // become 31 while 30.79 stay 30; both values keep clear of exactly 0.8, where floating-point
  // error could decide the result. In the last case the footer alone is taller than the page, so
  // the division is negative and the minimum of three still holds.
  for (const Case& c : {Case{34 + 20 * 30.85, 20, 31}, Case{34 + 20 * 30.79, 20, 30}, Case{34 + 20 * 30, 20, 30},
                        // Sizes whose grid leaves fewer than three slots still get three.
                        Case{684, 334, 3}, Case{684, 2000, 3}, Case{20, 20, 3}}) {
    EXPECT_EQ(PrintMetrics::linesPerPageFor(c.pageHeight, c.lineHeight), c.lines) << c.pageHeight << " " << c.lineHeight;
  }
}

TEST(PrintLayout, PagesOfRanges) {
  struct Case {
    const char* name;
    int lines;
    QList<ExportSpeakerRange> ranges;
    const char* expected;
  };
  // In the expected text the number is the slot, counted from 0 on each page, and a speaker tag
  // takes a slot like a line does. In the first case Ann fills slots 0 to 2 of 5, so Bob's tag and
  // single line just fit in 3 and 4. In the widow case slot 3 could hold the paragraph's first
  // line but not its second, so both move on; the blank line before them stays in slot 2.
  const QList<Case> cases = {
      {"two free slots: a range of one line stays", 5,
       {range("Ann", {w(ten), w(ten)}), range("Bob", {w("hi")})},
       "page 1\n  0  tag   Ann\n  1  line  aaaaaaaaaa  @00:00:00\n  2  line  aaaaaaaaaa\n  3  tag   Bob\n"
       "  4  line  hi  @00:00:00\n  footer  F | 1\n"},
      {"two free slots: a range of two lines starts the next page", 5,
       {range("Ann", {w(ten), w(ten)}), range("Bob", {w(ten), w(ten)})},
       "page 1\n  0  tag   Ann\n  1  line  aaaaaaaaaa  @00:00:00\n  2  line  aaaaaaaaaa\n  footer  F | 1\n"
       "page 2\n  0  tag   Bob\n  1  line  aaaaaaaaaa  @00:00:00\n  2  line  aaaaaaaaaa\n  footer  F | 2\n"},
      {"one free slot: even one line moves on", 4,
       {range("Ann", {w(ten), w(ten)}), range("Bob", {w("hi")})},
       "page 1\n  0  tag   Ann\n  1  line  aaaaaaaaaa  @00:00:00\n  2  line  aaaaaaaaaa\n  footer  F | 1\n"
       "page 2\n  0  tag   Bob\n  1  line  hi  @00:00:00\n  footer  F | 2\n"},
      {"a continuation drops the blank line that would open it", 4,
       {range("Ann", {w(ten), w(ten), w(ten), w("two", "p")})},
       "page 1\n  0  tag   Ann\n  1  line  aaaaaaaaaa  @00:00:00\n  2  line  aaaaaaaaaa\n  3  line  aaaaaaaaaa\n"
       "  footer  F | 1\n"
       "page 2\n  0  tag   Ann (continued)\n  1  line  two\n  footer  F | 2\n"},
      {"widow: a paragraph's first line moves on and the last slot stays blank", 4,
       {range("Ann", {w("one"), w(ten, "p"), w(ten)})},
       "page 1\n  0  tag   Ann\n  1  line  one  @00:00:00\n  2  line  \n  footer  F | 1\n"
       "page 2\n  0  tag   Ann (continued)\n  1  line  aaaaaaaaaa\n  2  line  aaaaaaaaaa\n  footer  F | 2\n"},
      {"a range without words prints its tag and one empty line", 5,
       {range("Ann", {}), range("Bob", {w("hi")})},
       "page 1\n  0  tag   Ann\n  1  line  \n  2  tag   Bob\n  3  line  hi  @00:00:00\n  footer  F | 1\n"},
      {"a transcript without ranges is one page with its footer", 5, {}, "page 1\n  footer  F | 1\n"},
  };
  // The dump is compared whole, so a change in its spacing or row format fails these cases even
  // when the layout is the same.
  for (const Case& c : cases) EXPECT_EQ(layoutRows(c.ranges, narrowPage(c.lines)).toStdString(), c.expected) << c.name;
}

TEST(PrintLayout, LinesOfARange) {
  struct Case {
    const char* name;
    QList<ExportWord> words;
    QStringList lines;  // the dump of each line
    QStringList times;
  };
  // Lines break past 14 plain characters. In the first case "aaaaaaaa." and the b word would make
  // 20, so they part; the b word follows a sentence end and is word 1, hence 00:00:01. In the bold
  // case "2+6" is start and length: the run begins at the space after "ab" and covers " cd ef". In
  // the last case the 20-character word is 120 points wide, and its stamp goes with it to the
  // second line, leaving the empty one unstamped.
  const QList<Case> cases = {
      {"a stamp for the first word and after each sentence end; none on the paragraph's blank line",
       {w("aaaaaaaa."), w("bbbbbbbbbb"), w("cccccc."), w("dd", "p"), w("ee"), w("ff.")},
       {"aaaaaaaa.", "bbbbbbbbbb", "cccccc.", "", "dd ee ff."},
       {"00:00:00", "00:00:01", "", "", "00:00:03"}},
      {"a sentence starting inside a line stamps the line once",
       {w("Hi."), w("you."), w("Go"), w(ten)},
       {"Hi. you. Go", "aaaaaaaaaa"},
       {"00:00:00", ""}},
      {"adjacent favourites are one stretch across the space; a wrapped one starts again at 0",
       {w("ab", "f"), w("cd", "f"), w("ef"), w("gh", "f"), w(ten, "f")},
       {"[ab cd] ef [gh]", "[aaaaaaaaaa]"},
       {"00:00:00", ""}},
      {"bold covers its joining space; italic runs are kept apart",
       {w("ab"), w("cd", "b"), w("ef", "b"), w("gh", "i")},
       {"ab cd ef gh  {b 2+6}  {i 8+3}"},
       {"00:00:00"}},
      {"a word wider than any line closes the empty line first",
       {w("aaaaaaaaaaaaaaaaaaaa")},
       {"", "aaaaaaaaaaaaaaaaaaaa"},
       {"", "00:00:00"}},
  };
  // Thirty slots keep these short ranges on one page, so no page rule drops or moves a line. The
  // loop reads the front page alone and relies on the page count asserted first.
  const PrintMetrics metrics = narrowPage(30);
  for (const Case& c : cases) {
    ExportTranscript transcript;
    transcript.ranges = {range("Ann", c.words)};
    const PrintLayout layout = PrintLayout::build(transcript, QStringLiteral("F"), metrics, FixedMeasurer());
    ASSERT_EQ(layout.pageCount(), 1) << c.name;
    QStringList lines, times;
    for (const PrintChunk& chunk : layout.pages().front().chunks) {
      // Times run parallel to the lines, with an empty string where a line has no stamp, so the
      // two lists stay in step.
      times << chunk.times;
      for (const PrintLine& line : chunk.lines) lines << line.text;
    }
    // The dump shows the favourites and fonts.
    const QString dump = layout.dump();
    // A substring search, because the dump adds the stamp after the text. It cannot notice surplus
    // lines, which is why the line count is compared as well; the plain texts collected above lack
    // the brackets and font marks and serve for that count.
    for (const QString& line : c.lines) EXPECT_TRUE(dump.contains(QStringLiteral("line  ") + line)) << c.name << "\n" << dump.toStdString();
    EXPECT_EQ(lines.size(), c.lines.size()) << c.name;
    EXPECT_EQ(times, c.times) << c.name;
  }
}

// At 12 points on Letter the words column is 504 - 70 wide and a line closes past 418 points.
TEST(PrintLayout, ALineClosesSixteenPointsBeforeTheWordsColumnsEdge) {
  const PrintMetrics metrics = PrintMetrics::make(12, {612, 792}, 0, FixedMeasurer());
  // The character counts below are worked out from 418 points, so the test stops here if the
  // column or the slack changes.
  ASSERT_EQ(metrics.wordsViewWidth - PrintMetrics::kLineEndSlack, 504 - 86);
  // Returns how many lines two words make, 34 characters and `second` characters with one space
  // between. It asks linesOfRange directly, so paging has no influence on the count.
  const auto lineCount = [&](int second) {
    ExportTranscript transcript;
    transcript.ranges = {range("Ann", {w(QString(34, 'a')), w(QString(second, 'b'))})};
    return PrintLayout::linesOfRange(transcript.ranges.front(), transcript, metrics, FixedMeasurer()).lines.size();
  };
  EXPECT_EQ(lineCount(34), 1);  // 69 characters, 414 points
  EXPECT_EQ(lineCount(35), 2);  // 70 characters, 420 points
}

// An export size far too large for the page: three slots a page, and the layout ends with every
// line placed once.
TEST(PrintLayout, AHugeTextSizeStillEnds) {
  const PrintMetrics metrics = PrintMetrics::make(200, {612, 792}, 0, FixedMeasurer());
  EXPECT_EQ(metrics.linesPerPage, 3);
  QList<ExportWord> words;
  // Every third word, from the first on, starts a paragraph, so blank lines and the widow rule
  // come into play on pages that have two slots left after the tag.
  for (int i = 0; i < 40; ++i) words << w(QStringLiteral("w%1").arg(i), i % 3 == 0 ? "p" : "");
  ExportTranscript transcript;
  transcript.ranges = {range("Ann", words), range("Bob", words)};
  const PrintLayout layout = PrintLayout::build(transcript, QStringLiteral("F"), metrics, FixedMeasurer());
  qsizetype placedWords = 0;
  for (const PrintPage& page : layout.pages()) {
    for (const PrintChunk& chunk : page.chunks) {
      // A chunk must end within the page's three slots, wherever it starts.
      EXPECT_LE(chunk.slot + chunk.lines.size(), 3);
      // Skipping empty parts makes blank paragraph lines count as zero words. None of the words
      // contains a space, so the pieces are the words themselves.
      for (const PrintLine& line : chunk.lines) placedWords += line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    }
  }
  // Two ranges of 40 words. A word lost at a page break would lower the sum and one repeated on a
  // continuation would raise it.
  EXPECT_EQ(placedWords, 80);
  EXPECT_GT(layout.pageCount(), 10);
}

// Words that start before the first speaker range belong to no range and are not printed.
TEST(PrintLayout, WordsBeforeTheFirstRangeAreNotPrinted) {
  QString error;
  // "at_word" counts from 0, so the range opens at "Said" and the first two words have no range.
  const auto fixture = captionfixture::parseFixture(
      R"({"speakers": [{"uuid": "a", "name": "Ann"}], "ranges": [{"speaker": "a", "at_word": 2}],
          "words": ["Before", "this.", "Said", "here."]})",
      &error);
  ASSERT_TRUE(fixture) << error.toStdString();
  // The services hold a pointer to this state, so it has to outlive the frame that takes the
  // snapshot.
  AppState state;
  captionfixture::installFixture(state, *fixture);
  ExportServices services;
  services.state = &state;
  const ExportTranscript transcript = ExportFrame(services).transcriptSnapshot(false);
  const QString dump =
      PrintLayout::build(transcript, QStringLiteral("F"), narrowPage(30), FixedMeasurer()).dump();
  // "Said" carries a stamp because it is the first word of its range, although it is the third
  // word of the transcript.
  EXPECT_TRUE(dump.contains(QStringLiteral("line  Said here.  @00:00:00"))) << dump.toStdString();
  EXPECT_FALSE(dump.contains(QStringLiteral("Before")));
}

// The interview fixture in DejaVu Sans at the three usual sizes on both papers.
TEST(PrintLayout, GoldenDumpsOfTheInterview) {
  ExportState fixture(QStringLiteral("../../captions/fixtures/interview.json"));
  fixture.state.setLineFragmentPadding(4);
  ExportFrame frame(fixture.services());
  QFont font = TextMetrics::systemFontOfSize(12);
  // Real glyph widths decide the line breaks here, so the family is pinned; another font would
  // break lines elsewhere and no longer match the stored dumps.
  font.setFamilies({QStringLiteral("DejaVu Sans")});
  const FontTextMeasurer measurer(font);
  for (double size : {10.0, 12.0, 16.0}) {
    for (const auto& [paperName, paper] : {std::pair{"letter", PrintSettings::defaultPaper(QLocale::ImperialUSSystem)},
                                           std::pair{"a4", PrintSettings::defaultPaper(QLocale::MetricSystem)}}) {
      // Taken afresh for each combination, so the paper set on it does not carry over to the next
      // one.
      ExportTranscript transcript = frame.transcriptSnapshot(false);
      transcript.paper = paper;
      // The size reaches the layout through the metrics, and the padding of 4 matches the one set
      // on the state above.
      const PrintMetrics metrics = PrintMetrics::make(size, paper, 4, measurer);
      const PrintLayout layout = PrintLayout::build(transcript, QStringLiteral("Interview"), metrics, measurer);
      // Six files in all, such as print_interview_letter_10.txt. The sizes are whole numbers, so
      // the cast loses nothing and the names stay distinct.
      const QString name = QStringLiteral("print_interview_%1_%2.txt").arg(paperName).arg(int(size));
      const QString diff = compareGolden(layout.dump().toUtf8(), name);
      EXPECT_TRUE(diff.isEmpty()) << name.toStdString() << ": " << diff.toStdString();
    }
  }
}
