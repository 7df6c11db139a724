// The reflow of one page through the captions manager over small transcript fixtures: the live
// speaker prefix, the collapsed line division of a page (pauses, hand-set starts, the prefix's
// share of the first line), the reflow of closed, Lyrics and open-caption pages, and the page
// surgery of a file without a frame rate.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "CaptionFixture.h"
#include "captions/CaptionFrameMath.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"

using captionfixture::CaptionFixture;

namespace {

// This list is global because a Qt message handler is a plain function with no object behind it.
// It therefore outlives each test object, and SetUp has to empty it so that a test counts its own
// messages alone.
QStringList capturedCaptionLog;

// Qt may hand over a null category, so the pointer is tested before it is compared. While this
// handler is installed, messages of other categories are dropped, not printed.
void captureCaptionLog(QtMsgType, const QMessageLogContext& context, const QString& message) {
  if (context.category && QByteArray(context.category) == "nivora.captions") capturedCaptionLog << message;
}

// Anna speaks from the first word, Ben from word `benAt` on (-1: Ben does not speak); prefixes
// in the "name" mode.
QByteArray speakers(const QByteArray& text, int maxChars = 42, const QByteArray& more = {}, int benAt = -1) {
  // The fragment begins with its own comma because it is spliced in behind Anna's entry in the
  // "ranges" array; with benAt at -1 it is empty and Anna's range is the only one.
  const QByteArray ben = benAt >= 0 ? R"(, {"speaker": "ben", "at_word": )" + QByteArray::number(benAt) + "}" : "";
  // `more` lands after the closing quote of the text, at the top level of the object, so it must
  // be empty or start with a comma, as in `, "pages": [...]`. The text goes in unescaped: a quote
  // or backslash in it would change the JSON.
  return R"({"file": {"speaker_mode": "name"},
             "settings": {"max_characters_per_line": )" +
         QByteArray::number(maxChars) + R"(, "max_lines_per_page": 2},
             "speakers": [{"uuid": "anna", "name": "Anna"}, {"uuid": "ben", "name": "Ben"}],
             "ranges": [{"speaker": "anna", "start": 0})" +
         ben + R"(], "text": ")" + text + "\"" + more + "}";
}

// The members are destroyed in reverse order, so the manager goes before the defaults and the
// state it was built from, and the temporary directory with the ini file goes last.
class CaptionReflowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
    capturedCaptionLog.clear();
  }

  // The manager is built before the fixture is installed because installFixture takes its caption
  // context. The words are prepared last, once the file is set. A test may call this repeatedly:
  // fixture and manager are replaced each time, while the AppState stays the same.
  void parse(const QByteArray& json) {
    QString error;
    auto parsed = captionfixture::parseFixture(json, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    fixture = *parsed;
    manager = std::make_unique<QBCaptionsManager>(state, *defaults);
    captionfixture::installFixture(state, fixture, manager->captionContext());
    manager->setFile(fixture.file);
    manager->prepareCaptionSourceWordsForLayout();
  }

  // Returns a copy of the list whose entries are shared pointers: a change to a page reaches the
  // state, a change to the list does not. A state without pages gives an empty list.
  std::vector<QBCaptionPagePtr> pages() const { return state.captionPages().value_or(std::vector<QBCaptionPagePtr>{}); }
  std::vector<QBWordPtr> words() const { return {fixture.words.begin(), fixture.words.end()}; }
  QStringList lines(const QBCaptionPagePtr& page) const { return page->assembledLines(); }

  QTemporaryDir dir;
  AppState state;
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<QBCaptionsManager> manager;
  CaptionFixture fixture;
};

