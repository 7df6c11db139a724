/*
 * Checks how a word derives its stripped name, what a copied word keeps, how it holds its timeline
 * view, and how a speaker is recognised as the lyrics speaker. The name tests feed a table of
 * inputs through setName and read back both forms. The copy test fills one word, copies it, then
 * checks the fields taken over before those that start afresh. The tests share no state, so they
 * can run in any order.
 */
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"

#include <gtest/gtest.h>

#include <QObject>

namespace {

// Both strings are read up to their terminating zero, so a case cannot contain an embedded zero
// character.
struct NameCase {
  const char16_t* name;
  const char16_t* withoutPunctuation;
};

class WordSetNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(WordSetNameTest, TrimsWhitespaceAndPunctuationOnly) {
  QBWord word;
  word.setName(QString::fromUtf16(GetParam().name));
  EXPECT_EQ(word.name(), QString::fromUtf16(GetParam().name));
  EXPECT_EQ(word.nameWithoutPunctuation(), QString::fromUtf16(GetParam().withoutPunctuation));
  // QString compares null and empty as equal, so the check above would accept a null result for
  // "..."; this one tells them apart.
  EXPECT_FALSE(word.nameWithoutPunctuation().isNull());
}

// Characters are trimmed from both ends only: "(¿Qué?)" loses "(" and "¿" in front and "?" and ")"
// behind. Whitespace and punctuation may be mixed, as in " \t,. ", which leaves nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordSetNameTest,
    ::testing::Values(NameCase{u"\u201CHello,\u201D", u"Hello"},  // curly quotes and a comma
                      NameCase{u"$100", u"$100"},                  // a currency symbol is not punctuation
                      NameCase{u"100\u20AC.", u"100\u20AC"},       // nor is the euro sign
                      NameCase{u"+5", u"+5"},
                      NameCase{u"...", u""},                       // only punctuation: empty, not null
                      NameCase{u" \t,. ", u""},
                      NameCase{u"well-known", u"well-known"},      // a hyphen inside stays
                      NameCase{u"(\u00BFQu\u00E9?)", u"Qu\u00E9"},
                      NameCase{u"word\n", u"word\n"},              // line breaks are not whitespace here
                      NameCase{u"\U0001F600!", u"\U0001F600"}));   // an emoji is a symbol, kept whole

TEST(WordSetName, NullNameGivesNullStrippedName) {
  QBWord word;
  // A real name comes first, so the null results below must come from the second call and not from
  // a new word's initial state.
  word.setName(QStringLiteral("x"));
  word.setName(QString());
  EXPECT_TRUE(word.name().isNull());
  EXPECT_TRUE(word.nameWithoutPunctuation().isNull());
}

