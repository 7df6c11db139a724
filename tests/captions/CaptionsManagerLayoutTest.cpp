// The captions manager's closed-caption layout over a transcript fixture: speaker batches cut
// into fragments and laid out into pages, and the speaker-name prefixes on loaded pages.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "CaptionFixture.h"
#include "state/AppState.h"
#include "captions/CaptionLayoutEngine.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "platform/system/UserDefaults.h"

using captionfixture::CaptionFixture;

namespace {

// Lays out the interview transcript through the manager's own steps and checks the pages that
// result. SetUp installs the fixture in the shared state, hands the file to the manager and
// prepares the source words, in that order, since the preparation works from both. layOutBatches()
// then groups those words by speaker range, turns each non-lyrics batch into fragments and has the
// manager append pages for them. The remaining tests look at the trace switch and at speaker names
// written onto pages that are already loaded.
class CaptionsManagerLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
    manager = std::make_unique<QBCaptionsManager>(state, *defaults);
    QString error;
    auto loaded = captionfixture::loadFixture(QStringLiteral("interview"), &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    fixture = *loaded;
    captionfixture::installFixture(state, fixture);
    manager->setFile(fixture.file);
    manager->prepareCaptionSourceWordsForLayout();
  }

  // The speaker batches of the source words (a range index that only moves forward), each laid
  // out through fragments; lyrics batches are left out.
  std::vector<QBCaptionPagePtr> layOutBatches() {
    // The new pages are optional and need a list in place before fragments are appended; that list
    // is what the helper returns at the end.
    manager->captionPagesNew() = std::vector<QBCaptionPagePtr>{};
    const auto& words = manager->sourceWords();
    const QString mode = fixture.file->captionsSpeakerMode();
    std::vector<QBWordPtr> batch;
    // The range of the words now in the batch. handOn() reads it for the lyrics check and the
    // prefix, so it may move on only after the batch has been handed on.
    QBSpeakerRangePtr previous;
    auto handOn = [&] {
      if (batch.empty()) return;
      if (!(previous && previous->speaker() && previous->speaker()->isLyrics())) {
        const auto fragments = manager->createCaptionFragmentsForSingleSpeakerWords(batch);
        manager->appendCaptionPagesForFragments(fragments, manager->formattedSpeakerPrefixForRange(previous, mode));
      }
      // Lyrics batches are recorded too, although they get no pages, so a test can filter this
      // list itself and compare the rest with the words placed.
      laidOut.insert(laidOut.end(), batch.begin(), batch.end());
      batch.clear();
    };
    for (const auto& word : words) {
      const auto range = manager->speakerRangeAtTime(word->start());
      // A change of range closes the batch before the new word joins it. Words met before any
      // range have no previous range and simply stay in the batch of the first one.
      if (range != previous && previous) handOn();
      batch.push_back(word);
      previous = range;
    }
    // No change of range follows the last word, so the final batch is handed on here.
    handOn();
    return *manager->captionPagesNew();
  }

  QTemporaryDir dir;
  AppState state;
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<QBCaptionsManager> manager;
  CaptionFixture fixture;
  std::vector<QBWordPtr> laidOut;
};

}  // namespace

TEST_F(CaptionsManagerLayoutTest, SpeakerBatchesLandOnPagesInOrder) {
  const auto pages = layOutBatches();
  ASSERT_FALSE(pages.empty());
  std::vector<QBWordPtr> placed;
  for (const auto& page : pages)
    for (const auto& word : page->words()) {
      placed.push_back(word);
      // The link must hold both ways: the page lists the word and the word names that page.
      EXPECT_EQ(word->captionPage(), page);
    }
  // Every word of the non-lyrics ranges, once, in order ("Well." to "no.").
  std::vector<QBWordPtr> expected;
  for (const auto& word : laidOut)
    if (!(manager->speakerRangeAtTime(word->start())->speaker()->isLyrics())) expected.push_back(word);
  EXPECT_EQ(placed, expected);
  // Anna's first page and Ben's first page carry their names; no other page does.
  QStringList prefixed;
  // A prefix sits on the first line of a page, so looking at that line is enough to collect them
  // in page order.
  for (const auto& page : pages)
    if (!page->captionLines().first()->speakerName().isEmpty())
      prefixed << page->captionLines().first()->speakerName();
  EXPECT_EQ(prefixed, (QStringList{"Anna: ", "Ben: "}));
  for (const auto& page : pages) {
    for (const auto& text : page->assembledLines()) EXPECT_LE(text.size(), 42);
    // Equality is allowed: a page may start and end on the same frame.
    EXPECT_LE(page->startFrame(), page->endFrame());
  }
  // A fragment holds the caption texts of its words joined by spaces, and its length.
  const auto fragments = manager->createCaptionFragmentsForSingleSpeakerWords(manager->sourceWords());
  ASSERT_FALSE(fragments.empty());
  EXPECT_EQ(fragments.front()->assembledWords, QStringLiteral("Well."));
  // The length counts characters of the joined text, so "Well." gives 5.
  for (const auto& f : fragments) EXPECT_EQ(f->length, f->assembledWords.size());
}