// Answers fixed line words and notes what it was asked.
class RecordingOpenEngine : public OpenCaptionEngine {
 public:
  void appendCaptionPagesForWords(const std::vector<QBWordPtr>&, const QString&, std::vector<QBCaptionPagePtr>&) override {}
  // The break is fixed after the second word, whatever the arguments say, so a reflow that shows
  // it must have used this answer. Fewer than three words give no answer.
  std::optional<std::vector<std::vector<QBWordPtr>>> reflowedLineWordsForPageWords(
      const std::vector<QBWordPtr>& words, const std::set<int64_t>& manualStartIndexes,
      const QString& speakerName) override {
    // Noted before the early return, so the question is on record even when no lines are given
    // back.
    askedStarts = manualStartIndexes;
    askedPrefix = speakerName;
    if (words.size() < 3) return std::nullopt;
    return std::vector<std::vector<QBWordPtr>>{{words[0], words[1]}, {words.begin() + 2, words.end()}};
  }
  std::set<int64_t> askedStarts;
  QString askedPrefix;
};

}  // namespace

TEST_F(CaptionReflowTest, LiveSpeakerPrefixShowsOnTheFirstPageOfARange) {
  // Pages: 0 [0-1] Anna, 1 [2-3] Anna, 2 custom, 3 [4-5] Anna, 4 custom, 5 [6-7] Ben, 6 [8-9] Ben.
  parse(speakers("one two three four five six seven eight nine ten", 42, R"(,
      "pages": [{"lines": [[0, 1]], "start_frame": 0}, {"lines": [[2, 3]], "start_frame": 20},
                {"lines": [[4, 5]], "start_frame": 60}, {"lines": [[6, 7]], "start_frame": 100},
                {"lines": [[8, 9]], "start_frame": 140}],
      "custom_pages": [{"text": "[Music]", "start_frame": 40}, {"text": "[Door]", "start_frame": 80}])",
                 6));
  // The five word pages and two custom pages are merged by start frame (0, 20, 40, 60, 80, 100,
  // 140), which puts the custom ones at indexes 2 and 4. The cases below count pages in this
  // merged order.
  ASSERT_EQ(pages().size(), 7u);
  struct Case {
    const char* name;
    int64_t index;
    int word;  // -1: none
    const char* expected;
  };
  const Case cases[] = {
      {"the first page of the file", 0, 0, "Anna: "},
      {"a page after a page of the same range", 1, 2, ""},
      {"the walk passes a custom page without overridden words", 3, 4, ""},
      {"the first page after a page of another range", 5, 6, "Ben: "},
      {"a page after one of the same range", 6, 8, ""},
      {"no first word", 5, -1, ""},
      {"a page not in the list", -1, 8, "Ben: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The page index and the word are passed separately, so a case can ask about a valid page
    // without a first word, or about a word whose page is not in the list.
    const QBWordPtr word = c.word >= 0 ? fixture.words[c.word] : nullptr;
    EXPECT_EQ(manager->liveSpeakerPrefixForCaptionPageAtIndex(c.index, word), QString::fromUtf8(c.expected));
  }
  // A custom page answers for the words its override covers: here Ben's, so the page after it
  // is no longer the first of Ben's range.
  auto cover = std::make_shared<QBCaptionWordsOverride>();
  cover->overriddenWords() = {fixture.words[6]};
  pages()[4]->setWordsOverride(cover);
  EXPECT_EQ(manager->liveSpeakerPrefixForCaptionPageAtIndex(5, fixture.words[6]), QString());
}

TEST_F(CaptionReflowTest, HandSetLineStartsAreIndexesAfterTheFirstWord) {
  parse(speakers("one two three four"));
  const std::vector<QBWordPtr> all = words();
  // Index 0 starts a line anyway, so "w0" is left out, and "w9" matches none of the four words.
  // Only "w2" remains, as index 2.
  EXPECT_EQ(QBCaptionsManager::manualStartIndexesForWords(all, {"w0", "w2", "w9"}), (std::set<int64_t>{2}));
  EXPECT_TRUE(QBCaptionsManager::manualStartIndexesForWords({all[0]}, {"w0"}).empty());
  EXPECT_TRUE(QBCaptionsManager::manualStartIndexesForWords(all, {}).empty());
}

