// The full caption build over transcript fixtures: reviewed page dumps, lyrics pages, the batch
// layout's speaker batches and prefixes, the hand-set timing carry and the sweep log.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "CaptionFixture.h"
#include "state/AppState.h"
#include "captions/CaptionTimelineViews.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "platform/system/UserDefaults.h"

using captionfixture::CaptionFixture;

namespace {

// Drives QBCaptionsManager over caption fixtures and compares the pages it makes with stored
// dumps, page shapes, speaker prefixes and carried timing. A fixture is loaded or parsed, then put
// into the shared AppState together with a fresh manager. From there a test either runs a whole
// build with createAllCaptionPages, or calls prepareCaptionSourceWordsForLayout first and then a
// single layout step, which works on the words prepared there. Whole builds leave their pages in
// the state; single steps return them, collect them in captionPagesNew, or change the given pages
// in place.
const int64_t kNone = QBCaptionsManager::kUnknownNextFrame;

// A global because a Qt message handler is a plain function pointer and cannot capture a test's
// own list. It keeps its content between captures, so it has to be cleared before a new one.
QStringList capturedCaptionLog;

void captureCaptionLog(QtMsgType, const QMessageLogContext& context, const QString& message) {
  // The category may be null, hence the check before the comparison. Messages of other categories
  // are dropped while this handler is installed, so they cannot disturb an exact comparison of the
  // list.
  if (context.category && QByteArray(context.category) == "nivora.captions") capturedCaptionLog << message;
}

class CaptionBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // folder.
    ASSERT_TRUE(dir.isValid());
    // The settings live in the temporary folder, so a flag set by one test reaches neither another
    // test nor the user's own settings.
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
  }

  void install(const CaptionFixture& loaded) {
    fixture = loaded;
    // Made before installFixture, which needs this manager's caption context. Installing again
    // replaces the manager, so carry tables and engine pointers held by the former one do not
    // reach the next build.
    manager = std::make_unique<QBCaptionsManager>(state, *defaults);
    captionfixture::installFixture(state, fixture, manager->captionContext());
    manager->setFile(fixture.file);
  }

  void load(const QString& name) {
    QString error;
    auto loaded = captionfixture::loadFixture(name, &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    install(*loaded);
  }

  void parse(const QByteArray& json) {
    QString error;
    auto parsed = captionfixture::parseFixture(json, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    install(*parsed);
  }

  // A state without pages gives an empty vector, so callers can loop without a check. The vector
  // is a copy but its pointers are shared: changing pages().front() changes the page in the state.
  std::vector<QBCaptionPagePtr> pages() const { return state.captionPages().value_or(std::vector<QBCaptionPagePtr>{}); }
  QBWordPtr w(qsizetype i) const { return fixture.words.at(i); }
  // Both ends are included: words(3, 5) takes 5 - 3 + 1 = 3 words.
  std::vector<QBWordPtr> words(qsizetype first, qsizetype last) const {
    const auto list = fixture.words.mid(first, last - first + 1);
    return {list.begin(), list.end()};
  }

  // Word counts of each line, "+" between lines and "|" between pages.
  static QString shape(const std::vector<QBCaptionPagePtr>& pages) {
    QStringList out;
    for (const auto& page : pages) {
      QStringList lines;
      for (const auto& line : page->captionLines()) lines << QString::number(line->words().size());
      out << lines.join(QLatin1Char('+'));
    }
    return out.join(QLatin1Char('|'));
  }

  // Members are destroyed in reverse order, so the manager goes before the state and the defaults
  // it was built on, and the folder goes last. Keep the manager declared after those three.
  QTemporaryDir dir;
  std::unique_ptr<UserDefaults> defaults;
  AppState state;
  std::unique_ptr<QBCaptionsManager> manager;
  CaptionFixture fixture;
};

// Puts a JSON array of words into a file whose single range, from time 0, belongs to "lyrics". The
// limit of 42 characters is the one the line counts in LyricsPages are worked out from.
QByteArray lyricsFixture(const QByteArray& words) {
  return R"({"file": {"speaker_mode": "name"}, "settings": {"max_characters_per_line": 42},
             "speakers": [{"uuid": "lyrics", "name": "Lyrics"}, {"uuid": "anna", "name": "Anna"}],
             "ranges": [{"speaker": "lyrics", "start": 0}], "words": )" +
         words + "}";
}

}  // namespace