TEST_F(CaptionsManagerLayoutTest, TraceLinesWhenSwitchedOn) {
  defaults->setBool(QStringLiteral("QBCaptionLayoutTrace"), true);
  QBCaptionsManager traced(state, *defaults);
  // The switch was set after SetUp had built and used its manager, which goes on without a trace;
  // a manager made afterwards picks it up.
  EXPECT_TRUE(static_cast<bool>(traced.captionLayoutParameters().trace));
  EXPECT_FALSE(static_cast<bool>(manager->captionLayoutParameters().trace));
  EXPECT_EQ(manager->captionLayoutParameters().maxCharsPerLine, 42);
  EXPECT_EQ(manager->captionLayoutParameters().maxLinesPerPage, 2);
}

TEST_F(CaptionsManagerLayoutTest, NoneModeClearsPrefixOfOverridePageHeadingRange) {
  // Anna's words on one page; Ben's words replaced by a words override whose custom page heads
  // Ben's range.
  const QBWordPtr benFirst = fixture.words.at(13);
  auto annaPage = captionfixture::buildPage(manager->captionContext(), {{fixture.words.at(0), fixture.words.at(2)}});
  auto override = std::make_shared<QBCaptionWordsOverride>();
  override->overriddenWords().append(benFirst);
  auto customLine = std::make_shared<QBCaptionLine>(manager->captionContext());
  // Empty custom text still makes this a custom line, so its assembled text is the prefix alone,
  // "Ben: ".
  customLine->setCustomText(QBStyledText{});
  auto overridePage = std::make_shared<QBCaptionPage>(manager->captionContext());
  overridePage->captionLines().append(customLine);
  // Page and override are linked in both directions. The page has no words of its own, so its
  // speaker has to be found through the overridden word.
  overridePage->setWordsOverride(override);
  override->captionPages().append(overridePage);
  state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{override});
  state.setCaptionPages(std::vector<QBCaptionPagePtr>{annaPage, overridePage});

  fixture.file->setCaptionsSpeakerMode(QStringLiteral("name"));
  manager->applySpeakerNamesToLoadedCaptionPages();
  EXPECT_EQ(annaPage->captionLines().first()->speakerName(), QStringLiteral("Anna: "));
  EXPECT_EQ(overridePage->captionLines().first()->speakerName(), QStringLiteral("Ben: "));
  EXPECT_EQ(overridePage->captionLines().first()->assembledWords(), QStringLiteral("Ben: "));

  fixture.file->setCaptionsSpeakerMode(QStringLiteral("none"));
  manager->applySpeakerNamesToLoadedCaptionPages();
  EXPECT_EQ(annaPage->captionLines().first()->speakerName(), QString(""));
  // The override page had received "Ben: " just before, so this shows that a prefix already
  // written is taken away again and not merely left unset.
  EXPECT_EQ(overridePage->captionLines().first()->speakerName(), QString(""));

  EXPECT_TRUE(manager->speakerPrefixLengthChangesFromMode(QStringLiteral("name"), QStringLiteral("hyphen")));
  // Upper case keeps the length: "Anna: " and "ANNA: " both have 6 characters, while a hyphen
  // prefix such as "- " has 2.
  EXPECT_FALSE(manager->speakerPrefixLengthChangesFromMode(QStringLiteral("name"), QStringLiteral("nameUpper")));
}