TEST_F(CaptionReflowTest, CollapsedLinesOfOnePage) {
  struct Case {
    const char* name;
    const char* text;
    int maxChars;
    std::set<int64_t> starts;
    // Width in characters that the speaker prefix takes from the first line; later lines keep the
    // full limit.
    int64_t prefix;
    int64_t pauseBeforeThird;  // milliseconds of silence before the third word, when not -1
    const char* expected;      // first-last word index of each line
  };
  // Sentences of 10 and 13 characters, 24 with the space between them, so a limit of 24 just holds
  // both. At a limit of 30 a prefix of 6 fills the line exactly and one of 7 makes 31.
  const char* kCome = "Come here. Sit down now.";
  // 42 characters in all. Words 0-4 take 19 and words 5-8 take 22, so a limit of 30 needs two
  // lines. Up to "bought" it is exactly 30, which lets a start at word 7 stand. At a limit of 20
  // the second part no longer fits and "bread." gets a third line, one more than
  // max_lines_per_page.
  const char* kShop = "We went to the shop and bought some bread.";
  const Case cases[] = {
      {"lines that fit one line together are joined", kCome, 24, {}, 0, -1, "0-4"},
      {"999 ms of silence between them does not keep them apart", kCome, 24, {}, 0, 999, "0-4"},
      {"1000 ms does", kCome, 24, {}, 0, 1000, "0-1 2-4"},
      {"the prefix counts against the first line", kCome, 24, {}, 1, -1, "0-1 2-4"},
      {"a prefix that leaves room", kCome, 30, {}, 6, -1, "0-4"},
      {"a prefix one character too long", kCome, 30, {}, 7, -1, "0-1 2-4"},
      {"a hand-set start is never joined to the line before", kCome, 24, {2}, 0, -1, "0-1 2-4"},
      {"a hand-set start inside a sentence is kept as it is", kCome, 24, {3}, 0, -1, "0-2 3-4"},
      {"two lines without hand-set starts break where the layout prefers", kShop, 30, {}, 0, -1, "0-4 5-8"},
      {"a hand-set start decides the break", kShop, 30, {7}, 0, -1, "0-6 7-8"},
      {"more lines than a page holds are all kept", kShop, 20, {}, 0, -1, "0-4 5-7 8-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parse(speakers(c.text, c.maxChars));
    // Set after parse, which makes new word objects for each case, so a pause cannot carry over
    // into the next one.
    if (c.pauseBeforeThird >= 0) fixture.words[2]->setLayoutGapBeforeMs(c.pauseBeforeThird);
    const auto result = manager->collapsedLineCandidatesForWords(words(), c.starts, c.prefix);
    ASSERT_TRUE(result);
    QStringList got;
    for (const auto& line : *result) got << QStringLiteral("%1-%2").arg(line.startIndex).arg(line.endIndex);
    EXPECT_EQ(got.join(QLatin1Char(' ')), QString::fromUtf8(c.expected));
    // The one-page scope and the hand-set starts may be in force only during the call; left on the
    // manager, they would shape the next layout too.
    EXPECT_FALSE(manager->lineLayoutIsScopedToSinglePage());
    EXPECT_TRUE(manager->lineLayoutManualStartIndexes().empty());
  }
}

TEST_F(CaptionReflowTest, ReflowKeepsThePageAndRedividesItsLines) {
  // Page 0 holds Anna's first five words a word a line, with hand-set timing and a hand-set
  // start at "four".
  parse(speakers("One two three. Four five six. Seven", 42, R"(,
      "pages": [{"lines": [[0, 0], [1, 1], [2, 2], [3, 3], [4, 4]], "start_frame": 3, "end_frame": 70,
                 "manual": 3, "uuid": "kept"}, {"lines": [[5, 5]], "start_frame": 80, "end_frame": 90}])",
                 6));
  const QBCaptionPagePtr page = pages()[0];
  // "w3" is "Four". With the prefix all five words need 30 of the 42 characters, so without this
  // start nothing in the width would call for a second line.
  page->manualLineStartUUIDs() = {QStringLiteral("w3")};
  manager->reflowLinesForCaptionPage(page);
  EXPECT_EQ(lines(page), (QStringList{"Anna: One two three.", "Four five"}));
  EXPECT_EQ(page->uuid(), QStringLiteral("kept"));
  EXPECT_EQ(page->startFrame(), 3);
  EXPECT_EQ(page->endFrame(), 70);
  EXPECT_EQ(page->manualTimingAdjustments(), 3u);
  EXPECT_EQ(page->manualLineStartUUIDs(), QStringList{QStringLiteral("w3")});
  // The reflow divides the words anew, and each word must still point back to the same page
  // object.
  for (const auto& word : page->words()) EXPECT_EQ(word->captionPage(), page);
  // The second page continues Anna's range: no prefix.
  manager->reflowLinesForCaptionPage(pages()[1]);
  EXPECT_EQ(lines(pages()[1]), QStringList{QStringLiteral("six.")});
}

