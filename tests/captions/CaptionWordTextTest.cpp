// The caption text of words and its marks: text helpers, the clean transcript, the Lyrics rules,
// the lyrics note and the line-break weights.
#include <gtest/gtest.h>

#include <limits>

#include "captions/CaptionTextHelpers.h"
#include "captions/CaptionWordText.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"

using RangeList = std::vector<QBSpeakerRangePtr>;
using captionwords::WordList;

namespace {

QBWordPtr word(const QString& name, int64_t start, int64_t end, bool verbatimOnly = false, const QString& group = {}) {
  auto w = std::make_shared<QBWord>();
  w->setName(name);
  w->setStart(start);
  w->setEnd(end);
  w->setVerbatimOnly(verbatimOnly);
  w->setGroupId(group);
  return w;
}

// Words of a sentence, 300 ms each with 100 ms between them; a leading '~' marks verbatim-only.
WordList sentence(const QString& text, int64_t start = 0) {
  WordList words;
  int64_t t = start;
  for (QString piece : text.split(u' ', Qt::SkipEmptyParts)) {
    const bool verbatim = piece.startsWith(u'~');
    if (verbatim) piece.remove(0, 1);
    words.push_back(word(piece, t, t + 300, verbatim));
    t += 400;
  }
  return words;
}

QBSpeakerRangePtr range(int64_t start, const QBSpeakerPtr& speaker = nullptr) {
  auto r = std::make_shared<QBSpeakerRange>();
  r->setStart(start);
  r->setSpeaker(speaker);
  return r;
}

QBSpeakerPtr speaker(const QString& uuid) {
  auto s = std::make_shared<QBSpeaker>();
  s->setUuid(uuid);
  s->setName(uuid);
  return s;
}

QStringList cleanTexts(const WordList& kept) {
  QStringList texts;
  for (const auto& w : kept) texts << w->nameClean();
  return texts;
}

}  // namespace

TEST(CaptionTextHelpers, UppercasingFirstCharacter) {
  struct Case {
    const char16_t* text;
    bool lowercasingRemainder;
    const char* language;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"hELLO", true, "en-US", u"Hello"},
      {u"hELLO", false, "en-US", u"HELLO"},
      {u"ijsland", true, "nl", u"IJsland"},
      {u"IJSLAND", true, "nl", u"IJsland"},
      {u"ij", true, "nl", u"IJ"},
      {u"ijs", true, "en-US", u"Ijs"},
      {u"ß", true, "de", u"SS"},  // no longer than the upper-cased part: upper-cased whole
      {u"a", false, "en-US", u"A"},
      {u"", true, "en-US", u""},
      {u"\U0001D4B6bc", false, "en-US", u"\U0001D4B6bc"},  // a surrogate pair stays whole
  };
  for (const Case& c : cases) {
    EXPECT_EQ(captiontext::nameUppercasingFirstCharacter(QString::fromUtf16(c.text), c.lowercasingRemainder,
                                                         QString::fromLatin1(c.language)),
              QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.text).toStdString();
  }
}

TEST(CaptionTextHelpers, DutchApostropheClitic) {
  EXPECT_TRUE(captiontext::isDutchApostropheClitic(QStringLiteral("'s"), QStringLiteral("nl")));
  EXPECT_TRUE(captiontext::isDutchApostropheClitic(QStringLiteral("\u2019t"), QStringLiteral("nl")));
  EXPECT_FALSE(captiontext::isDutchApostropheClitic(QStringLiteral("'"), QStringLiteral("nl")));
  EXPECT_FALSE(captiontext::isDutchApostropheClitic(QStringLiteral("zo'n"), QStringLiteral("nl")));
  EXPECT_FALSE(captiontext::isDutchApostropheClitic(QStringLiteral("'s"), QStringLiteral("en-US")));
}

TEST(CaptionTextHelpers, StartWordKeysAndTrimming) {
  EXPECT_EQ(captiontext::foldedStartWordKey(QStringLiteral("The")), QStringLiteral("the"));
  EXPECT_EQ(captiontext::foldedStartWordKey(QStringLiteral("and")), QStringLiteral("and"));
  EXPECT_EQ(captiontext::foldedStartWordKey(QStringLiteral("ÉTÉ")), QStringLiteral("été"));
  EXPECT_EQ(captiontext::trimmedWordText(QStringLiteral("'s")), QStringLiteral("s"));
  EXPECT_EQ(captiontext::trimmedWordText(QStringLiteral("zo'n,")), QStringLiteral("zo'n"));
  EXPECT_EQ(captiontext::trimmedWordText(QStringLiteral("\u201Cquote\u201D")), QStringLiteral("quote"));
  EXPECT_EQ(captiontext::trimmedWordText(QStringLiteral(" $5. ")), QStringLiteral("$5"));
  EXPECT_EQ(captiontext::trimmedWordText(QStringLiteral("...")), QString());
  EXPECT_EQ(captiontext::trimmedWordText(QString()), QString());
}

