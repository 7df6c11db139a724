/*
 * Checks how edited words get their times, on plain structs first and then on live words. The Edit
 * fixture turns a small transcript, a selection and its replacement into a TimingInput, runs
 * timeEditedWords, and placement() flattens the outcome into one string to compare. The expected
 * numbers rest on a few rules: a word wants its characters times the rate, needs at least 90 ms
 * and 4 ms a character, and the last word of a squeezed run takes the remainder. Where the
 * selection's window is too small, neighbours of the same speaker are taken in.
 */
#include "model/QBCaptionPage.h"
#include "model/QBText.h"
#include "model/QBWord.h"
#include "transcript/WordEditsTiming.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

// GoogleTest finds PrintTo through the namespace of the argument, and QString lives in the global
// one, so this overload has to stay outside the anonymous namespace below.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using wordedits::RateSample;
using wordedits::TimedWord;
using wordedits::TimingInput;
using wordedits::TimingResult;

namespace {

// A stored word of the transcript.
TimedWord stored(const QString& uuid, qint64 start, qint64 end, const QString& name) {
  TimedWord w;
  w.uuid = uuid;
  w.start = start;
  w.end = end;
  w.name = name;
  w.namePending = name;
  w.nameWithoutPunctuation = qbtext::stripPunctuationSymbolsAndWhitespace(name);
  w.status = 1;
  return w;
}

// A word the edit typed: no stored text and no times yet.
TimedWord typed(const QString& uuid, const QString& text, qint64 paragraphChange = 0) {
  // The name stays empty until the timing fills it from namePending, which is why placement() can
  // print the typed text after a run. A paragraphChange of 1 asks for a paragraph start at this
  // word.
  TimedWord w;
  w.uuid = uuid;
  w.namePending = text;
  w.status = 3;
  w.newParagraphPendingChange = paragraphChange;
  return w;
}

// An edit over a transcript: the words [first, last] are selected and become `newWords`; a new word
// naming an old word's uuid is that old word kept (give it with `kept`).
struct Edit {
  std::vector<TimedWord> transcript;
  qint64 first = 0;
  qint64 last = 0;
  std::vector<TimedWord> newWords;
  // Start times of the speaker ranges; the single 0 makes the whole transcript one turn.
  // Neighbours are taken in from the selection's own range only, so {0, 850} puts a word starting
  // at 850 out of reach of an edit before it.
  std::vector<qint64> rangeStarts{0};
  qint64 duration = 100000;
  bool pure = false;
  bool extended = false;
  bool firstWordStartedRange = false;
  qint64 rate = wordedits::kDefaultTimePerCharacter;

  // The selected word `index` kept with the text `text` (locked when `lock`).
  TimedWord kept(qint64 index, const QString& text, bool lock = false) const {
    // A copy, with the times the transcript holds at this moment. A test that changes the
    // transcript afterwards has to build its kept words again.
    TimedWord w = transcript[size_t(index)];
    w.namePending = text;
    w.isOld = true;
    w.lockTiming = lock;
    return w;
  }

