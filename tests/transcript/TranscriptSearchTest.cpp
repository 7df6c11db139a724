#include "SearchTranscript.h"
#include "transcript/TranscriptSearch.h"

#include <gtest/gtest.h>

using searchtest::Transcript;
using namespace transcriptsearch;

namespace {

TEST(LikeMatcher, WildcardsAndLiteralCharacters) {
  struct Case {
    const char16_t* text;
    const char16_t* pattern;
    bool matches;
  };
  const Case cases[] = {
      {u"york", u"york", true},
      {u"yorker", u"york", false},
      {u"york", u"yorker", false},
      {u"apple", u"a*", true},
      {u"a", u"a*", true},
      {u"banana", u"a*", false},
      {u"banana", u"*an*", true},
      {u"banana", u"b*n?", true},
      {u"banana", u"b*x", false},
      {u"", u"*", true},
      {u"", u"?", false},
      {u"cat", u"c?t", true},
      {u"ct", u"c?t", false},
      // One character is one code point, also outside the basic plane.
      {u"a\U0001F600b", u"a?b", true},
      {u"a\U0001F600b", u"a??b", false},
      {u"\U0001F600\U0001F600", u"*?", true},
      {u"\U0001F600", u"*??", false},
      // No pattern language but the two wildcards: user text is never a regular expression.
      {u"abc", u"a.c", false},
      {u"a.c", u"a.c", true},
      {u"a\\b", u"a\\b", true},
      {u"ab", u"a\\b", false},
      {u"a+b", u"a+b", true},
      {u"(x)", u"(x)", true},
      {u"x[1]", u"x[1]", true},
      {u"abab", u"*ab", true},
      {u"aXbXc", u"a*b*c", true},
      {u"aXbXd", u"a*b*c", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(likeMatches(QString::fromUtf16(c.text), QString::fromUtf16(c.pattern)), c.matches)
        << QString::fromUtf16(c.text).toStdString() << " ~ " << QString::fromUtf16(c.pattern).toStdString();
  }
}

TEST(LikeMatcher, FirstTermIgnoresCaseMarksAndTakesPossessives) {
  struct Case {
    const char16_t* word;
    const char16_t* term;
    bool matches;
  };
  const Case cases[] = {
      {u"John", u"john", true},       {u"John's", u"john", true},  {u"John\u2019s", u"john", true},
      {u"Johnson", u"john", false},   {u"Café", u"cafe", true},    {u"CAFE", u"café", true},
      {u"Ápice", u"a*", true},        {u"rock'n'roll", u"rock", true},
      {u"rock'n'roll", u"rock'n", true}, {u"o'clock", u"o", true},  {u"'tis", u"", true},
      {u"abc", u"", false},
      // The same folding as the files search: the sharp s, capital or not, is "ss".
      {u"Straße", u"strasse", true},  {u"STRASSE", u"straße", true}, {u"STRA\u1E9EE", u"strasse", true},
      {u"Straße", u"stra*", true},    {u"Straße", u"strase", false}, {u"Grüße", u"GRUSSE", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(firstTermMatches(QString::fromUtf16(c.word), folded(QString::fromUtf16(c.term))), c.matches)
        << QString::fromUtf16(c.word).toStdString() << " ~ " << QString::fromUtf16(c.term).toStdString();
  }
}

// What a search shows, per result: the excerpt with its bold words in brackets.
QStringList shown(const Outcome& outcome) {
  QStringList out;
  for (const auto& r : outcome.results) {
    QString text = r->abstract;
    for (auto it = r->boldRanges.rbegin(); it != r->boldRanges.rend(); ++it) {
      text.insert(it->location + it->length, u']');
      text.insert(it->location, u'[');
    }
    out << text;
  }
  return out;
}

Outcome run(const Transcript& t, const QString& text, const QBSpeakerPtr& filter = nullptr) {
  return search(text, t.words, [&t](const QBWordPtr& w) { return t.rangeOf(w); }, filter);
}

struct SearchCase {
  const char* text;
  QStringList results;
};

void expectShown(const Transcript& t, std::initializer_list<SearchCase> cases) {
  for (const SearchCase& c : cases)
    EXPECT_EQ(shown(run(t, QString::fromUtf8(c.text))).join(" | ").toStdString(), c.results.join(" | ").toStdString())
        << c.text;
}

TEST(TranscriptSearch, TermsWildcardsAndPunctuation) {
  Transcript t;
  t.turn(0, "Well. We met John in New York, near Ápril's place.")
      .turn(1, "Then John's friend from New York's harbour met a New Yorker and John\u2019s cousin Johnson.")
      .turn(0, "Fine.");
  expectShown(t, {
      // Spaces around the text are trimmed.
      {"  new  ", {"We met John in [New]", "Then John's friend from [New]", "met a [New] Yorker and"}},
      // Later words of a phrase turn bold only inside the excerpt.
      {"new york", {"We met John in [New]", "Then John's friend from [New]"}},
      {"new york,", {}},
      {"NEW YORK'S", {"Then John's friend from [New]"}},
      {"york", {"New [York,] near Ápril's place.", "from New [York's] harbour met"}},
      {"a*", {"New York, near [Ápril's] place.", "harbour met [a] New Yorker", "Yorker [and] John’s cousin Johnson."}},
      {"john", {"We met [John] in New", "Then [John's] friend from New", "Yorker and [John’s] cousin Johnson."}},
      {"j?hn", {"We met [John] in New", "Then [John's] friend from New", "Yorker and [John’s] cousin Johnson."}},
      {"j.hn", {}},
      {"zebra", {}},
  });
}

TEST(TranscriptSearch, ExcerptWindowFollowsTheSentence) {
  Transcript t;
  t.turn(0, "Hello first words of the transcript here.")
      .turn(0, "Intro. s1 s2 s3 s4 s5 s6 s7 s8 s9 s10 s11 s12 s13 end. After that")
      .turn(1, "Other speaker t1 t2 t3 t4 t5 t6 t7 and more words. Last")
      .turn(0, "Tail t8 x");
  expectShown(t, {
      // The fourth word of a long sentence shows the sentence's first five words.
      {"s4", {"s1 s2 s3 [s4] s5"}},
      // The middle of a long sentence: two words on each side.
      {"s7", {"s5 s6 [s7] s8 s9"}},
      // Three words before the sentence's end: its last five words.
      {"s10", {"[s10] s11 s12 s13 end."}},
      {"s11", {"s10 [s11] s12 s13 end."}},
      // The first sentence of the transcript starts its excerpts at the match.
      // A match ending its sentence shows the four words before it.
      {"words", {"[words] of the transcript here.", "t6 t7 and more [words.]"}},
      {"t6", {"[t6] t7 and more words."}},
      // Sentences stop at another speaker's range, backwards and forwards; a sentence that runs
      // into the transcript's last word ends at the match, and the window stops at the last word.
      {"speaker", {"Other [speaker] t1 t2 t3"}},
      {"t8", {"Tail [t8] x"}},
  });
}

TEST(TranscriptSearch, PhrasesCompareLaterTermsAsTyped) {
  Transcript t;
  t.turn(0, "Come to New Mexico, or to new - york. Or Café crème today. Not yet");
  const Outcome none = run(t, "new jersey");
  // The first term occurs, so the message stays hidden although nothing is listed.
  EXPECT_TRUE(none.results.empty());
  EXPECT_TRUE(none.anyCandidate);
  EXPECT_FALSE(run(t, "jersey").anyCandidate);
  expectShown(t, {
      // In the transcript's first sentence the excerpt starts at the match; a repeat inside it is bold.
      {"new mexico", {"[New] [Mexico,] or to [new]"}},
      // Later terms: no wildcards, marks significant.
      {"new mex*", {}},
      {"cafe creme", {}},
      {"cafe crème", {"Or [Café] [crème] today. Not"}},
      // Two spaces make an empty middle term, matching only a word with no letters.
      {"new  york", {"[new] [-] [york.] Or Café"}},
      {"new york", {}},
  });
}

TEST(TranscriptSearch, RepeatInsideAnExcerptTurnsBoldThere) {
  Transcript t;
  t.turn(0, "Start. the cat and the dog saw the bird fly off the roof today. End here");
  expectShown(t, {
      {"the", {"[the] cat and [the] dog", "dog saw [the] bird fly", "fly off [the] roof today."}},
      {"the cat", {"[the] [cat] and [the] dog"}},
  });
  const Outcome o = run(t, "the");
  ASSERT_EQ(o.results.size(), 3u);
  EXPECT_EQ(o.results[0]->foundWords.size(), 2u);
  EXPECT_EQ(o.results[0]->startWordIndex, 1);
  EXPECT_EQ(o.results[0]->endWordIndex, 5);
  EXPECT_EQ(o.results[0]->startTime, 1000);
  EXPECT_EQ(o.results[0]->endTime, 5400);
}

TEST(TranscriptSearch, SpeakerFilterKeepsThatSpeakersRanges) {
  Transcript t;
  t.turn(0, "Hi. We saw the boat.").turn(1, "The boat was red.").turn(0, "A boat again.");
  const Outcome any = run(t, "boat");
  ASSERT_EQ(any.results.size(), 3u);
  EXPECT_EQ(any.results[1]->speaker, t.speakers[1]);
  const Outcome second = run(t, "boat", t.speakers[1]);
  ASSERT_EQ(second.results.size(), 1u);
  EXPECT_EQ(second.results[0]->speaker, t.speakers[1]);
  EXPECT_EQ(shown(run(t, "boat", t.speakers[0])).join(" | ").toStdString(), "We saw the [boat.] The | A [boat] again.");
  EXPECT_FALSE(run(t, "red", t.speakers[0]).anyCandidate);
}

TEST(TranscriptSearch, FindNextAndPreviousNeedAResultBeyondTheSelection) {
  struct Case {
    int tag;
    qsizetype count;
    qint64 selected;
    bool enabled;
  };
  const Case cases[] = {
      {2, 3, -1, false}, {3, 3, -1, false}, {2, 3, 0, true},  {3, 3, 0, false}, {2, 3, 2, false},
      {3, 3, 2, true},   {2, 0, -1, false}, {3, 0, 0, false}, {1, 0, -1, true}, {7, 0, -1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(findItemEnabled(c.tag, c.count, c.selected), c.enabled) << c.tag << " " << c.count << " " << c.selected;
}

}  // namespace