TEST(SpeakerRangeEnd, NextStartOrLargest) {
  const RangeList ranges{range(0), range(1000), range(5000)};
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(captionwords::getEndTimeForSpeakerRange(ranges[0], ranges), 1000);
  EXPECT_EQ(captionwords::getEndTimeForSpeakerRange(ranges[1], ranges), 5000);
  EXPECT_EQ(captionwords::getEndTimeForSpeakerRange(ranges[2], ranges), kMax);
  EXPECT_EQ(captionwords::getEndTimeForSpeakerRange(range(1000), ranges), kMax);  // not in the list
  EXPECT_EQ(captionwords::getEndTimeForSpeakerRange(ranges[0], RangeList{}), kMax);
}

TEST(CleanTranscript, RepairsAroundDroppedWords) {
  struct Case {
    const char* text;        // '~' marks a verbatim-only word
    const char* language;
    QStringList expected;    // clean texts of the kept words
  };
  const Case cases[] = {
      {"Well. ~Um, so we did.", "en-US", {"Well.", "So", "we", "did."}},
      {"we did, ~um.", "en-US", {"we", "did."}},
      {"we, ~um, so", "en-US", {"we", "so"}},
      {"~Um, so we did.", "en-US", {"So", "we", "did."}},
      {"so we did.", "en-US", {"so", "we", "did."}},           // a range whose first word is kept stands
      {"~(um) (well we", "en-US", {"(Well", "we"}},
      {"yes, so ~um", "en-US", {"yes,", "so"}},                 // only a comma right before the dropped word goes
      {"Done. It works.", "en-US", {"Done.", "It", "works."}},  // no verbatim-only words: unchanged
      {"~Eh 's middags", "nl", {"'s", "Middags"}},              // the capital skips the Dutch clitic
      {"~eh ijsland", "nl", {"IJsland"}},
      {"~um ...", "en-US", {"..."}},                             // punctuation alone stays and takes the capital
      {"~um ... so", "en-US", {"...", "so"}},
  };
  for (const Case& c : cases) {
    const WordList words = sentence(QString::fromUtf8(c.text));
    const WordList kept = captionwords::createCleanTranscriptData(words, RangeList{range(0)}, QString::fromLatin1(c.language));
    EXPECT_EQ(cleanTexts(kept), c.expected) << c.text;
    for (const auto& w : kept) EXPECT_FALSE(w->verbatimOnly());
  }
}

TEST(CleanTranscript, RangesResetTheRepairsAndWordsBeforeTheFirstRangeAreLeftAlone) {
  WordList words = sentence("before ~um Hello. we ~uh, ~um. next", 0);
  // before@0 um@400 Hello.@800 | we@1200 uh,@1600 um.@2000 | next@2400
  words[0]->setNameClean(QStringLiteral("untouched"));
  const RangeList ranges{range(400), range(1200), range(2400)};
  const WordList kept = captionwords::createCleanTranscriptData(words, ranges, QStringLiteral("en-US"));
  EXPECT_EQ(cleanTexts(kept), (QStringList{"Hello.", "we.", "next"}));  // a new range starts afresh
  EXPECT_EQ(words[0]->nameClean(), QStringLiteral("untouched"));
  EXPECT_EQ(kept.front(), words[2]);  // the very word objects, not copies
  // The comma before a dropped word in another range stays.
  WordList across = sentence("so, ~um");
  const WordList keptAcross =
      captionwords::createCleanTranscriptData(across, RangeList{range(0), range(400)}, QStringLiteral("en-US"));
  EXPECT_EQ(cleanTexts(keptAcross), (QStringList{"so,"}));
}