  TimingResult run() const {
    TimingInput in;
    for (qint64 x = first; x <= last; ++x) {
      TimedWord w = transcript[size_t(x)];
      w.isOld = true;
      in.oldWords.push_back(w);
    }
    in.newWords = newWords;
    // The source of a new word is its position in newWords as handed in. Words the timing takes in
    // carry their transcript index there instead, which the widening test relies on.
    for (size_t x = 0; x < in.newWords.size(); ++x) in.newWords[x].source = qint64(x);
    in.pureTextChange = pure;
    in.selectionExtendedToPreviousWord = extended;
    in.firstWordStartedRange = firstWordStartedRange;
    in.rate = rate;
    in.duration = duration;
    in.captionsMode = true;
    in.rangeStarts = rangeStarts;
    // -1 means that there is no word on that side. A selection from index 0 gives -1 here by
    // itself, while the index after the last word has to be replaced: with four words, last = 2
    // gives 3 and last = 3 gives -1.
    in.beforeIndex = first - 1;
    in.afterIndex = last + 1 < qint64(transcript.size()) ? last + 1 : -1;
    auto words = std::make_shared<std::vector<TimedWord>>(transcript);
    in.transcriptWord = [words](qint64 index) -> std::optional<TimedWord> {
      // An index outside the transcript answers nullopt instead of reading past the vector, so a
      // search outwards from the selection can stop at either end of the file.
      if (index < 0 || index >= qint64(words->size())) return std::nullopt;
      return (*words)[size_t(index)];
    };
    return wordedits::timeEditedWords(in);
  }
};

// "name start-end" of every new word, for comparing whole placements at once.
std::string placement(const TimingResult& result) {
  std::ostringstream out;
  for (const auto& w : result.newWords) {
    // tellp() is 0 until something was written, so the separator goes between words and not before
    // the first. A word with an empty name still adds the blank after it, which is why the floor
    // test expects a leading space and two spaces in the middle.
    if (out.tellp() > 0) out << ' ';
    out << w.name.toStdString() << ' ' << w.start << '-' << w.end;
  }
  return out.str();
}

// Even counts average the two middle values in integers: {8, 2, 6, 4} sorts to 2, 4, 6, 8 and
// gives (4 + 6) / 2 = 5, while {1, 4} gives 5 / 2 = 2. Some lists are unsorted, so the function
// has to order them itself. An empty list answers 0.
TEST(WordEditsRate, MedianTakesTheMiddleOrTheTruncatedAverageOfTheTwoMiddleValues) {
  const struct {
    std::vector<qint64> values;
    qint64 median;
  } cases[] = {
      {{}, 0}, {{7}, 7}, {{9, 1, 5}, 5}, {{1, 4}, 2}, {{8, 2, 6, 4}, 5}, {{1, 2}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(wordedits::median(c.values), c.median) << ::testing::PrintToString(c.values);
}

std::vector<RateSample> samples(int count, qint64 duration, qint64 nameLength, qint64 cleanLength, qint64 status = 1) {
  std::vector<RateSample> out;
  for (int x = 0; x < count; ++x) out.push_back({x * 1000, x * 1000 + duration, nameLength, cleanLength, status});
  return out;
}

// Fewer than eleven sample words fall back to 54 ms a character, and so does a median of 0. A word
// adds the value duration / clean length, truncated, only when it lasts more than 10 ms: 11 ms
// over 3 characters gives 3, while 10 ms gives no value at all. The length of the full name
// decides whether a word is a sample, and the length of the clean name divides: 300 / 3 = 100.
TEST(WordEditsRate, TheSpeakersMedianNeedsElevenSampleWordsThatLastLongerThanTenMilliseconds) {
  const struct {
    const char* what;
    std::vector<RateSample> words;
    qint64 rate;
  } cases[] = {
      {"ten sample words", samples(10, 300, 5, 5), 54},
      {"eleven sample words: 300 ms over 5 characters", samples(11, 300, 5, 5), 60},
      {"eleven words of 10 ms: no values, median 0", samples(11, 10, 5, 5), 54},
      {"eleven words of 11 ms over 3 characters", samples(11, 11, 3, 3), 3},
      {"names of two characters are no sample", samples(20, 300, 2, 2), 54},
      {"changed words are no sample", samples(20, 300, 5, 5, 2), 54},
      {"punctuation only: counted, but no value", samples(11, 300, 3, 0), 54},
      {"the clean text divides, the name counts", samples(11, 300, 6, 3), 100},
  };
  for (const auto& c : cases) EXPECT_EQ(wordedits::timePerCharacter(c.words), c.rate) << c.what;

  // An even count of values: the two middle ones averaged, truncated.
  auto mixed = samples(6, 300, 5, 5);
  // 355 ms over 5 characters is 71, so the twelve values split evenly and the two middle ones
  // differ.
  for (const auto& sample : samples(6, 355, 5, 5)) mixed.push_back(sample);
  EXPECT_EQ(wordedits::timePerCharacter(mixed), 65);  // (60 + 71) / 2
}

// The range is half open: from 100 to 400 the words starting at 100, 200 and 300 are taken and the
// one at 400 is not. The name has two quotes and a comma around four letters, hence the lengths 7
// and 4. A time belongs to the last range starting at or before it, and a time ahead of the first
// range answers -1.
TEST(WordEditsRate, SamplesAreTheWordsStartingInsideTheRange) {
  WordList words;
  for (qint64 start : {0, 100, 200, 300, 400}) {
    auto w = std::make_shared<QBWord>();
    w->setStart(start);
    w->setEnd(start + 50);
    w->setName(QStringLiteral("“word,”"));
    words.push_back(w);
  }
  const auto inRange = wordedits::rateSamples(words, 100, 400);
  ASSERT_EQ(inRange.size(), 3u);
  EXPECT_EQ(inRange.front().start, 100);
  EXPECT_EQ(inRange.back().start, 300);
  EXPECT_EQ(inRange.front().nameLength, 7);
  EXPECT_EQ(inRange.front().cleanNameLength, 4);
  EXPECT_TRUE(wordedits::rateSamples(words, 401, 1000).empty());

  EXPECT_EQ(wordedits::rangeIndexAtTime({0, 100}, 99), 0);
  EXPECT_EQ(wordedits::rangeIndexAtTime({0, 100}, 100), 1);
  EXPECT_EQ(wordedits::rangeIndexAtTime({50}, 10), -1);
}

// Before [0,500], the selected "sel" [500,800], after [800,1100].
Edit gapOf300() {
  Edit e;
  e.transcript = {stored("b", 0, 500, "before"), stored("s", 500, 800, "sel"), stored("a", 800, 1100, "after")};
  e.first = e.last = 1;
  return e;
}

// The window here ends at the start of the word after. A run with room keeps its wanted length at
// 54 ms a character; a squeezed one lowers the rate to window / characters, as far as the floor
// allows. The cases of 90 and 160 ms lie exactly on that floor and still fit, so the limit itself
// is included.
TEST(WordEditsTiming, NewWordsTakeTheirWantedDurationOrAreSqueezedIntoTheirWindow) {
  const QString forty(40, QChar(u'x'));
  struct Case {
    const char* what;
    Edit edit;
    std::string placement;
    qint64 rate;
  };
  auto roomy = gapOf300();
  roomy.transcript[2] = stored("a", 5000, 5300, "after");
  roomy.newWords = {typed("n1", "hello")};
  auto long40 = roomy;
  long40.newWords = {typed("n1", forty)};
  auto two = gapOf300();
  two.newWords = {typed("n1", "hello"), typed("n2", "world")};
  auto two301 = two;
  two301.transcript[1].end = 801;
  two301.transcript[2].start = 801;
  auto hello90 = gapOf300();
  hello90.transcript[1].end = 590;
  hello90.transcript[2].start = 590;
  hello90.newWords = {typed("n1", "hello")};
  auto tight40 = gapOf300();
  tight40.transcript[1] = stored("s", 500, 660, "sel");
  tight40.transcript[2] = stored("a", 660, 900, "after");
  tight40.newWords = {typed("n1", forty)};
  std::vector<Case> cases{
      {"hello at 54 ms a character: 270 ms", roomy, "hello 500-770", 54},
      {"40 characters: 2160 ms", long40, forty.toStdString() + " 500-2660", 54},
      // 540 wanted, 180 at least, 300 to fill: 300 / 10 = 30 a character, the last ends at the next word.
      {"two words in 300 ms", two, "hello 500-650 world 650-800", 30},
      // 301 / 10 is still 30: the squeezed run's last word takes the rest.
      {"two words in 301 ms", two301, "hello 500-650 world 650-801", 30},
      // 270 wanted, 90 at least (4 x 5 is below the floor): squeezed to exactly 90.
      {"hello in 90 ms", hello90, "hello 500-590", 18},
      // 2160 wanted, 160 at least (4 a character): squeezed to exactly 160.
      {"40 characters in 160 ms", tight40, forty.toStdString() + " 500-660", 4},
  };
  for (const auto& c : cases) {
    const auto result = c.edit.run();
    EXPECT_TRUE(result.fits) << c.what;
    EXPECT_EQ(placement(result), c.placement) << c.what;
    EXPECT_EQ(result.rate, c.rate) << c.what;
    // usedFitAll belongs to the path that takes neighbours in, so squeezing inside the edit's own
    // window must leave it false.
    EXPECT_FALSE(result.usedFitAll) << c.what;
    EXPECT_EQ(result.newWords.front().nameCaption, result.newWords.front().name) << c.what;
  }
}

// A run with room could sit anywhere between its neighbours, and these cases pin down where. It
// starts where the selection started if it ends in time from there, otherwise at the end of the
// word before. Other conditions turn it round and pack it against the word that follows, counting
// back from that word's start.
TEST(WordEditsTiming, RunsArePlacedByTheirNeighboursParagraphsAndTheFileEnds) {
  struct Case {
    const char* what;
    Edit edit;
    std::string placement;
  };
  // A roomy run: the selected "sel" [500,600] between "before" [0,400] and "after" [3000,3500].
  Edit roomy;
  roomy.transcript = {stored("b", 0, 400, "before"), stored("s", 500, 600, "sel"), stored("a", 3000, 3500, "after")};
  roomy.first = roomy.last = 1;
  roomy.newWords = {typed("n1", "hello")};

  auto lateSelection = roomy;
  // From 2800 the word would end at 3070, past the 3000 where "after" starts, so the run falls
  // back to 400.
  lateSelection.transcript[1] = stored("s", 2800, 2900, "sel");
  auto paragraph = roomy;
  // The paragraph start splits the three words into two runs. "aa" takes 2 x 54 = 108 ms from 500;
  // "bb" and "cc" are packed backwards from 3000, starting at 2784 and 2892, and the silence falls
  // in between.
  paragraph.newWords = {typed("n1", "aa"), typed("n2", "bb", 1), typed("n3", "cc")};
  auto startedRange = roomy;
  startedRange.firstWordStartedRange = true;
  auto startedRangeBeforeParagraph = startedRange;
  startedRangeBeforeParagraph.transcript[2].newParagraph = true;

  // New words ahead of a kept, locked word pack against it.
  Edit beforeKept;
  beforeKept.transcript = {stored("b", 0, 500, "before"), stored("s", 500, 600, "sel"),
                           stored("k", 3000, 3200, "kept"), stored("a", 3200, 3500, "after")};
  beforeKept.first = 1;
  beforeKept.last = 2;
  beforeKept.newWords = {typed("n1", "hello"), typed("n2", "world"), beforeKept.kept(2, "kept", true)};

  // The kept word grows and still ends where it ended, at the next word's start.
  Edit grows;
  grows.transcript = {stored("b", 0, 1000, "before"), stored("u", 1000, 1200, "uh"), stored("c", 1200, 1500, "cat"),
                      stored("a", 1500, 1800, "after")};
  grows.first = 1;
  grows.last = 2;
  // Four characters want 4 x 54 = 216 ms, yet the word gets 500: its end stays at 1500 and its
  // start moves back to 1000, where the deleted "uh" began.
  grows.newWords = {grows.kept(2, "cats")};

  // A kept word near the file's start grows where it stands, up to the word after: it keeps ending there.
  Edit growsInPlace;
  growsInPlace.transcript = {stored("u", 0, 20, "uh"), stored("c", 200, 210, "cat"), stored("a", 740, 900, "after")};
  growsInPlace.last = 1;
  // Ten characters want 540 ms, and 200 + 540 lands exactly on 740, the start of "after". The end
  // is then held there and the start goes back to 0, so the word lasts 740 ms.
  growsInPlace.newWords = {growsInPlace.kept(1, "catsssssss")};

  // A word typed ahead of a speaker's first word is packed against it, in that speaker's turn.
  Edit aheadOfTurn;
  aheadOfTurn.transcript = {stored("b", 0, 400, "before"), stored("s", 3000, 3300, "sel"),
                            stored("a", 3300, 3600, "after")};
  aheadOfTurn.first = aheadOfTurn.last = 1;
  // The second range starts with the selected word, so the new word sits directly before it, from
  // 3000 - 270 = 2730. With a single range, as in the copy below, it follows "before" instead and
  // takes 400-670.
  aheadOfTurn.rangeStarts = {0, 3000};
  aheadOfTurn.newWords = {typed("n1", "hello"), aheadOfTurn.kept(1, "sel", true)};
  auto aheadOfWord = aheadOfTurn;
  aheadOfWord.rangeStarts = {0};

  Edit fileStart;
  fileStart.transcript = {stored("s", 700, 900, "sel"), stored("a", 900, 1200, "after")};
  fileStart.newWords = {typed("n1", "hello")};
  Edit fileEnd;
  fileEnd.transcript = {stored("b", 0, 1000, "before"), stored("s", 1000, 1100, "sel")};
  fileEnd.first = fileEnd.last = 1;
  fileEnd.duration = 1100;
  fileEnd.newWords = {typed("n1", "hello")};
  auto fileEndRoomy = fileEnd;
  fileEndRoomy.duration = 5000;

  const std::vector<Case> cases{
      {"a roomy run starts where the selection started", roomy, "hello 500-770"},
      {"...or, short of room from there, at the word before's end", lateSelection, "hello 400-670"},
      {"a paragraph start leaves the pause before it", paragraph, "aa 500-608 bb 2784-2892 cc 2892-3000"},
      {"the first word started its range: packed against the word after", startedRange, "hello 2730-3000"},
      {"...unless the word after starts a paragraph", startedRangeBeforeParagraph, "hello 500-770"},
      {"new words before a kept word", beforeKept, "hello 2460-2730 world 2730-3000 kept 3000-3200"},
      {"a kept word ending at the word after keeps ending there", grows, "cats 1000-1500"},
      {"a kept word grown in place to the word after", growsInPlace, "catsssssss 0-740"},
      {"a word typed ahead of a speaker's first word", aheadOfTurn, "hello 2730-3000 sel 3000-3300"},
      {"...and ahead of a word inside a turn", aheadOfWord, "hello 400-670 sel 3000-3300"},
      {"no word before: the run starts at 0", fileStart, "hello 0-270"},
      {"no word after: squeezed up to the file's end", fileEnd, "hello 1000-1100"},
      {"no word after, room to the file's end", fileEndRoomy, "hello 1000-1270"},
  };
  for (const auto& c : cases) {
    const auto result = c.edit.run();
    EXPECT_TRUE(result.fits) << c.what;
    EXPECT_EQ(placement(result), c.placement) << c.what;
  }
  const auto withParagraph = paragraph.run();
  EXPECT_FALSE(withParagraph.newWords[0].newParagraph);
  EXPECT_TRUE(withParagraph.newWords[1].newParagraph);
}

// "one" [0,600], "two" [600,700], the selected "sel" [700,850], "three" [850,1050], "four" [1050,1500],
// "sel" replaced by two five-character words: 150 ms for at least 180.
Edit narrow() {
  Edit e;
  e.transcript = {stored("w0", 0, 400, "one"), stored("w1", 400, 700, "two"), stored("s", 700, 850, "sel"),
                  stored("w3", 850, 1050, "three"), stored("w4", 1050, 1500, "four")};
  e.first = e.last = 2;
  e.newWords = {typed("n1", "hello"), typed("n2", "world")};
  return e;
}

// The longer of the two neighbours comes in first, then the sides take turns as far as the
// speaker's range allows. This goes on until the floor of all the words fits into the grown
// window, which is then divided anew over them, the taken-in ones included. For "two", "hello" and
// "world" in 400-850 the rate is 450 / 13 = 34: 102 ms, 170 ms, and the remaining 178 for the last
// word.
TEST(WordEditsTiming, AnEditWithoutRoomTakesInNeighboursAndSpreadsAllItsWordsOverTheWindow) {
  struct Case {
    const char* what;
    Edit edit;
    std::string placement;
    qint64 rate;
    qint64 takenInBefore;
  };
  auto longerBefore = narrow();  // "two" lasts 300 ms, "three" 200: "two" is taken in
  auto shorterBefore = narrow();
  shorterBefore.transcript[1].start = 600;  // "two" lasts 100 ms: "three" is taken in
  auto afterInOtherRange = shorterBefore;
  afterInOtherRange.rangeStarts = {0, 850};  // "three" is another speaker's: "two", then "one"
  // "xx" [0,500], "aa" [500,1100], "bb" [1100,1250], the selected "sel" [1250,1260], "cc" [1260,1360],
  // "dd" [1360,1460]: "bb", then "cc", then "aa" come in before 860 ms hold the 450 needed.
  Edit alternate;
  // "bb" makes the window 160 ms for 270 needed, "cc" 260 for 360, and "aa" 860 for 450. "xx" and
  // "dd" stay out, since the search stops at the first window that is large enough.
  alternate.transcript = {stored("x", 0, 500, "xx"), stored("w0", 500, 1100, "aa"), stored("w1", 1100, 1250, "bb"),
                          stored("s", 1250, 1260, "sel"), stored("w3", 1260, 1360, "cc"),
                          stored("w4", 1360, 1460, "dd")};
  alternate.first = alternate.last = 3;
  alternate.newWords = {typed("n1", "hello"), typed("n2", "world")};
  auto noRanges = alternate;
  noRanges.rangeStarts = {};
  auto extended = longerBefore;
  extended.extended = true;
  const std::vector<Case> cases{
      // 450 ms for 13 characters: 34 a character.
      {"the longer neighbour before", longerBefore, "two 400-502 hello 502-672 world 672-850", 34, 1},
      // 350 ms for 15 characters: 23 a character.
      {"the longer neighbour after", shorterBefore, "hello 700-815 world 815-930 three 930-1050", 23, 0},
      // 250 ms for 270 is not enough: "one" comes in too, 850 ms for 16 characters.
      {"alternately before and after", alternate, "aa 500-606 bb 606-712 hello 712-977 world 977-1242 cc 1242-1360",
       53, 2},
      {"a file without speaker ranges: one turn", noRanges,
       "aa 500-606 bb 606-712 hello 712-977 world 977-1242 cc 1242-1360", 53, 2},
      {"backwards only within the range", afterInOtherRange, "one 0-159 two 159-318 hello 318-583 world 583-850", 53,
       2},
  };
  for (const auto& c : cases) {
    const auto result = c.edit.run();
    EXPECT_TRUE(result.fits) << c.what;
    EXPECT_TRUE(result.usedFitAll) << c.what;
    EXPECT_EQ(placement(result), c.placement) << c.what;
    EXPECT_EQ(result.rate, c.rate) << c.what;
    EXPECT_EQ(result.takenInBefore, c.takenInBefore) << c.what;
    // The seek word is the first new word as handed in.
    ASSERT_EQ(result.seekWordIndex, c.takenInBefore) << c.what;
    EXPECT_EQ(result.newWords[size_t(result.seekWordIndex)].uuid, "n1") << c.what;
    // One selected word became two, and a word taken in is added to both lists, so the difference
    // stays one however many come in.
    ASSERT_EQ(result.oldWords.size(), result.newWords.size() - 1) << c.what;
    for (const auto& w : result.newWords) {
      if (!w.takenIn) continue;
      EXPECT_TRUE(w.isOld) << c.what;
      EXPECT_FALSE(w.lockTiming) << c.what;
      EXPECT_EQ(c.edit.transcript[size_t(w.source)].uuid, w.uuid) << c.what;
    }
  }
  EXPECT_EQ(extended.run().seekWordIndex, -1);
}

// The reported window and character count are those of the last attempt, taken-in words included:
// in the third case "ab" has come in, so the window is 0-150 and the count 2 + 10 = 12.
// finalCheckFailed stays false, because it marks a word found too short in its final place, not a
// lack of room.
TEST(WordEditsTiming, AnEditThatCannotBeMadeToFitReportsItsLastWindow) {
  struct Case {
    const char* what;
    Edit edit;
    qint64 start, end, characters;
  };
  Edit otherSpeakerAfter;
  otherSpeakerAfter.transcript = {stored("s", 0, 100, "sel"), stored("a", 100, 200, "alpha")};
  otherSpeakerAfter.rangeStarts = {0, 100};
  otherSpeakerAfter.newWords = {typed("n1", "hello"), typed("n2", "world")};
  Edit alone;
  alone.transcript = {stored("s", 0, 150, "sel")};
  alone.duration = 150;
  alone.newWords = otherSpeakerAfter.newWords;
  Edit runsOut;
  runsOut.transcript = {stored("b", 0, 100, "ab"), stored("s", 100, 150, "sel")};
  runsOut.first = runsOut.last = 1;
  runsOut.duration = 150;
  runsOut.newWords = otherSpeakerAfter.newWords;
  const std::vector<Case> cases{
      {"the only neighbour is another speaker's", otherSpeakerAfter, 0, 100, 10},
      {"no neighbour", alone, 0, 150, 10},
      {"the neighbours run out", runsOut, 0, 150, 12},
  };
  for (const auto& c : cases) {
    const auto result = c.edit.run();
    EXPECT_FALSE(result.fits) << c.what;
    EXPECT_FALSE(result.finalCheckFailed) << c.what;
    EXPECT_EQ(result.availableTimeStart, c.start) << c.what;
    EXPECT_EQ(result.availableTimeEnd, c.end) << c.what;
    EXPECT_EQ(result.availableGap, c.end - c.start) << c.what;
    EXPECT_EQ(result.totalCharacters, c.characters) << c.what;
  }
}

TEST(WordEditsTiming, LockedWordsKeepTheirTimesUntilTheirRunCannotFit) {
  // "big" and "cat" kept with their times and a new word between them: no room at all, so the
  // locks are given up and the three words share the window of the edit as one squeezed run.
  Edit e;
  e.transcript = {stored("b", 0, 500, "before"), stored("w1", 500, 800, "big"), stored("w2", 800, 1100, "cat"),
                  stored("a", 1100, 1400, "after")};
  e.first = 1;
  e.last = 2;
  // The window 500-1100 holds nine characters: 600 / 9 = 66, so the first two words last 198 ms
  // and "cat" takes the remaining 204.
  e.newWords = {e.kept(1, "big", true), typed("n1", "fat"), e.kept(2, "cat", true)};
  auto result = e.run();
  EXPECT_TRUE(result.fits);
  EXPECT_FALSE(result.usedFitAll);
  EXPECT_EQ(placement(result), "big 500-698 fat 698-896 cat 896-1100");
  for (const auto& w : result.newWords) EXPECT_FALSE(w.lockTiming) << w.uuid.toStdString();

  // Room between them: the locked words stay, the new word takes the gap.
  e.transcript[2] = stored("w2", 1400, 1700, "cat");
  e.transcript[3] = stored("a", 1700, 2000, "after");
  // Built again because kept() had copied the old times of "cat". The gap 800-1400 has room for
  // the 3 x 54 = 162 ms of the new word, so neither kept word has to move.
  e.newWords = {e.kept(1, "big", true), typed("n1", "fat"), e.kept(2, "cat", true)};
  result = e.run();
  EXPECT_EQ(placement(result), "big 500-800 fat 800-962 cat 1400-1700");
  EXPECT_TRUE(result.newWords[0].lockTiming);
}

// A pure text change leaves the times alone even where there is room to grow, as here up to 1000.
// It can still fail on length: under 90 ms the result has fits false and finalCheckFailed true,
// and yet it carries the new text and status.
TEST(WordEditsTiming, APureRetypeMovesNoTimeAndFailsOnAWordUnder90Milliseconds) {
  struct Case {
    const char* what;
    qint64 duration;
    QString text;
    bool lock;
    bool fits;
    // A status of 2 marks a changed word. The locked "Cat" counts as changed, while "cat," differs
    // in punctuation only and keeps 1. The unlocked "cot" keeps 1 here as well.
    qint64 status;
  };
  const Case cases[] = {
      {"retype of a 60 ms word", 60, "cot", false, false, 1},
      {"case change of a 60 ms word", 60, "Cat", true, false, 2},
      {"retype of a 90 ms word", 90, "cot", false, true, 1},
      {"case change: changed", 300, "Cat", true, true, 2},
      {"punctuation only: not changed", 300, "cat,", true, true, 1},
  };
  for (const auto& c : cases) {
    Edit e;
    e.transcript = {stored("b", 0, 500, "before"), stored("w", 500, 500 + c.duration, "cat"),
                    stored("a", 1000, 1300, "after")};
    e.first = e.last = 1;
    e.pure = true;
    e.newWords = {e.kept(1, c.text, c.lock)};
    const auto result = e.run();
    EXPECT_EQ(result.fits, c.fits) << c.what;
    EXPECT_EQ(result.finalCheckFailed, !c.fits) << c.what;
    EXPECT_EQ(placement(result), (c.text + QStringLiteral(" 500-%1").arg(500 + c.duration)).toStdString()) << c.what;
    EXPECT_EQ(result.newWords[0].status, c.status) << c.what;
  }
}

// The edit's own window, 200-250, is below the floor, so the empty word before comes in and two
// words share 0-250. With no characters there is nothing to divide by: the rate is 0, a count of 0
// must not reach the division, and the words live on the floor of 90 ms, the last one taking the
// rest.
TEST(WordEditsTiming, AWindowOfEmptyTextsGivesEveryWordTheFloor) {
  Edit e;
  e.transcript = {stored("b", 0, 200, ""), stored("s", 200, 250, "x")};
  e.first = e.last = 1;
  e.duration = 250;
  e.newWords = {typed("n1", "")};
  const auto result = e.run();
  EXPECT_TRUE(result.fits);
  EXPECT_TRUE(result.usedFitAll);
  EXPECT_EQ(result.rate, 0);
  EXPECT_EQ(placement(result), " 0-90  90-250");
}

}  // namespace

namespace {

QBWordPtr liveWord(const QString& uuid, qint64 start, qint64 end, const QString& name) {
  auto w = std::make_shared<QBWord>();
  w->setUuid(uuid);
  w->setStart(start);
  w->setEnd(end);
  w->setName(name);
  w->setNamePending(name);
  w->setStatus(1);
  return w;
}

// The name stays null and the end 0 until a placement writes them, which the test of the failed
// edit uses as its proof that nothing was written.
QBWordPtr typedWord(const QString& uuid, const QString& text) {
  auto w = std::make_shared<QBWord>();
  w->setUuid(uuid);
  w->setNamePending(text);
  w->setStatus(3);
  return w;
}

// The live overload works on the caller's own objects: the lists grow by the word taken in, and
// the times land in the same QBWord objects. Comparing the lists compares pointers, so a copied
// word would fail the test.
TEST(WordEditsLiveTiming, AWidenedEditGrowsTheWordListsInPlaceAndWritesTheTimesBack) {
  // As the fixture "narrow": "two" is taken in before and the two new words share the window.
  const auto page = std::make_shared<QBCaptionPage>();
  WordList words{liveWord("w0", 0, 400, "one"), liveWord("w1", 400, 700, "two"), liveWord("s", 700, 850, "sel"),
                 liveWord("w3", 850, 1050, "three"), liveWord("w4", 1050, 1500, "four")};
  words[1]->setCaptionPage(page);
  const auto n1 = typedWord("n1", "“hello");
  const auto n2 = typedWord("n2", "world.”");
  WordList oldWords{words[2]};
  WordList newWords{n1, n2};
  wordedits::LiveTimingInput in;
  in.words = &words;
  in.beforeIndex = 1;
  in.afterIndex = 3;
  in.rangeStarts = {0};
  in.duration = 10000;
  in.captionsMode = true;
  const auto outcome = wordedits::timeEditedWords(oldWords, newWords, in);

  ASSERT_TRUE(outcome.fits);
  EXPECT_TRUE(outcome.usedFitAll);
  EXPECT_EQ(outcome.takenInBefore, 1);
  EXPECT_EQ(outcome.seekWord, n1);
  EXPECT_EQ(oldWords, (WordList{words[1], words[2]}));
  EXPECT_EQ(newWords, (WordList{words[1], n1, n2}));
  // The records keep the page and the times from before the edit. They have to be made before the
  // new times are written, because the word objects no longer know the old ones afterwards.
  ASSERT_EQ(outcome.recordsTakenInBefore.size(), 1u);
  EXPECT_EQ(outcome.recordsTakenInBefore[0].page, page);
  EXPECT_EQ(outcome.recordsTakenInBefore[0].start, 400);  // before the edit
  EXPECT_EQ(outcome.recordsTakenInBefore[0].end, 700);
  EXPECT_EQ(outcome.recordsTakenInBefore[0].wordIndex, 1);
  EXPECT_TRUE(outcome.recordsTakenInAfter.empty());
  // 450 ms for 16 characters, the quotes and stop included: 28 a character.
  const std::vector<std::tuple<QBWordPtr, qint64, qint64>> times{{words[1], 400, 490}, {n1, 490, 658}, {n2, 658, 850}};
  // "two" would get 3 x 28 = 84 ms and is lifted to the floor of 90. The six characters of n1 take
  // 168, and the last word runs to the window's end at 850.
  for (const auto& [word, start, end] : times) {
    EXPECT_EQ(word->start(), start) << word->uuid().toStdString();
    EXPECT_EQ(word->end(), end) << word->uuid().toStdString();
    EXPECT_EQ(word->nameCaption(), word->name()) << word->uuid().toStdString();
    EXPECT_FALSE(word->lockTiming()) << word->uuid().toStdString();
  }
  EXPECT_EQ(n1->name(), "“hello");
  EXPECT_EQ(n1->nameWithoutPunctuation(), "hello");
  EXPECT_EQ(words[2]->start(), 700);  // the deleted word is the caller's
}

TEST(WordEditsLiveTiming, TheRateComesFromTheFirstSelectedWordsSpeakerRange) {
  // Range 0 speaks at 60 ms a character, range 1 at 100; "helloworld" replaces a word of range 1
  // in a 1000 ms window: at 100 a character it fills it.
  WordList words;
  // Twelve words in a range clear the eleven needed for a median. The values 60 and 100 also keep
  // wrong answers apart: both ranges together would give 80, and too few samples 54.
  for (qint64 x = 0; x < 12; ++x) words.push_back(liveWord(QStringLiteral("a%1").arg(x), x * 1000, x * 1000 + 300, "words"));
  for (qint64 x = 0; x < 12; ++x)
    words.push_back(liveWord(QStringLiteral("b%1").arg(x), 20000 + x * 1000, 20000 + x * 1000 + 500, "abcde"));
  // Index 17 is b5, at 25000-25500. The next word starts at 26000, so 10 x 100 = 1000 ms fit
  // exactly.
  WordList oldWords{words[17]};
  const auto typed = typedWord("n", "helloworld");
  WordList newWords{typed};
  wordedits::LiveTimingInput in;
  in.words = &words;
  in.beforeIndex = 16;
  in.afterIndex = 18;
  in.rangeStarts = {0, 20000};
  in.duration = 100000;
  const auto outcome = wordedits::timeEditedWords(oldWords, newWords, in);
  ASSERT_TRUE(outcome.fits);
  EXPECT_EQ(outcome.rate, 100);
  EXPECT_EQ(typed->start(), 25000);
  EXPECT_EQ(typed->end(), 26000);
}

// Two words need 180 ms, the file lasts 150 and there is no neighbour to take in. The failure must
// leave lists and words as they were, since the second half goes on with the same objects.
TEST(WordEditsLiveTiming, AnEditThatCannotBePlacedChangesNoWordAndALockedRetypeKeepsItsTimes) {
  WordList words{liveWord("s", 0, 150, "sel")};
  const auto n1 = typedWord("n1", "hello");
  WordList oldWords{words[0]};
  WordList newWords{n1, typedWord("n2", "world")};
  wordedits::LiveTimingInput in;
  in.words = &words;
  in.duration = 150;
  in.rangeStarts = {0};
  auto outcome = wordedits::timeEditedWords(oldWords, newWords, in);
  EXPECT_FALSE(outcome.fits);
  EXPECT_FALSE(outcome.finalCheckFailed);
  EXPECT_EQ(outcome.availableGap, 150);
  EXPECT_EQ(oldWords.size(), 1u);
  EXPECT_EQ(newWords.size(), 2u);
  EXPECT_TRUE(n1->name().isNull());
  EXPECT_EQ(n1->end(), 0);

  // "sel" retyped as "Sel", locked: its times stay, its text and status change.
  words[0]->setNamePending("Sel");
  words[0]->setLockTiming(true);
  // The same object stands in both lists, which is how this test hands over a kept word. Its 150
  // ms are above the 90 that a pure text change needs.
  newWords = {words[0]};
  in.pureTextChange = true;
  outcome = wordedits::timeEditedWords(oldWords, newWords, in);
  EXPECT_TRUE(outcome.fits);
  EXPECT_EQ(words[0]->name(), "Sel");
  EXPECT_EQ(words[0]->status(), 2);
  EXPECT_EQ(words[0]->start(), 0);
  EXPECT_EQ(words[0]->end(), 150);
  EXPECT_TRUE(words[0]->lockTiming());
}

}  // namespace