TEST_F(CaptionReflowTest, LyricsPagesKeepTheirLines) {
  parse(R"({"speakers": [{"uuid": "lyrics", "name": "Lyrics"}], "ranges": [{"speaker": "lyrics", "start": 0}],
            "text": "la la la la",
            "pages": [{"lines": [[0, 1], [2, 3]], "start_frame": 0, "end_frame": 40}]})");
  const QBCaptionPagePtr page = pages()[0];
  const QList<QBCaptionLinePtr> before = page->captionLines();
  manager->reflowLinesForCaptionPage(page);
  // Compares the line pointers, not their text: lines rebuilt with equal words would fail here.
  EXPECT_EQ(page->captionLines(), before);
}

TEST_F(CaptionReflowTest, OpenCaptionPagesAreReflowedByTheOpenLayout) {
  parse(speakers("one two three four five six", 42, R"(,
      "pages": [{"lines": [[0, 3]], "start_frame": 0, "end_frame": 60}, {"lines": [[4, 5]], "start_frame": 70}])"));
  // The caption type is switched after parsing, so the pages come from the fixture as usual and
  // only the reflow sees an open-caption file.
  fixture.file->setCaptionType(QStringLiteral("open"));
  const QBCaptionPagePtr page = pages()[0];
  page->manualLineStartUUIDs() = {QStringLiteral("w2")};

  // No open layout yet: the page keeps its lines and the log says so.
  qInstallMessageHandler(captureCaptionLog);
  manager->reflowLinesForCaptionPage(page);
  // A null handler brings back Qt's default one, so later messages are printed again.
  qInstallMessageHandler(nullptr);
  EXPECT_EQ(page->captionLines().size(), 1);
  ASSERT_EQ(capturedCaptionLog.size(), 1);
  EXPECT_EQ(capturedCaptionLog.front(),
            QStringLiteral("caption reflow: no open layout for 'one' — existing lines kept (expected unreachable)"));

  RecordingOpenEngine engine;
  manager->setOpenLayoutEngine(&engine);
  manager->reflowLinesForCaptionPage(page);
  // The page stores word uuids, the engine is asked with indexes into the page's words: "w2"
  // arrives as 2.
  EXPECT_EQ(engine.askedStarts, (std::set<int64_t>{2}));
  EXPECT_EQ(engine.askedPrefix, QStringLiteral("Anna: "));
  EXPECT_EQ(lines(page), (QStringList{"Anna: one two", "three four"}));
  // The engine is a local of this test while the manager lives on in the fixture, so the pointer
  // is taken back before the engine goes out of scope.
  manager->setOpenLayoutEngine(nullptr);
}

TEST_F(CaptionReflowTest, SurgeryOfAFileWithoutAFrameRateCompletesAndKeepsTimes) {
  // Every conversion fails, so every page frame is the failure value; hold, gap, minimum duration
  // and cuts added to it must neither overflow nor be written to a page.
  parse(R"({"file": {"frame_rate": "none", "speaker_mode": "name"},
            "settings": {"max_characters_per_line": 12, "target_hold_seconds_after_speech_end": 0.5},
            "speakers": [{"uuid": "anna", "name": "Anna"}, {"uuid": "ben", "name": "Ben"}],
            "ranges": [{"speaker": "anna", "start": 0}, {"speaker": "ben", "at_word": 3}],
            "text": "one two three four five six seven eight",
            "shot_changes": [10, 40]})");
  manager->createAllCaptionPages();
  ASSERT_FALSE(pages().empty());
  // A page that straddles the two speakers, and a word that lost its page.
  const QBCaptionPagePtr first = pages().front();
  const QBWordPtr moved = fixture.words[3];
  const QBCaptionPagePtr home = moved->captionPage();
  // A word and its page refer to each other, so a move has to change both sides: the line's word
  // list here, the word's own page pointer below. Lines left without words are dropped from the
  // old page.
  home->captionLines().last()->words().removeAll(moved);
  home->captionLines().removeIf([](const QBCaptionLinePtr& line) { return line->words().isEmpty(); });
  first->captionLines().last()->words().append(moved);
  moved->setCaptionPage(first);
  const QBWordPtr freed = fixture.words.last();
  freed->captionPage()->captionLines().last()->words().removeAll(freed);
  freed->setCaptionPage(nullptr);

  std::vector<QBCaptionPagePtr> touched = pages();
  QHash<QString, QBWordPtr> starts, ends;
  // The seams are resolved first, so that the timing below is derived for pages that already hold
  // one speaker each. The loop asks for the page list again because a cut may have added to it.
  manager->resolveSpeakerSeamsForPages(touched, starts, ends);
  for (const auto& page : pages()) manager->rederiveTimingForCaptionPage(page, true, true, touched);
  std::vector<QBCaptionPagePtr> trimmed;
  manager->createCaptionPagesForGapBornWords({freed}, trimmed);

  for (const auto& page : pages()) {
    EXPECT_EQ(page->startFrame(), captionframes::kMaxFrame);
    EXPECT_EQ(page->endFrame(), captionframes::kMaxFrame);
    std::set<QBSpeakerRange*> ranges;
    // Ranges are told apart by object identity, so several words of one range count once. A page
    // without words gives an empty set and passes as well.
    for (const auto& word : page->words()) ranges.insert(manager->speakerRangeAtTime(word->start()).get());
    EXPECT_LE(ranges.size(), 1);
  }
  EXPECT_NE(freed->captionPage(), nullptr);
  EXPECT_TRUE(trimmed.empty());
}