// Word times come from the database: a word at the largest time must not walk past the last range.
TEST(CleanTranscript, WordAtTheLargestTimeStaysInTheLastRange) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const WordList words{word("~um", 0, 100, true), word("late", kMax, kMax)};
  words[0]->setName(QStringLiteral("um"));
  const WordList kept = captionwords::createCleanTranscriptData(words, RangeList{range(0), range(50)}, QStringLiteral("en-US"));
  EXPECT_EQ(cleanTexts(kept), (QStringList{"late"}));
}

TEST(CleanTranscript, EmptyWithoutRangesOrWords) {
  const WordList words = sentence("hello there");
  EXPECT_TRUE(captionwords::createCleanTranscriptData(words, {}, QStringLiteral("en-US")).empty());
  EXPECT_TRUE(captionwords::createCleanTranscriptData(WordList{}, RangeList{range(0)}, QStringLiteral("en-US")).empty());
}

TEST(CaptionText, CleanAndVerbatimModes) {
  const WordList words = sentence("Well. ~Um, so we did.");
  const RangeList ranges{range(0)};
  words[1]->setNameClean(QString());
  captionwords::updateNameCaptionForWords(words, words, ranges, QStringLiteral("clean"), QStringLiteral("en-US"));
  QStringList captions;
  for (const auto& w : words) captions << w->nameCaption();
  EXPECT_EQ(captions, (QStringList{"Well.", "Um,", "So", "we", "did."}));

  captionwords::updateNameCaptionForWords(words, words, ranges, QStringLiteral("verbatim"), QStringLiteral("en-US"));
  captions.clear();
  for (const auto& w : words) captions << w->nameCaption();
  EXPECT_EQ(captions, (QStringList{"Well.", "Um,", "so", "we", "did."}));

  // A word before the first range has no clean text: its caption text is its text.
  const WordList early = sentence("early words");
  captionwords::updateNameCaptionForWords(early, early, RangeList{range(10000)}, QStringLiteral("clean"), QStringLiteral("en-US"));
  EXPECT_EQ(early[1]->nameCaption(), QStringLiteral("words"));
}

TEST(CaptionText, LyricsRules) {
  const QBSpeakerPtr lyrics = speaker(QStringLiteral("lyrics"));
  const QBSpeakerPtr anna = speaker(QStringLiteral("anna"));
  // anna: 0..., lyrics: 400...
  const RangeList ranges{range(0, anna), range(400, lyrics)};
  WordList words{word("Said.", 0, 300),      word("Sing.", 400, 700),   word("Mr.", 800, 1000),
                 word("...", 1100, 1200),    word("Why?", 1300, 1400),  word("Held.", 1500, 1600, false, "g"),
                 word("on.", 1700, 1800, false, "g"), word("End...", 1900, 2000), word(".", 2100, 2200)};
  captionwords::updateNameCaptionForWords(words, words, ranges, QStringLiteral("verbatim"), QStringLiteral("en-US"));
  QStringList captions;
  for (const auto& w : words) captions << w->nameCaption();
  EXPECT_EQ(captions, (QStringList{"Said.", "Sing", "Mr.", "...", "Why?", "Held.", "on", "End", "."}));

  // The range pointer only moves forward: an earlier word given after a later one gets the later range.
  const WordList outOfOrder{word("Late.", 500, 600), word("Early.", 100, 200)};
  captionwords::updateNameCaptionForWords(outOfOrder, outOfOrder, ranges, QStringLiteral("verbatim"),
                                          QStringLiteral("en-US"));
  EXPECT_EQ(outOfOrder[0]->nameCaption(), QStringLiteral("Late"));
  EXPECT_EQ(outOfOrder[1]->nameCaption(), QStringLiteral("Early"));

  // Without a range before the word nothing is trimmed; an empty list changes nothing.
  const WordList before{word("Before.", 0, 100)};
  captionwords::applyLyricsNameCaptionRulesForWords(before, RangeList{range(500, lyrics)});
  EXPECT_EQ(before[0]->nameCaption(), QString());
  captionwords::applyLyricsNameCaptionRulesForWords(WordList{}, ranges);
}

