// The preparation of source words for a relayout after word edits: it prepares again only the
// speaker ranges of the edited words and must leave every word exactly as the full preparation
// would. Seeded random edits are checked against the full preparation after each one.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <random>

#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/UserDefaults.h"

namespace {

// Checks a shortcut against the long way round: a random transcript is prepared in full, edited,
// prepared again for the edited words alone, and written out as text rows; then the same words are
// prepared in full and the rows must match. The rows have to be taken between the two
// preparations, because both write to the same word objects. Further tests settle when the
// shortcut may be taken, with overrides and with changes outside the words. The vocabulary mixes
// case, commas and sentence ends, with "mr." ending in a period as "good." does.
const QStringList kVocabulary{"the", "The", "and", "which", "we", "said,", "going", "to", "a", "really",
                              "good.", "thing", "that", "is", "what?", "Um,", "um,", "mr.", "so", "when"};

// A transcript of a few hundred words over ranges of three speakers and the Lyrics speaker, with
// verbatim-only fillers, word groups, stutters and pauses long and short.
class SourcePreparationTest : public ::testing::TestWithParam<std::tuple<QString, bool>> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
    manager = std::make_unique<QBCaptionsManager>(state, *defaults);
    state.setStartWords(LaunchTables::startWords());
    state.setStartWordsStrong(LaunchTables::startWordsStrong());
    state.setStartWordsUnitOpeners(LaunchTables::startWordsUnitOpeners());
    file = std::make_shared<QBFile>();
    file->setLanguage(QStringLiteral("en-US"));
    file->setWordsMode(std::get<0>(GetParam()));
    file->setCaptionType(QStringLiteral("closed"));
    state.setCurrentFile(file);
    manager->setFile(file);
  }

  // Seeding first makes a transcript, and the edits drawn after it, repeatable from the seed. The
  // words and ranges of an earlier call are replaced as a whole.
  void generate(uint32_t seed) {
    random.seed(seed);
    std::vector<QBSpeakerPtr> speakers;
    for (const char* uuid : {"anna", "ben", "carl", "lyrics"}) {
      auto speaker = std::make_shared<QBSpeaker>();
      speaker->setUuid(QString::fromLatin1(uuid));
      speakers.push_back(speaker);
    }
    std::vector<QBWordPtr> words;
    std::vector<QBSpeakerRangePtr> ranges;
    int64_t t = 500;  // a few words come before the first range
    for (int i = 0; i < 400; ++i) {
      // Ranges open at words 3, 43, 83 and so on up to 363, ten in all. The speakers take turns: i
      // / 40 gives 0, 1, 2, 3 for the first four, so word 123 opens the first Lyrics range, and
      // word 163 returns to anna.
      if (i >= 3 && (i - 3) % 40 == 0) {
        auto range = std::make_shared<QBSpeakerRange>();
        // The range starts where the previous word ends, so the pause before its first word
        // already belongs to it.
        range->setStart(t);
        range->setSpeaker(speakers[size_t((i / 40) % speakers.size())]);
        ranges.push_back(range);
      }
      words.push_back(makeWord(t, i));
      t = words.back()->end();
    }
    state.setWords(std::move(words));
    state.setSpeakerRanges(std::move(ranges));
    if (std::get<1>(GetParam())) {
      auto wordsOverride = std::make_shared<QBCaptionWordsOverride>();
      QList<QBWordPtr> covered;
      // Words 120 to 130 lie across a range boundary: 120 to 122 are in carl's range and 123 to
      // 130 in the Lyrics range.
      for (size_t i = 120; i < 131; ++i) {
        (*state.words())[i]->setIsOverridden(true);
        covered.append((*state.words())[i]);
      }
      wordsOverride->setOverriddenWords(covered);
      state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{wordsOverride});
    }
  }

  // Answers 0 to n - 1, both included, so n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

  QBWordPtr makeWord(int64_t after, int serial) {
    auto word = std::make_shared<QBWord>();
    word->setUuid(QStringLiteral("w%1").arg(serial));
    word->setName(kVocabulary[pick(kVocabulary.size())]);
    word->setVerbatimOnly(pick(8) == 0);
    // About one word in ten gets a group. Two words share one only if both are drawn and their
    // serials divide alike, such as 30 and 32, which both give g10.
    if (pick(10) == 0) word->setGroupId(QStringLiteral("g%1").arg(serial / 3));
    // One pause in six is long, 300 to 1799 ms; the others are 0 to 119 ms. As no pause is
    // negative, the words never overlap.
    const int64_t pause = pick(6) == 0 ? 300 + pick(1500) : pick(120);
    word->setStart(after + pause);
    word->setEnd(after + pause + 200 + pick(200));
    return word;
  }

  // One random edit; answers the words a relayout would be given.
  std::vector<QBWordPtr> edit(int serial, QString* what) {
    // Copies the list but not the words: a change to a word shows in the state at once, while
    // adding or removing one needs setWords.
    std::vector<QBWordPtr> words = *state.words();
    // The last word is never picked, so words[at + 1] exists for the insertion.
    const size_t at = size_t(pick(int(words.size()) - 1));
    const QBWordPtr word = words[at];
    switch (pick(6)) {
      case 0:
        *what = QStringLiteral("retype %1").arg(word->uuid());
        word->setName(kVocabulary[pick(kVocabulary.size())]);
        return {word};
      case 1: {
        *what = QStringLiteral("insert after %1").arg(word->uuid());
        auto added = std::make_shared<QBWord>();
        added->setUuid(QStringLiteral("n%1").arg(serial));
        added->setName(kVocabulary[pick(kVocabulary.size())]);
        added->setStart(word->end());
        // The new word fills the gap up to the next word. Without a gap it gets no length: after a
        // word ending at 900 with the next starting at 900, it runs from 900 to 900.
        added->setEnd(std::max(word->end(), words[at + 1]->start()));
        words.insert(words.begin() + std::ptrdiff_t(at + 1), added);
        state.setWords(std::move(words));
        return {added};
      }
      case 2:
        *what = QStringLiteral("delete %1").arg(word->uuid());
        word->setDeleted(true);
        words.erase(words.begin() + std::ptrdiff_t(at));
        state.setWords(std::move(words));
        // The deleted word is handed over although the list no longer holds it; it is the only
        // trace of where the edit was.
        return {word};
      case 3:
        *what = QStringLiteral("verbatim-only %1").arg(word->uuid());
        word->setVerbatimOnly(!word->verbatimOnly());
        return {word};
      case 4:
        *what = QStringLiteral("paragraph %1").arg(word->uuid());
        word->setNewParagraph(!word->newParagraph());
        return {word};
      default:
        // A word typed as two: the first keeps its place, the second follows it.
        *what = QStringLiteral("split %1").arg(word->uuid());
        auto second = std::make_shared<QBWord>();
        second->setUuid(QStringLiteral("s%1").arg(serial));
        second->setName(kVocabulary[pick(kVocabulary.size())]);
        second->setStart(word->start() + (word->end() - word->start()) / 2);
        // Must read the old end before the next line moves it to the middle. A word from 1000 to
        // 1300 becomes 1000 to 1150 and 1150 to 1300.
        second->setEnd(word->end());
        word->setEnd(second->start());
        word->setName(kVocabulary[pick(kVocabulary.size())]);
        words.insert(words.begin() + std::ptrdiff_t(at + 1), second);
        state.setWords(std::move(words));
        return {word, second};
    }
  }

  // Every field the preparation writes, word by word, and the source words in order.
  QStringList prepared() const {
    QStringList rows;
    for (const QBWordPtr& word : *state.words()) {
      // The first arg call fills %1 to %3 together, and each later one fills the lowest marker
      // left, so the calls must keep the order of the markers. Qt reads %10 as one two-digit
      // marker.
      rows << QStringLiteral("%1 caption=%2 clean=%3 source=%4 flags=%5%6%7 gap=%8 sentence=%9 weight=%10")
                  .arg(word->uuid(), word->nameCaption(), word->nameClean())
                  .arg(manager->isSourceWord(*word))
                  .arg(word->isStartWord())
                  .arg(word->isStrongStartWord())
                  .arg(word->isUnitOpenerStartWord())
                  .arg(word->layoutGapBeforeMs())
                  .arg(word->layoutSentenceBreak())
                  .arg(word->layoutBreakWeight());
    }
    // The rows above tell only whether a word is in the source; this last row also catches a wrong
    // order.
    QStringList source;
    for (const QBWordPtr& word : manager->sourceWords()) source << word->uuid();
    rows << QStringLiteral("source words: ") + source.join(QLatin1Char(' '));
    return rows;
  }

  QTemporaryDir dir;
  AppState state;
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<QBCaptionsManager> manager;
  QBFilePtr file;
  std::mt19937 random;
};

