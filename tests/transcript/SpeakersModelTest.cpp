// The speakers of the open file: colours, creating, restoring, deleting and tidying speakers, the
// Lyrics speaker, and the panel's list; each checked against the nodes the store ends up with.
#include "SpeakersFixture.h"

#include "model/QBCaptionWordsOverride.h"

using speakerstest::obj;

namespace {

// The fixture brings everything shared: ad_ holds the state, speakers_ is the object under test,
// file_ carries the language, and host_ counts the calls made to it. The tests act through
// speakers_ and then read ad_, the nodes given by stored() and those counts.
class SpeakersModelTest : public speakerstest::SpeakersFixture {};

TEST_F(SpeakersModelTest, NewSpeakerTakesAFreeColourWhileFewerThanNineNamesAreUsed) {
  // A random source that offers the used colours first, then every name in turn.
  std::vector<QString> names;
  for (const auto& entry : ad_.speakerColorPalette()) names.push_back(entry.first);
  ASSERT_EQ(names.size(), 9u);
  // Used indexes come first, so a chooser that takes the first draw blindly gets a used colour.
  // With eight used the order is 0 to 7 and then 0 to 8, which puts the free index 8 at the
  // seventeenth draw.
  auto offering = [&](const QSet<QString>& used) {
    auto order = std::make_shared<std::vector<int>>();
    for (int i = 0; i < 9; ++i)
      if (used.contains(names[size_t(i)])) order->push_back(i);
    for (int i = 0; i < 9; ++i) order->push_back(i);
    auto next = std::make_shared<size_t>(0);
    // The lambda outlives this call, so the list and the position are held by shared pointers, and
    // copies of the source go on from the same position. The modulo starts the list again when the
    // draws run past its end.
    return [order, next](int) { return (*order)[(*next)++ % order->size()]; };
  };

  struct Case {
    const char* what;
    QSet<QString> used;
    QString expected;
  };
  // Leaves out the last palette name, which makes names.back() the one free colour.
  const QSet<QString> eight{names.begin(), names.end() - 1};
  QSet<QString> eightAndForeign = eight;
  eightAndForeign.insert("mauve");  // a stored colour outside the palette counts as used
  const QSet<QString> all{names.begin(), names.end()};
  // In the second case the set holds nine names, though only eight belong to the palette. The size
  // alone decides, so the search for a free colour is skipped and index 0, the first draw, wins
  // even though it is used.
  for (const Case& c : {Case{"eight used: the ninth", eight, names.back()},
                        Case{"eight and a foreign one: the first pick, used or not", eightAndForeign, names.front()},
                        Case{"all nine used: the first pick", all, names.front()}}) {
    // Set afresh for each case, because a choice adds its colour to the set.
    ad_.setSpeakerColorUsed(c.used);
    speakers_->setRandomSource(offering(c.used));
    EXPECT_EQ(speakers_->chooseRandomColorName(), c.expected) << c.what;
    EXPECT_TRUE(ad_.speakerColorUsed().contains(c.expected)) << c.what;
  }
  EXPECT_FALSE(speakers_->colorForColorName("mauve"));
}

TEST_F(SpeakersModelTest, DeletingTheLastSpeakerOfAColourFreesIt) {
  auto twin = makeSpeaker("TWIN", "Twin", "blue");
  // setSpeakers() takes the whole set, so the twin is added to a copy that is then put back.
  SpeakerSet live = *ad_.speakers();
  live.insert(twin);
  ad_.setSpeakers(live);

  speakers_->deleteSpeaker(twin);
  EXPECT_TRUE(ad_.speakerColorUsed().contains("blue")) << "Ada still has it";
  speakers_->deleteSpeaker(ada_);
  // Blue goes only now, with its second and last holder; red stays because Bob is still there.
  EXPECT_FALSE(ad_.speakerColorUsed().contains("blue"));
  EXPECT_TRUE(ad_.speakerColorUsed().contains("red"));

  EXPECT_TRUE(ada_->deleted());
  EXPECT_FALSE(ad_.speakers()->count(ada_));
  EXPECT_TRUE(ad_.speakersDeleted()->count(ada_));
  // Deleting keeps the node with its name and colour and only marks it. The whole node is
  // compared, so an extra key would fail too.
  EXPECT_EQ(stored("speakers/ADA"), obj({{"color", "blue"}, {"deleted", true}, {"name", "Ada"}}));
}

TEST_F(SpeakersModelTest, CreatedSpeakerWritesOnlyColourAndNameAndWaitsForItsRow) {
  // Counts 0, 1, 2 and so on within the bound, which makes the choice of colour repeatable.
  speakers_->setRandomSource([next = 0](int bound) mutable { return next++ % bound; });
  // The default name follows the file's language, so this must come before the speaker is created.
  file_->setLanguage("fr");
  const QBSpeakerPtr speaker = speakers_->createNewSpeaker();
  EXPECT_EQ(speaker->name(), "Nouvel interlocuteur");
  EXPECT_EQ(speaker->rangeCount(), 1);
  EXPECT_NE(speaker->color(), "blue");
  EXPECT_NE(speaker->color(), "red");
  EXPECT_EQ(speaker->uuid().size(), 32);
  EXPECT_TRUE(ad_.speakers()->count(speaker));
  EXPECT_EQ(speakers_->pendingNewSpeaker(), speaker);
  // Neither a "deleted" key nor the range count is written for a new speaker.
  EXPECT_EQ(stored("speakers/" + speaker->uuid()), obj({{"color", speaker->color()}, {"name", speaker->name()}}));
}

TEST_F(SpeakersModelTest, LyricsSpeakerIsFoundAgainAndComesBackRestored) {
  file_->setLanguage("sv");
  const QBSpeakerPtr lyrics = speakers_->lyricsSpeakerFindOrCreate();
  EXPECT_EQ(lyrics->uuid(), "lyrics");
  EXPECT_EQ(lyrics->rangeCount(), 0);
  // The same object must come back, not an equal one, since the sets and ranges refer to speakers
  // by pointer.
  EXPECT_EQ(speakers_->lyricsSpeakerFindOrCreate(), lyrics);
  EXPECT_EQ(stored("speakers/lyrics"), obj({{"color", "lyrics"}, {"name", QString::fromUtf8("Sångtext")}}));
  EXPECT_FALSE(speakers_->pendingNewSpeaker()) << "only new speakers of ranges take the panel's focus";
  EXPECT_FALSE(ad_.speakerColorUsed().contains("lyrics"));

  speakers_->deleteSpeaker(lyrics);
  EXPECT_EQ(speakers_->lyricsSpeakerFindOrCreate(), lyrics);
  EXPECT_FALSE(lyrics->deleted());
  EXPECT_TRUE(ad_.speakers()->count(lyrics));
  EXPECT_FALSE(ad_.speakersDeleted()->count(lyrics));
  // Restored, it counts toward the used colours.
  EXPECT_TRUE(ad_.speakerColorUsed().contains("lyrics"));
  // Restoring writes "deleted" as false instead of removing the key, so the node now has three
  // keys where the fresh one had two.
  EXPECT_EQ(stored("speakers/lyrics"),
            obj({{"color", "lyrics"}, {"deleted", false}, {"name", QString::fromUtf8("Sångtext")}}));
}

TEST_F(SpeakersModelTest, AddedSpeakerGoesOutAndBackWithoutTouchingTheDeletedSetOrColours) {
  // True takes the speaker out and false puts him back. The stored node is marked deleted, yet
  // ad_'s deleted set stays without him and his colour stays used.
  speakers_->setAddedSpeaker(bob_, true);
  EXPECT_FALSE(ad_.speakers()->count(bob_));
  EXPECT_FALSE(ad_.speakersDeleted()->count(bob_));
  EXPECT_TRUE(ad_.speakerColorUsed().contains("red"));
  EXPECT_EQ(stored("speakers/BOB"), obj({{"color", "red"}, {"deleted", true}, {"name", "Bob"}}));
  speakers_->setAddedSpeaker(bob_, false);
  EXPECT_TRUE(ad_.speakers()->count(bob_));
  EXPECT_EQ(stored("speakers/BOB"), obj({{"color", "red"}, {"deleted", false}, {"name", "Bob"}}));
}

TEST_F(SpeakersModelTest, ConsolidatingDeletesOnlySpeakersWithoutRangesAndStampsOnlyThen) {
  // Both speakers have ranges here, so nobody goes and no stamp is made, but the list and the
  // search menu are still rebuilt.
  speakers_->consolidateSpeakersWithAnimation(false);
  EXPECT_EQ(host_->count("stamp"), 0);
  EXPECT_EQ(ad_.speakers()->size(), 2u);
  EXPECT_EQ(host_->count("reloadSpeakers"), 1);
  EXPECT_EQ(host_->count("searchMenu"), 1);

  // Leaves a single range, Ada's, so Bob is the one without any.
  setRanges({{"A", ada_, 0}});
  speakers_->consolidateSpeakersWithAnimation(true);
  EXPECT_EQ(host_->count("stamp"), 1);
  EXPECT_EQ(host_->count("refreshSpeakersAnimated"), 1);
  EXPECT_TRUE(bob_->deleted());
  EXPECT_EQ(speakers_->speakersList(), (std::vector<QBSpeakerPtr>{ada_}));
  EXPECT_EQ(stored("speakers/BOB/deleted"), clouddb::Value(true));
}

TEST_F(SpeakersModelTest, RangeEndsAndTheRangeOfAWord) {
  const QBSpeakerRangePtr first = ranges()[0];
  const QBSpeakerRangePtr last = ranges()[1];
  constexpr qint64 kMax = std::numeric_limits<qint64>::max();
  auto stray = std::make_shared<QBSpeakerRange>();
  EXPECT_EQ(speakers_->getEndTimeForSpeakerRange(first, ranges()), 5000);
  // A range with nothing after it in the given list has no end, which is expressed as the largest
  // qint64. The same answer covers a range that is not in the list and an empty list.
  EXPECT_EQ(speakers_->getEndTimeForSpeakerRange(last, ranges()), kMax);
  EXPECT_EQ(speakers_->getEndTimeForSpeakerRange(stray, ranges()), kMax);
  EXPECT_EQ(speakers_->getEndTimeForSpeakerRange(first, {}), kMax);

  EXPECT_EQ(speakers_->speakerRangeForWord(word(4)), first);
  EXPECT_EQ(speakers_->speakerRangeForWord(word(5)), last) << "a word starting at a range's start is in it";
  EXPECT_FALSE(speakers_->speakerRangeForWord(nullptr));
}

TEST_F(SpeakersModelTest, OverridesTouchingARangeAreTheOnesWithAWordInsideIt) {
  auto overrideOf = [&](const QString& uuid, std::initializer_list<int> wordIndexes) {
    auto made = std::make_shared<QBCaptionWordsOverride>();
    made->setUuid(uuid);
    QList<QBWordPtr> words;
    for (const int i : wordIndexes) words << word(i);
    made->setOverriddenWords(words);
    return made;
  };
  // The ranges meet between words 4 and 5. O1 therefore lies in the first range, O3 in the second,
  // and O2 has one word in each and must be reported for both.
  const auto before = overrideOf("O1", {3, 4});
  const auto across = overrideOf("O2", {4, 5});
  const auto after = overrideOf("O3", {6});
  EXPECT_TRUE(speakers_->wordsOverridesIntersectingSpeakerRange(ranges()[0]).empty()) << "no overrides yet";
  ad_.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{before, across, after});
  // Comparing vectors also fixes the order, which is that of the stored overrides.
  EXPECT_EQ(speakers_->wordsOverridesIntersectingSpeakerRange(ranges()[0]),
            (std::vector<QBCaptionWordsOverridePtr>{before, across}));
  EXPECT_EQ(speakers_->wordsOverridesIntersectingSpeakerRange(ranges()[1]),
            (std::vector<QBCaptionWordsOverridePtr>{across, after}));
  EXPECT_TRUE(speakers_->wordsOverridesIntersectingSpeakerRange(nullptr).empty());
}

}  // namespace