TEST_F(CaptionReflowTest, TheManagersSurgeryWorksOnTheOpenFilesPages) {
  // Anna says one to four, Ben five and six; three and four have no page.
  parse(R"({"speakers": [{"uuid": "anna", "name": "Anna"}, {"uuid": "ben", "name": "Ben"}],
            "ranges": [{"speaker": "anna", "start": 0}, {"speaker": "ben", "at_word": 4}],
            "words": [{"name": "one", "start": 0, "end": 800}, {"name": "two", "start": 1000, "end": 1800},
                      {"name": "three", "start": 2000, "end": 2800}, {"name": "four", "start": 3000, "end": 3800},
                      {"name": "five", "start": 4000, "end": 4800}, {"name": "six", "start": 5000, "end": 5800}],
            "pages": [{"lines": [[0, 1]], "start_frame": 0, "end_frame": 45},
                      {"lines": [[4, 5]], "start_frame": 100, "end_frame": 145}]})");
  const QBWordPtr three = fixture.words[2];
  const QBWordPtr four = fixture.words[3];
  std::vector<QBCaptionPagePtr> trimmed;
  // Both words are Anna's and follow each other, so they share one new page, which takes its place
  // in time order between the two existing ones.
  const auto made = manager->createCaptionPagesForGapBornWords({three, four}, trimmed);
  ASSERT_EQ(made.size(), 1u);
  ASSERT_EQ(pages().size(), 3u);
  EXPECT_EQ(pages()[1], made.front());
  EXPECT_EQ(made.front()->words(), (QList<QBWordPtr>{three, four}));
  EXPECT_EQ(three->captionPage(), made.front());
  // The page before ends at frame 45, and the new one has to leave at least two frames after it.
  EXPECT_GE(made.front()->startFrame(), 45 + 2);

  // Anna's two pages merge; Anna's and Ben's do not.
  EXPECT_TRUE(manager->mergePageWithNext(pages()[0]));
  EXPECT_EQ(pages()[1]->words().size(), 4);
  EXPECT_FALSE(manager->mergePageWithNext(pages()[1]));
}