TEST_P(SourcePreparationTest, IncrementalPreparationEqualsTheFullOneAfterEveryEdit) {
  for (uint32_t seed : {7u, 19u, 2026u}) {
    generate(seed);
    // The shortcut needs an earlier preparation to build on, so the first one is full.
    manager->prepareCaptionSourceWordsForLayout();
    for (int step = 0; step < 60; ++step) {
      QString what;
      const std::vector<QBWordPtr> edited = edit(step, &what);
      manager->prepareCaptionSourceWordsForEditedWords(edited);
      // Without this check a fall back to the full preparation would compare it with itself and
      // pass.
      ASSERT_TRUE(manager->lastSourcePreparationWasIncremental()) << what.toStdString();
      const QStringList incremental = prepared();
      // Besides giving the rows to compare with, this full run is what the next step builds on, so
      // each step tests a single edit.
      manager->prepareCaptionSourceWordsForLayout();
      const QStringList full = prepared();
      ASSERT_EQ(incremental.size(), full.size());
      for (qsizetype i = 0; i < full.size(); ++i) {
        ASSERT_EQ(incremental[i].toStdString(), full[i].toStdString())
            << "seed " << seed << " step " << step << ": " << what.toStdString();
      }
    }
  }
}

// Making or removing an override over the edited words changes the source only in their window:
// that is prepared alone, and gives what the full preparation gives. An override elsewhere, or
// words overridden while the transcript is its own source, take the full preparation.
TEST_P(SourcePreparationTest, AnOverrideOverTheEditedWordsIsPreparedWithTheirWindow) {
  generate(11u);
  manager->prepareCaptionSourceWordsForLayout();
  // Clean mode or a listed override gives the source a word list apart from the transcript. Only
  // verbatim mode without an override uses the transcript itself.
  const bool ownSourceList = std::get<0>(GetParam()) == QLatin1String("clean") || std::get<1>(GetParam());
  // An ASSERT inside the lambda leaves only the lambda, so the test goes on to its later stages.
  // The full run it makes is the starting point of the next stage.
  auto expectSameAsFull = [this](const char* what) {
    const QStringList incremental = prepared();
    manager->prepareCaptionSourceWordsForLayout();
    const QStringList full = prepared();
    ASSERT_EQ(incremental.size(), full.size()) << what;
    for (qsizetype i = 0; i < full.size(); ++i) ASSERT_EQ(incremental[i].toStdString(), full[i].toStdString()) << what;
  };
  // Overrides the words from index "from" up to but not including "to", and answers the override
  // with its words.
  auto overrideWords = [this](size_t from, size_t to) {
    const std::vector<QBWordPtr> words(state.words()->begin() + std::ptrdiff_t(from),
                                       state.words()->begin() + std::ptrdiff_t(to));
    auto wordsOverride = std::make_shared<QBCaptionWordsOverride>();
    wordsOverride->setOverriddenWords(QList<QBWordPtr>(words.begin(), words.end()));
    for (const QBWordPtr& word : words) word->setIsOverridden(true);
    // Adds to the overrides already listed, so the one from generate stays in place in the runs
    // that have it.
    std::vector<QBCaptionWordsOverridePtr> overrides = state.captionWordsOverrides().value_or(std::vector<QBCaptionWordsOverridePtr>{});
    overrides.push_back(wordsOverride);
    state.setCaptionWordsOverrides(std::move(overrides));
    return std::make_pair(wordsOverride, words);
  };

  // Six words, 250 to 255, all inside the range that opens at word 243.
  const auto [made, words] = overrideWords(250, 256);
  manager->prepareCaptionSourceWordsForEditedWords(words);
  EXPECT_EQ(manager->lastSourcePreparationWasIncremental(), ownSourceList) << "made";
  expectSameAsFull("made");

  // Removed: the words are given back and laid out while the override is still listed.
  for (const QBWordPtr& word : words) word->setIsOverridden(false);
  manager->prepareCaptionSourceWordsForEditedWords(words);
  // Expected in all four runs, also in the one where making the override took the full
  // preparation.
  EXPECT_TRUE(manager->lastSourcePreparationWasIncremental()) << "removed";
  expectSameAsFull("removed");
  std::vector<QBCaptionWordsOverridePtr> overrides = *state.captionWordsOverrides();
  // Compares pointers, so just the override made above goes.
  std::erase(overrides, made);
  state.setCaptionWordsOverrides(std::move(overrides));

  // An override far from the edited words.
  overrideWords(20, 24);
  const std::vector<QBWordPtr> elsewhere{(*state.words())[300]};
  manager->prepareCaptionSourceWordsForEditedWords(elsewhere);
  EXPECT_FALSE(manager->lastSourcePreparationWasIncremental()) << "elsewhere";
}