TEST(CaptionText, LyricsNoteItalicsAndName) {
  EXPECT_EQ(captionwords::lyricsNoteString(QStringLiteral("single")), QStringLiteral("\u266A"));
  EXPECT_EQ(captionwords::lyricsNoteString(QStringLiteral("singleItalic")), QStringLiteral("\u266A"));
  EXPECT_EQ(captionwords::lyricsNoteString(QStringLiteral("double")), QStringLiteral("\u266B"));
  EXPECT_EQ(captionwords::lyricsNoteString(QStringLiteral("doubleItalic")), QStringLiteral("\u266B"));
  EXPECT_EQ(captionwords::lyricsNoteString(QString()), QStringLiteral("\u266A"));
  EXPECT_FALSE(captionwords::lyricsTextIsItalic(QStringLiteral("double")));
  EXPECT_TRUE(captionwords::lyricsTextIsItalic(QStringLiteral("singleItalic")));
  EXPECT_FALSE(captionwords::lyricsTextIsItalic(QString()));
  const QStringList codes{"da", "sv", "en-US"};
  const QStringList names{"Sangtekst", "Sångtext", "Lyrics"};
  EXPECT_EQ(captionwords::defaultLyricsSpeakerName(QStringLiteral("sv"), codes, names), QStringLiteral("Sångtext"));
  EXPECT_EQ(captionwords::defaultLyricsSpeakerName(QStringLiteral("ja"), codes, names), QStringLiteral("Lyrics"));
}

TEST(BreakWeights, PunctuationGroupsStuttersAndGaps) {
  struct Case {
    const char16_t* text;
    const char* group;
    int64_t nextGap;  // gap before the next word; -1: this word is the last
    bool sentenceBreak;
    int64_t weight;
  };
  const Case cases[] = {
      {u"end.", "", 0, true, 100},
      {u"why?", "", 0, true, 100},
      {u"well,", "", 0, false, 50},
      {u"wait\u2026", "", 0, false, 50},
      {u"Mr.", "", 0, false, 0},      // an abbreviation ends no sentence, and a full stop is no pause
      {u"plain", "", 399, false, 0},  // 399 ms adds nothing
      {u"plain", "", 400, false, 4},
      {u"plain", "", 999, false, 9},
      {u"plain", "", 1000, false, 10},
      {u"end.", "", 1250, true, 112},
      {u"end.", "", -1, true, 100},   // the last word gets no gap term
  };
  for (const Case& c : cases) {
    WordList words{word(QString::fromUtf16(c.text), 0, 100)};
    words[0]->setNameCaption(words[0]->name());
    if (c.nextGap >= 0) {
      words.push_back(word("next", 200, 300));
      words[1]->setNameCaption(QStringLiteral("next"));
      words[1]->setLayoutGapBeforeMs(c.nextGap);
    }
    captionwords::calculateBreakWeightsForWords(words);
    EXPECT_EQ(words[0]->layoutSentenceBreak(), c.sentenceBreak) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(words[0]->layoutBreakWeight(), c.weight) << QString::fromUtf16(c.text).toStdString() << " " << c.nextGap;
  }
}

TEST(BreakWeights, GroupsAndStutters) {
  WordList words{word("Held.", 0, 100, false, "g"), word("on,", 200, 300, false, "g"), word("so,", 400, 500),
                 word("So,", 600, 700), word("so,", 800, 900), word("said", 1000, 1100)};
  for (const auto& w : words) w->setNameCaption(w->name());
  words[1]->setLayoutGapBeforeMs(500);
  captionwords::calculateBreakWeightsForWords(words);
  // Inside a group: no sentence break, no pause, but the gap term still counts.
  EXPECT_FALSE(words[0]->layoutSentenceBreak());
  EXPECT_EQ(words[0]->layoutBreakWeight(), 5);
  // The last word of the group ends it: its comma counts.
  EXPECT_EQ(words[1]->layoutBreakWeight(), 50);
  // A stutter's commas are no places to break, except after the last repeat.
  EXPECT_EQ(words[2]->layoutBreakWeight(), 0);
  EXPECT_EQ(words[3]->layoutBreakWeight(), 0);
  EXPECT_EQ(words[4]->layoutBreakWeight(), 50);
  EXPECT_TRUE(captionwords::isNonFinalRepeatAtIndex(2, words));
  EXPECT_FALSE(captionwords::isNonFinalRepeatAtIndex(5, words));
  EXPECT_FALSE(captionwords::isNonFinalRepeatAtIndex(-1, words));
  EXPECT_TRUE(captionwords::isInsideGroupAtIndex(0, words));
  EXPECT_FALSE(captionwords::isInsideGroupAtIndex(1, words));
  EXPECT_FALSE(captionwords::isInsideGroupAtIndex(5, words));
  captionwords::calculateBreakWeightsForWords(WordList{});  // nothing to do
}