// Each expected dump was reviewed by hand; tools/caption_pages_dump prints them again.
TEST_F(CaptionBuildTest, FullBuildsMatchReviewedDumps) {
  // A null wordsMode or frameRate keeps what the fixture sets itself.
  struct Case {
    const char* fixture;
    const char* wordsMode;
    const char* frameRate;
    const char* expected;
  };
  const Case cases[] = {
      {"interview", nullptr, nullptr, "interview.verbatim.pages.txt"},
      {"interview", "clean", nullptr, "interview.clean.pages.txt"},
      {"interview", nullptr, "59.94", "interview.5994.pages.txt"},
      {"custom_pages", nullptr, nullptr, "custom_pages.pages.txt"},
      {"carry", nullptr, nullptr, "carry.pages.txt"},
      // Every seam at a cut: ends G before the cut, starts on it.
      {"shot_changes", nullptr, nullptr, "shot_changes.pages.txt"},
      // Too fast to read: the first page extended, "Right." merged into the page before, the
      // long page pulled 250 ms before its first word.
      {"reading_speed", nullptr, nullptr, "reading_speed.pages.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    QString error;
    auto loaded = captionfixture::loadFixture(QString::fromLatin1(c.fixture), &error);
    // A fixture that cannot be loaded ends the whole test, while a dump that differs fails its own
    // case and lets the later ones run.
    ASSERT_TRUE(loaded) << error.toStdString();
    // Mode and rate have to be changed before dumpFullBuild, which does the build. The case has
    // its own loaded copy, so the change does not reach the next case with the same fixture.
    if (c.wordsMode) loaded->file->setWordsMode(QString::fromLatin1(c.wordsMode));
    if (c.frameRate) loaded->file->setVideoFrameDuration(*captionfixture::frameDurationForRate(c.frameRate));
    QFile expected(captionfixture::fixtureFile(QString::fromLatin1(c.expected)));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(captionfixture::dumpFullBuild(*loaded).toStdString(), QString::fromUtf8(expected.readAll()).toStdString());
  }
}

TEST_F(CaptionBuildTest, FullBuildWithoutFrameRateLaysEveryWordOut) {
  load(QStringLiteral("custom_pages"));
  // Set after loading and before the build, so the fixture is read with its own frame rate and the
  // layout alone runs without one.
  fixture.file->setVideoFrameDuration(MediaTime::invalid());
  manager->createAllCaptionPages();
  // Every word start converts to the failure value, which is past every custom page's end: all
  // words are laid out, after the custom pages, and nothing is lost.
  std::vector<QBWordPtr> placed;
  int custom = 0;
  for (const auto& page : pages()) {
    if (manager->isCustomCaptionPage(page)) ++custom;
    for (const auto& word : page->words()) placed.push_back(word);
  }
  EXPECT_EQ(custom, 3);
  // Compares the word pointers in page order, so a lost, repeated or moved word fails here.
  EXPECT_EQ(placed, std::vector<QBWordPtr>(fixture.words.begin(), fixture.words.end()));
}

TEST_F(CaptionBuildTest, LyricsPages) {
  struct Case {
    const char* name;
    QByteArray words;
    const char* shape;
  };
  // The first case has 4 x 8 + 2 letters and 4 spaces, 38 characters; the notes and their spaces
  // add 4 and give exactly 42. One more letter gives 43 and forces the split "4+1", four words and
  // one word on the same page.
  const Case cases[] = {
      // 38 characters and two notes with their spaces fit 42.
      {"38 characters", R"(["aaaaaaaa", "bbbbbbbb", "cccccccc", "dddddddd", "ee"])", "5"},
      // 39 + 4 do not: the search keeps one line of the 40 left, which splits before its last word.
      {"39 characters", R"(["aaaaaaaa", "bbbbbbbb", "cccccccc", "dddddddd", "eee"])", "4+1"},
      {"two sung lines", R"(["la", "la", "la.", "oh", "oh."])", "3|2"},
      {"no stopping punctuation", R"(["la", "la", "la,", "oh", "oh"])", "5"},
      {"a full stop inside a group", R"(["la", {"name": "la.", "group": "g"}, {"name": "oh", "group": "g"}, "oh."])",
       "4"},
      {"a question ends the line", R"(["why?", "oh", "why"])", "1|2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parse(lyricsFixture(c.words));
    manager->prepareCaptionSourceWordsForLayout();
    // The append step adds to this list, which is optional and dereferenced below, so it needs an
    // empty vector first. A fresh one also keeps the former case's pages out of the shape.
    manager->captionPagesNew() = std::vector<QBCaptionPagePtr>{};
    manager->appendLyricsCaptionPagesForWords(manager->sourceWords());
    EXPECT_EQ(shape(*manager->captionPagesNew()), QString::fromLatin1(c.shape));
    // Has to be 0 again after a case that needed the search, such as the 39 characters, so the
    // next sung line starts with the full width.
    EXPECT_EQ(manager->lyricsLineBudgetReduction(), 0);
    for (const auto& page : *manager->captionPagesNew()) {
      EXPECT_TRUE(manager->captionPageIsLyrics(*page));
      EXPECT_TRUE(page->captionLines().first()->speakerName().isEmpty());
    }
  }

  // A long sung line: one page of as many lines as the search makes, each within M - 2 with its note.
  parse(lyricsFixture(R"(["one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven",
                         "twelve", "thirteen", "fourteen", "fifteen", "sixteen."])"));
  manager->prepareCaptionSourceWordsForLayout();
  manager->captionPagesNew() = std::vector<QBCaptionPagePtr>{};
  manager->appendLyricsCaptionPagesForWords(manager->sourceWords());
  // The sole stop is in "sixteen.", so all sixteen words stay on one page.
  ASSERT_EQ(manager->captionPagesNew()->size(), 1u);
  const auto lines = manager->captionPagesNew()->front()->assembledLines();
  // The words make 82 characters and the spaces 15. These 97 cannot fit one line of 42.
  EXPECT_GE(lines.size(), 2);
  for (const auto& line : lines) EXPECT_LE(line.size(), 42) << line.toStdString();
}

TEST_F(CaptionBuildTest, WhichPagesAreLyrics) {
  load(QStringLiteral("interview"));
  manager->createAllCaptionPages();
  QStringList lyrics;
  for (const auto& page : pages()) lyrics << (manager->captionPageIsLyrics(*page) ? "L" : "-");
  EXPECT_EQ(lyrics.join(QString()), QStringLiteral("----LL"));
  // A page without words, and every page in open captions, is no lyrics page.
  QBCaptionPage custom(manager->captionContext());
  EXPECT_FALSE(manager->captionPageIsLyrics(custom));
  // The answer follows the file's present type: the last page, counted as lyrics above, changes
  // its answer without a new build.
  fixture.file->setCaptionType(QStringLiteral("open"));
  EXPECT_FALSE(manager->captionPageIsLyrics(*pages().back()));
}

TEST_F(CaptionBuildTest, BatchLayoutPrefixesAndRanges) {
  load(QStringLiteral("interview"));
  manager->prepareCaptionSourceWordsForLayout();
  // Reads the first line of each page, where a speaker prefix stands. An empty string means the
  // page continues a speaker or has no name to show.
  auto firstPrefixes = [](const std::vector<QBCaptionPagePtr>& made) {
    QStringList out;
    for (const auto& page : made) out << page->captionLines().first()->speakerName();
    return out;
  };
  // Both first and last are included in the laid-out words. The prefix depends on the word before
  // first as well, so the same range can give "Anna: " from word 0 and an empty prefix from word
  // 2.
  struct Case {
    const char* name;
    qsizetype first, last;
    QStringList prefixes;
  };
  const Case cases[] = {
      {"a range's start", 0, 5, {"Anna: "}},
      // The word before "so" was laid out in Anna's range: the page continues it.
      {"a range continued", 2, 5, {""}},
      {"a continued range, then a new one", 10, 16, {"", "Ben: ", ""}},
      {"a new range after another's word", 13, 15, {"Ben: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto made = manager->createCaptionPagesForWords(words(c.first, c.last), -1, kNone);
    EXPECT_EQ(firstPrefixes(made), c.prefixes);
  }
  // A start of -1 gives no pages at all; the request is not cut down to the words that do exist.
  EXPECT_TRUE(manager->createCaptionPagesForSourceWordsInRange(-1, 2, -1, kNone).empty());
  EXPECT_TRUE(manager->createCaptionPagesForSourceWordsInRange(20, 2, -1, kNone).empty());
  EXPECT_TRUE(manager->createCaptionPagesForWords({}, -1, kNone).empty());
  EXPECT_EQ(manager->createCaptionPagesForSourceWordsInRange(0, 3, -1, kNone).size(), 1u);

  // Words before the first range join the first range's batch and take its prefix.
  fixture.ranges.first()->setStart(w(2)->start());
  const auto made = manager->createCaptionPagesForWords(words(0, 5), -1, kNone);
  EXPECT_EQ(firstPrefixes(made), QStringList{"Anna: "});
  EXPECT_EQ(made.front()->words().first(), w(0));

  // Without ranges every prefix is empty and the words are one closed batch.
  state.setSpeakerRanges(std::vector<QBSpeakerRangePtr>{});
  const auto plain = manager->createCaptionPagesForWords(words(0, 20), -1, kNone);
  // Without this check the loop below would pass on an empty result.
  ASSERT_FALSE(plain.empty());
  for (const auto& page : plain) EXPECT_TRUE(page->captionLines().first()->speakerName().isEmpty());
}

namespace {

// Lays each batch out as one page spanning frames 0 to 1000 and records what it was given.
class FakeOpenEngine : public OpenCaptionEngine {
 public:
  explicit FakeOpenEngine(QBCaptionContextPtr context) : context_(std::move(context)) {}
  // Adds one page to the list it is given and leaves earlier batches' pages there. One recorded
  // prefix therefore stands for one batch.
  void appendCaptionPagesForWords(const std::vector<QBWordPtr>& words, const QString& speakerName,
                                  std::vector<QBCaptionPagePtr>& pages) override {
    prefixes << speakerName;
    auto page = captionfixture::buildPage(context_, {QList<QBWordPtr>(words.begin(), words.end())}, speakerName);
    // Wider than the neighbours the test passes, so a clamped edge can be told from one left
    // alone.
    page->setStartFrame(0);
    page->setEndFrame(1000);
    pages.push_back(page);
  }
  QStringList prefixes;

 private:
  QBCaptionContextPtr context_;
};

}  // namespace

TEST_F(CaptionBuildTest, OpenCaptionBatchesGoToTheOpenEngineAndAreClamped) {
  load(QStringLiteral("interview"));
  fixture.file->setCaptionType(QStringLiteral("open"));
  manager->prepareCaptionSourceWordsForLayout();
  // None yet: open batches make no pages.
  EXPECT_TRUE(manager->createCaptionPagesForWords(manager->sourceWords(), -1, kNone).empty());

  // The test owns both engines; the manager is handed plain pointers to them.
  FakeOpenEngine engine(manager->captionContext());
  FakeOpenEngine scratch(manager->captionContext());
  manager->setOpenLayoutEngine(&engine);
  // The edges are milliseconds while pages count frames. At 40 ms a frame, 400 / 40 = 10 and 8000
  // / 40 = 200.
  const auto made = manager->createCaptionPagesForWords(manager->sourceWords(), 400, 8000);
  EXPECT_EQ(engine.prefixes, (QStringList{"Anna: ", "Ben: ", QStringLiteral("\u266A ")}));
  ASSERT_EQ(made.size(), 3u);
  // The run's outer edges stay within the neighbours: frame 10 (400 ms) and 200 (8000 ms).
  EXPECT_EQ(made.front()->startFrame(), 10);
  EXPECT_EQ(made.back()->endFrame(), 200);
  // The middle page keeps the engine's frames: clamping touches the first page's start and the
  // last page's end.
  EXPECT_EQ(made[1]->startFrame(), 0);
  EXPECT_EQ(made[1]->endFrame(), 1000);

  manager->setScratchOpenLayoutEngine(&scratch);
  manager->createCaptionPagesForWords(words(0, 2), -1, kNone);
  // With a scratch engine set, the batch goes there and the main engine stays at its three earlier
  // calls.
  EXPECT_EQ(scratch.prefixes.size(), 1);
  EXPECT_EQ(engine.prefixes.size(), 3);
}

TEST_F(CaptionBuildTest, CarryOntoNewPages) {
  load(QStringLiteral("carry"));
  const auto ctx = manager->captionContext();
  // Builds a one-line page with the uuid "new", so a uuid taken over from the carry tables shows
  // in the result.
  auto page = [&](qsizetype first, qsizetype last, int64_t start, int64_t end) {
    auto p = captionfixture::buildPage(ctx, {fixture.words.mid(first, last - first + 1)});
    p->setUuid(QStringLiteral("new"));
    p->setStartFrame(start);
    p->setEndFrame(end);
    return p;
  };
  // The number after "m" is a set of bits, 1 for a hand-set start and 2 for a hand-set end, so m3
  // means both.
  auto carried = [&](const QBCaptionPagePtr& p) {
    return QStringLiteral("%1 %2-%3 m%4 pos%5 off%6")
        .arg(p->uuid())
        .arg(p->startFrame())
        .arg(p->endFrame())
        .arg(p->manualTimingAdjustments())
        .arg(p->position())
        .arg(p->verticalOffset());
  };

  // All tables empty: nothing changes, not even the uuid.
  auto plain = page(0, 2, 10, 50);
  manager->seedManualAdjustmentsForNewCaptionPages({plain});
  EXPECT_EQ(carried(plain), QStringLiteral("new 10-50 m0 pos1 off0"));

  struct Case {
    const char* name;
    std::vector<std::pair<QString, int64_t>> offsets;
    int64_t start, end;
    const char* expected;
  };
  // Offsets are chosen by how many words hold them: -20 twice beats 10 once. The start is tested
  // against the page's old end before the new end is applied. For start 50 on a page 10-50, 50 is
  // not before 50 and is refused, then end 60 is taken, giving 10-60 and m2. In the other order
  // 50-60 would have passed.
  const Case cases[] = {
      {"uuid, start, end and position", {}, 5, 60, "old 5-60 m3 pos21 off0"},
      {"majority offset", {{"w0", 10}, {"w1", 10}, {"w2", -20}}, 5, 60, "old 5-60 m3 pos21 off10"},
      {"tie: the larger offset", {{"w0", 10}, {"w2", -20}}, 5, 60, "old 5-60 m3 pos21 off10"},
      {"majority below zero", {{"w0", -20}, {"w1", -20}, {"w2", 10}}, 5, 60, "old 5-60 m3 pos21 off-20"},
      {"a start at the end is not applied", {}, 50, 60, "old 10-60 m2 pos21 off0"},
      {"an end at the start is not applied", {}, 5, 5, "old 5-50 m1 pos21 off0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The manager serves all cases, so offsets left from the former case would join this one's
    // count.
    manager->clearManualTimingCarry();
    manager->pageUUIDForAnchorWordUUID().insert(QStringLiteral("w0"), QStringLiteral("old"));
    manager->manualStartFrameForAnchorWordUUID().insert(QStringLiteral("w0"), c.start);
    // The end hangs on the page's last word, w2; uuid, start and position hang on its first, w0.
    manager->manualEndFrameForAnchorWordUUID().insert(QStringLiteral("w2"), c.end);
    manager->manualPositionForAnchorWordUUID().insert(QStringLiteral("w0"), 21);
    for (const auto& [uuid, offset] : c.offsets) manager->verticalOffsetForWordUUID().insert(uuid, offset);
    // Seeding changes the page in place, so a case needs a new one with frames 10-50.
    auto p = page(0, 2, 10, 50);
    manager->seedManualAdjustmentsForNewCaptionPages({p});
    EXPECT_EQ(carried(p), QString::fromLatin1(c.expected));
  }
  // A page none of whose words has an offset keeps its own.
  manager->clearManualTimingCarry();
  // w9 is not on the page built below, which holds w0 to w2.
  manager->verticalOffsetForWordUUID().insert(QStringLiteral("w9"), 30);
  auto other = page(0, 2, 10, 50);
  other->setVerticalOffset(7);
  manager->seedManualAdjustmentsForNewCaptionPages({other});
  EXPECT_EQ(other->verticalOffset(), 7);
}

TEST_F(CaptionBuildTest, FullBuildCarriesOnlyWhatItsAnchorsStillHold) {
  load(QStringLiteral("carry"));
  // One old page over "How ... thanks." with a hand-set end and hand-set line starts.
  auto oldPage = [](qsizetype first, qsizetype last, int64_t start, int64_t end, uint64_t manual) {
    captionfixture::FixturePage page;
    page.lines = {{first, last}};
    page.startFrame = start;
    page.endFrame = end;
    page.manual = manual;
    return page;
  };
  // The page over words 2 to 9 has a hand-set end at 170, the one over words 0 and 1 a hand-set
  // start at 3.
  fixture.pages = {oldPage(2, 9, 50, 170, QBManualTimingAdjustmentEnd), oldPage(0, 1, 3, 30, QBManualTimingAdjustmentStart)};
  install(fixture);
  // Hand-set line starts are not carried through a full build; the loop after it expects them
  // empty on all new pages.
  pages().front()->manualLineStartUUIDs() = {QStringLiteral("w0")};
  manager->createAllCaptionPages();
  QStringList marks;
  // Names a page by its last word, followed by its hand-set bits, so "w9:2" is the page ending at
  // w9 with a hand-set end.
  for (const auto& p : pages()) marks << QStringLiteral("%1:%2").arg(p->words().last()->uuid()).arg(p->manualTimingAdjustments());
  // The words spread over two new pages: only the one ending with "thanks." has the hand-set end.
  EXPECT_EQ(marks, (QStringList{"w1:1", "w5:0", "w9:2", "w12:0"}));
  EXPECT_EQ(pages()[2]->endFrame(), 170);
  for (const auto& p : pages()) EXPECT_TRUE(p->manualLineStartUUIDs().isEmpty());
  // The tables live only during the build.
  EXPECT_TRUE(manager->manualStartFrameForAnchorWordUUID().isEmpty());
  EXPECT_TRUE(manager->manualEndFrameForAnchorWordUUID().isEmpty());

  // The first word deleted: its page loses the hand-set start.
  pages().front()->setManualTimingAdjustments(QBManualTimingAdjustmentStart);
  pages().front()->setStartFrame(3);
  // The state loses w0 but the fixture keeps it, so w(1) below is the word that now comes first.
  std::vector<QBWordPtr> rest(fixture.words.begin() + 1, fixture.words.end());
  state.setWords(rest);
  manager->createAllCaptionPages();
  EXPECT_EQ(pages().front()->words().first(), w(1));
  EXPECT_EQ(pages().front()->manualTimingAdjustments(), 0u);
  // The hand-set 3 was anchored on the deleted word, so the page falls back to the start the
  // layout gives it.
  EXPECT_EQ(pages().front()->startFrame(), 10);
}

TEST_F(CaptionBuildTest, SeedingForFreedWords) {
  load(QStringLiteral("carry"));
  auto override = std::make_shared<QBCaptionWordsOverride>();
  // The flag on the word and the override's list are set together, for words 3 to 5.
  for (qsizetype i = 3; i <= 5; ++i) {
    w(i)->setIsOverridden(true);
    override->overriddenWords().append(w(i));
  }
  state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{override});
  manager->prepareCaptionSourceWordsForLayout();
  EXPECT_FALSE(manager->isSourceWord(*w(4)));

  // QBIntegerMax stands for "no frame to carry". The next call has real frames but no words to
  // anchor them on. Both leave the tables empty.
  manager->seedManualTimingCarryForFreedWords(words(3, 5), QBIntegerMax, QBIntegerMax);
  manager->seedManualTimingCarryForFreedWords({}, 40, 90);
  EXPECT_TRUE(manager->manualStartFrameForAnchorWordUUID().isEmpty());
  EXPECT_TRUE(manager->manualEndFrameForAnchorWordUUID().isEmpty());

  // "you" and "today?" are freed; "are" is still overridden, so "you" anchors the start.
  w(4)->setIsOverridden(false);
  w(5)->setIsOverridden(false);
  // The start goes to the first word of the list that is no longer overridden, w4, and the end to
  // the last such word, w5. Passing QBIntegerMax for the other edge lets the two calls fill one
  // table each.
  manager->seedManualTimingCarryForFreedWords(words(3, 5), 40, QBIntegerMax);
  manager->seedManualTimingCarryForFreedWords(words(3, 5), QBIntegerMax, 90);
  // The freed word counts as a source word again, although the test has not prepared the words a
  // second time.
  EXPECT_TRUE(manager->isSourceWord(*w(4)));
  EXPECT_EQ(manager->manualStartFrameForAnchorWordUUID(), (QHash<QString, int64_t>{{"w4", 40}}));
  EXPECT_EQ(manager->manualEndFrameForAnchorWordUUID(), (QHash<QString, int64_t>{{"w5", 90}}));
  manager->clearManualTimingCarry();
  EXPECT_TRUE(manager->manualStartFrameForAnchorWordUUID().isEmpty());
}

namespace {

struct RecordingTimeline : CaptionTimelineViews {
  // Keeps the views' names in call order, so the test can check the order of removal too.
  void removeViewFromTimeline(QObject* view) override { removed << view->objectName(); }
  QStringList removed;
};

}  // namespace

TEST_F(CaptionBuildTest, ReleasingPages) {
  load(QStringLiteral("carry"));
  RecordingTimeline timeline;
  manager->setTimelineViews(&timeline);
  const auto ctx = manager->captionContext();
  auto dropped = captionfixture::buildPage(ctx, {{w(0), w(1)}});
  auto kept = captionfixture::buildPage(ctx, {{w(2)}});
  w(1)->setCaptionPage(kept);  // already moved to a page that stays
  QObject pageView, view0, view1;
  pageView.setObjectName(QStringLiteral("page"));
  view0.setObjectName(QStringLiteral("w0"));
  view1.setObjectName(QStringLiteral("w1"));
  dropped->setTimelineCaptionView(&pageView);
  w(0)->setTimelineWordView(&view0);
  w(1)->setTimelineWordView(&view1);

  manager->clearCaptionPageReferencesForPages({dropped});
  // The page's own view goes first, then those of its words. The view of w1 goes as well, although
  // that word belongs to another page by now.
  EXPECT_EQ(timeline.removed, (QStringList{"page", "w0", "w1"}));
  EXPECT_FALSE(dropped->timelineCaptionView());
  // A word's page reference is cleared if it still points to the released page. That is so for w0;
  // w1 points to kept and stays there.
  EXPECT_FALSE(w(0)->captionPage());
  EXPECT_EQ(w(1)->captionPage(), kept);
  EXPECT_FALSE(w(1)->timelineWordView());

  // Rebinding does not look at the present owner: it takes w1 back from kept. It also shows that a
  // released page still has its words.
  QBCaptionsManager::rebindWordsForCaptionPage(dropped);
  EXPECT_EQ(w(1)->captionPage(), dropped);
}

TEST_F(CaptionBuildTest, SweepLogsEveryPage) {
  // Both halves set the flag before install makes the manager that builds.
  defaults->setBool(QStringLiteral("QBCaptionLayoutSweep"), true);
  parse(R"({"file": {"speaker_mode": "none"},
            "speakers": [{"uuid": "anna", "name": "Anna"}, {"uuid": "ben", "name": "Ben"}],
            "ranges": [{"speaker": "anna", "start": 0}, {"speaker": "ben", "at_word": 2}],
            "text": "Hello there. Bye now."})");
  fixture.file->setName(QStringLiteral("Sweep"));
  capturedCaptionLog.clear();
  // The handler is global to the process. It is put back straight after the build, before the
  // fatal check below could leave the test early.
  const QtMessageHandler previous = qInstallMessageHandler(captureCaptionLog);
  manager->createAllCaptionPages();
  qInstallMessageHandler(previous);
  ASSERT_EQ(pages().size(), 2u);
  QStringList expected{QStringLiteral("SWEEP begin file=Sweep pages=2")};
  for (size_t i = 0; i < 2; ++i) {
    // The expected text is made from the built pages, so this checks the log's form and
    // completeness, not the layout. Page numbers start at 0.
    expected << QStringLiteral("SWEEP page=%1 start=%2 end=%3 | %4")
                    .arg(i)
                    .arg(pages()[i]->startFrame())
                    .arg(pages()[i]->endFrame())
                    .arg(pages()[i]->assembledLines().join(QStringLiteral(" | ")));
  }
  expected << QStringLiteral("SWEEP end");
  EXPECT_EQ(capturedCaptionLog, expected);

  // Off by default.
  defaults->setBool(QStringLiteral("QBCaptionLayoutSweep"), false);
  install(fixture);
  capturedCaptionLog.clear();
  qInstallMessageHandler(captureCaptionLog);
  manager->createAllCaptionPages();
  qInstallMessageHandler(previous);
  EXPECT_TRUE(capturedCaptionLog.isEmpty());
}