// Two words modes, each with and without an override, give four runs of every test.
INSTANTIATE_TEST_SUITE_P(WordsModes, SourcePreparationTest,
                         ::testing::Combine(::testing::Values(QStringLiteral("verbatim"), QStringLiteral("clean")),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           // The names come out as "verbatimWithOverride" and the like; GoogleTest
                           // accepts only letters, digits and underscores here, and each name must
                           // be unique.
                           return std::get<0>(info.param).toStdString() +
                                  (std::get<1>(info.param) ? "WithOverride" : "WithoutOverride");
                         });

// What the preparation depends on besides the words: a change of any of it since the last
// preparation takes the full one.
TEST(SourcePreparationKeyTest, AChangeOutsideTheWordsTakesTheFullPreparation) {
  struct Case {
    const char* name;
    std::function<void(AppState&, const QBFilePtr&)> change;
  };
  // Each case changes one thing. "nothing" is the control: it shows that the word edit made in all
  // cases does not itself cause the full preparation.
  const std::vector<Case> cases{
      {"nothing", [](AppState&, const QBFilePtr&) {}},
      {"language", [](AppState&, const QBFilePtr& file) { file->setLanguage(QStringLiteral("de")); }},
      {"words mode", [](AppState&, const QBFilePtr& file) { file->setWordsMode(QStringLiteral("clean")); }},
      {"range start", [](AppState& state, const QBFilePtr&) { state.speakerRanges()->back()->setStart(900); }},
      {"range speaker",
       [](AppState& state, const QBFilePtr&) {
         auto lyrics = std::make_shared<QBSpeaker>();
         lyrics->setUuid(QStringLiteral("lyrics"));
         state.speakerRanges()->back()->setSpeaker(lyrics);
       }},
      {"words override",
       [](AppState& state, const QBFilePtr&) {
         // The override lists no words; that the list of overrides changed is enough.
         state.setCaptionWordsOverrides(
             std::vector<QBCaptionWordsOverridePtr>{std::make_shared<QBCaptionWordsOverride>()});
       }},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    // Each case gets its own state and manager, so nothing prepared in one can serve another.
    AppState state;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    QBCaptionsManager manager(state, defaults);
    auto file = std::make_shared<QBFile>();
    file->setLanguage(QStringLiteral("en-US"));
    file->setWordsMode(QStringLiteral("verbatim"));
    state.setCurrentFile(file);
    std::vector<QBWordPtr> words;
    std::vector<QBSpeakerRangePtr> ranges;
    // Words run 0 to 300, 400 to 700, 800 to 1100 and 1200 to 1500, each opening its own range.
    // Moving the last range from 1200 to 900 in "range start" keeps it behind the third at 800, so
    // the order of the ranges holds.
    for (int i = 0; i < 4; ++i) {
      auto word = std::make_shared<QBWord>();
      word->setName(QStringLiteral("word"));
      word->setStart(i * 400);
      word->setEnd(i * 400 + 300);
      words.push_back(word);
      auto range = std::make_shared<QBSpeakerRange>();
      range->setStart(i * 400);
      range->setSpeaker(std::make_shared<QBSpeaker>());
      ranges.push_back(range);
    }
    state.setWords(words);
    state.setSpeakerRanges(ranges);
    // With nothing to build on, this first call has to prepare everything; it also sets the basis
    // for the second call below.
    manager.prepareCaptionSourceWordsForEditedWords(words);
    EXPECT_FALSE(manager.lastSourcePreparationWasIncremental()) << c.name << ": nothing was prepared before";
    c.change(state, file);
    words[1]->setName(QStringLiteral("other"));
    const std::vector<QBWordPtr> edited{words[1]};
    manager.prepareCaptionSourceWordsForEditedWords(edited);
    // The name is wrapped in a std::string so that the text is compared and not the pointers.
    EXPECT_EQ(manager.lastSourcePreparationWasIncremental(), std::string(c.name) == "nothing") << c.name;
  }
}

}  // namespace