TEST(WordCopy, TakesOverThePersistedFieldsButNotPageViewOrLayoutState) {
  // These locals outlive the checks, so a null caption page on the copy cannot be the result of
  // the page having been destroyed.
  auto range = std::make_shared<QBSpeakerRange>();
  auto page = std::make_shared<QBCaptionPage>();
  QObject view;

  auto word = std::make_shared<QBWord>();
  word->setUuid(QStringLiteral("W1"));
  word->setName(QStringLiteral("Hello,"));
  word->setNameCaption(QStringLiteral("Hello"));
  word->setNamePending(QStringLiteral("Hullo"));
  word->setNameClean(QStringLiteral("hello"));
  word->setStart(1000);
  word->setEnd(1500);
  word->setStatus(QBWordStatusChanged);
  word->setBold(true);
  word->setItalic(true);
  word->setEmphasis(true);
  word->setFavorite(true);
  word->setDeleted(true);
  word->setVerbatimOnly(true);
  word->setNewParagraph(true);
  word->setLockTiming(true);
  word->setGroupId(QStringLiteral("G"));
  word->setCharacterStart(4);
  word->setCharacterEnd(9);
  word->setRenderedInSpeakerRange(range);
  word->setCaptionPage(page);
  word->setEditHomedCaptionPage(page);
  word->setTimelineWordView(&view);
  word->setNewParagraphPendingChange(1);
  word->setCharacterStartCaption(3);
  word->setCharacterEndCaption(7);
  word->setIsStartWord(true);
  word->setLayoutBreakWeight(5);
  word->setLayoutGapBeforeMs(200);
  word->setIsOverridden(true);
  word->setCanMoveToNextLine(true);
  word->setPlacedByCurrentEdit(true);

  const QBWordPtr copy = word->copy();
  // Compares pointers: if copy() returned the same object, every check of a kept field would pass
  // trivially.
  ASSERT_NE(copy, word);
  EXPECT_EQ(copy->uuid(), QStringLiteral("W1"));
  EXPECT_EQ(copy->name(), QStringLiteral("Hello,"));
  EXPECT_EQ(copy->nameWithoutPunctuation(), QStringLiteral("Hello"));
  EXPECT_EQ(copy->nameCaption(), QStringLiteral("Hello"));
  EXPECT_EQ(copy->namePending(), QStringLiteral("Hullo"));
  EXPECT_EQ(copy->start(), 1000);
  EXPECT_EQ(copy->end(), 1500);
  EXPECT_EQ(copy->status(), QBWordStatusChanged);
  EXPECT_TRUE(copy->bold() && copy->italic() && copy->emphasis() && copy->favorite() && copy->deleted() &&
              copy->verbatimOnly() && copy->newParagraph() && copy->lockTiming());
  EXPECT_EQ(copy->groupId(), QStringLiteral("G"));
  EXPECT_EQ(copy->characterStart(), 4);
  EXPECT_EQ(copy->characterEnd(), 9);
  // The copy refers to the same range object, not to a duplicate of it.
  EXPECT_EQ(copy->renderedInSpeakerRange(), range);

  // Each field from here on was given a different value above, so a value carried over by mistake
  // fails its check.
  EXPECT_EQ(copy->captionPage(), nullptr);
  EXPECT_EQ(copy->editHomedCaptionPage(), nullptr);
  EXPECT_EQ(copy->timelineWordView(), nullptr);
  EXPECT_EQ(copy->newParagraphPendingChange(), 0);
  EXPECT_EQ(copy->characterStartCaption(), 0);
  EXPECT_EQ(copy->characterEndCaption(), 0);
  // Unlike the caption and pending names, this one is not taken over.
  EXPECT_TRUE(copy->nameClean().isNull());
  EXPECT_FALSE(copy->isStartWord());
  EXPECT_EQ(copy->layoutBreakWeight(), 0);
  EXPECT_EQ(copy->layoutGapBeforeMs(), 0);
  EXPECT_FALSE(copy->isOverridden());
  EXPECT_FALSE(copy->canMoveToNextLine());
  EXPECT_FALSE(copy->placedByCurrentEdit());
}

TEST(WordTimelineView, ForgetsAViewThatIsGone) {
  QBWord word;
  {
    // The view dies at the closing brace while the word lives on, so the pointer must become null
    // without another setter call.
    QObject view;
    word.setTimelineWordView(&view);
    EXPECT_EQ(word.timelineWordView(), &view);
  }
  EXPECT_EQ(word.timelineWordView(), nullptr);
}

TEST(Speaker, OnlyTheExactLyricsUuidIsTheLyricsSpeaker) {
  QBSpeaker speaker;
  EXPECT_FALSE(speaker.isLyrics());
  speaker.setUuid(QStringLiteral("lyrics"));
  EXPECT_TRUE(speaker.isLyrics());
  // Reusing one speaker also shows that the answer follows the current uuid; a change of case or a
  // trailing space is enough to lose the match.
  speaker.setUuid(QStringLiteral("Lyrics"));
  EXPECT_FALSE(speaker.isLyrics());
  speaker.setUuid(QStringLiteral("lyrics "));
  EXPECT_FALSE(speaker.isLyrics());
}

}  // namespace
