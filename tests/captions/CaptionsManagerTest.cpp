// The captions manager's state, its range lookup, the preparation of source words and the
// assembly of caption lines, driven through the shared state with transcript fixtures.
#include <gtest/gtest.h>

#include <QFont>
#include <QTemporaryDir>
#include <limits>

#include "CaptionFixture.h"
#include "state/AppState.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionWordsOverride.h"
#include "platform/system/UserDefaults.h"

using captionfixture::buildPage;
using captionfixture::CaptionFixture;

namespace {

// Checks the captions manager piece by piece: its reset, speaker range lookup, source word
// preparation, caption text and line assembly. The manager reads the file, words and ranges from
// the shared state, so tests change those and then call the preparation again before reading the
// flags, gaps and word list it produces. SetUp leaves the state without a file, which lets some
// tests look at the manager's answers before load() installs a fixture. Line tests build pages by
// hand and compare the plain text with the attributed one.
class CaptionsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
    manager = std::make_unique<QBCaptionsManager>(state, *defaults);
  }

  // Installs the fixture in the state but neither sets the manager's file nor prepares the words.
  // A failed assertion returns from this helper alone, not from the calling test.
  void load(const QString& name) {
    QString error;
    std::optional<CaptionFixture> loaded = captionfixture::loadFixture(name, &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    fixture = *loaded;
    captionfixture::installFixture(state, fixture);
  }

  // Hands out the shared word object, so a change made through it reaches the same word in the
  // transcript.
  QBWordPtr w(int index) const { return fixture.words.at(index); }
  QList<QBWordPtr> ws(std::initializer_list<int> indexes) const {
    QList<QBWordPtr> words;
    for (int i : indexes) words.append(w(i));
    return words;
  }
  QString plain(const QBCaptionPagePtr& page) const { return page->assembledLines().join(QLatin1Char('\n')); }

  QTemporaryDir dir;
  AppState state;
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<QBCaptionsManager> manager;
  CaptionFixture fixture;
};

// A file that cannot be opened gives an empty string, which makes the comparison with a filled
// dump fail.
QString readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

}  // namespace

TEST_F(CaptionsManagerTest, StartsAndResetsWithNothingShown) {
  EXPECT_EQ(manager->currentCaptionPageIndex(), -1);
  EXPECT_FALSE(manager->captionLayoutTrace());
  EXPECT_FALSE(manager->captionLayoutSweep());
  defaults->setBool(QStringLiteral("QBCaptionLayoutTrace"), true);
  QBCaptionsManager traced(state, *defaults);
  EXPECT_TRUE(traced.captionLayoutTrace());
  // Asked a second time on purpose: the answer must stay the same once it has been read.
  EXPECT_TRUE(traced.captionLayoutTrace());
  EXPECT_FALSE(traced.captionLayoutSweep());

  load(QStringLiteral("interview"));
  manager->setFile(fixture.file);
  manager->prepareCaptionSourceWordsForLayout();
  manager->captionPagesNew() = std::vector<QBCaptionPagePtr>{};
  // These four values differ from the ones expected after the reset, so a field that reset()
  // forgot would show up.
  manager->setCurrentCaptionPageIndex(4);
  manager->setCurrentCaptionPageStartFrame(10);
  manager->setCurrentCaptionPageEndFrame(20);
  manager->setNextCaptionPageStartFrame(30);
  // Makes sure there is something to clear; otherwise the empty results after the reset would
  // prove nothing.
  ASSERT_FALSE(manager->sourceWords().empty());
  ASSERT_TRUE(manager->startWordClassifications());

  manager->reset();
  EXPECT_EQ(manager->file(), nullptr);
  EXPECT_EQ(manager->currentCaptionPageIndex(), -1);
  EXPECT_EQ(manager->currentCaptionPageStartFrame(), -1);
  EXPECT_EQ(manager->currentCaptionPageEndFrame(), -1);
  // With no next page its start is the largest possible number, which no frame can exceed.
  EXPECT_EQ(manager->nextCaptionPageStartFrame(), std::numeric_limits<int64_t>::max());
  EXPECT_TRUE(manager->sourceWords().empty());
  EXPECT_TRUE(manager->startWords().isEmpty());
  EXPECT_FALSE(manager->startWordClassifications());
  // The list itself must be gone, not just emptied: the test had put an empty list in place above.
  EXPECT_FALSE(manager->captionPagesNew());
  EXPECT_FALSE(manager->captionLinesNew());
}

TEST_F(CaptionsManagerTest, SpeakerRangeAtTimeUsesRangeStartsAsBoundaries) {
  // Asked before load(), so the state has no ranges yet.
  EXPECT_EQ(manager->speakerRangeAtTime(0), nullptr);  // no ranges at all
  load(QStringLiteral("interview"));
  const auto& ranges = fixture.ranges;  // starts 0, 7100, 10499
  struct Case {
    qint64 time;
    int range;  // -1: none
  };
  // A range starts on its own start time and runs until the next one starts: 7099 is still in
  // range 0 and 7100 is in range 1. A time before the first start has no range, and the last range
  // is open-ended.
  const Case cases[] = {{-1, -1}, {0, 0}, {7099, 0}, {7100, 1}, {7101, 1}, {10498, 1}, {10499, 2},
                        {std::numeric_limits<qint64>::max(), 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(manager->speakerRangeAtTime(c.time), c.range < 0 ? nullptr : ranges.at(c.range)) << c.time;
  }
  // An empty list must behave like no list.
  state.setSpeakerRanges(std::vector<QBSpeakerRangePtr>{});
  EXPECT_EQ(manager->speakerRangeAtTime(500), nullptr);
}

TEST_F(CaptionsManagerTest, StartWordClassification) {
  load(QStringLiteral("interview"));
  manager->prepareCaptionSourceWordsForLayout();
  struct Case {
    const char16_t* text;
    uint32_t bits;
  };
  // The bits add up: 1 marks a start word, 2 a strong one and 4 a unit opener, so "and" gives 7,
  // "the" 3 and "which" 1. Case and trailing punctuation do not matter, both apostrophes are
  // treated alike, and text that trims to nothing gives 0.
  const Case english[] = {{u"The", 3}, {u"the,", 3}, {u"and", 7}, {u"AND", 7}, {u"which", 1},
                          {u"I’m", 7}, {u"I'm", 7},  {u"cat", 0}, {u"...", 0}, {u"", 0}};
  for (const Case& c : english) {
    EXPECT_EQ(manager->startWordClassificationForText(QString::fromUtf16(c.text)), c.bits)
        << QString::fromUtf16(c.text).toStdString();
  }

  fixture.file->setLanguage(QStringLiteral("nl"));
  // The word lists follow the language during the preparation, so it has to run again after the
  // language changes.
  manager->prepareCaptionSourceWordsForLayout();
  // The trimming takes the apostrophe off "'s", so the entries that begin with one never match.
  const Case dutch[] = {{u"'s", 0}, {u"\u2019s", 0}, {u"zo'n", 3}, {u"Zo\u2019n", 3}, {u"en,", 7}, {u"die", 1}};
  for (const Case& c : dutch) {
    EXPECT_EQ(manager->startWordClassificationForText(QString::fromUtf16(c.text)), c.bits)
        << QString::fromUtf16(c.text).toStdString();
  }

  // A language without lists: no classifications, no flags.
  fixture.file->setLanguage(QStringLiteral("ja"));
  manager->prepareCaptionSourceWordsForLayout();
  EXPECT_FALSE(manager->startWordClassifications());
  for (const QBWordPtr& word : manager->sourceWords()) EXPECT_FALSE(word->isStartWord());
  // In English the same 600 ms are dropped because "the" is a strong start word; without lists
  // that flag is missing and the gap survives.
  EXPECT_EQ(w(4)->layoutGapBeforeMs(), 600);  // a pause after "the" stays as measured
}

TEST_F(CaptionsManagerTest, StartWordFlagsAreClearedBeforeClassifying) {
  load(QStringLiteral("interview"));
  manager->prepareCaptionSourceWordsForLayout();
  ASSERT_TRUE(w(10)->isStartWord());  // "and"
  ASSERT_TRUE(w(10)->isUnitOpenerStartWord());
  // "sand" ends in "and" but must not match, since whole words are compared. The flags stay on the
  // word object between runs, so the preparation has to clear the old ones.
  w(10)->setName(QStringLiteral("sand"));
  manager->prepareCaptionSourceWordsForLayout();
  EXPECT_FALSE(w(10)->isStartWord());
  EXPECT_FALSE(w(10)->isStrongStartWord());
  EXPECT_FALSE(w(10)->isUnitOpenerStartWord());
}

// The layout fields of every word of the fixture, as a reviewable dump.
TEST_F(CaptionsManagerTest, PreparedLayoutOfTheInterviewFixture) {
  load(QStringLiteral("interview"));
  manager->prepareCaptionSourceWordsForLayout();
  EXPECT_TRUE(manager->sourceWordsAreTranscriptWords());
  // Comparing addresses shows that no copy is made when all transcript words are used, as in
  // verbatim mode without overrides.
  EXPECT_EQ(&manager->sourceWords(), &*state.words());  // the transcript's own list
  EXPECT_EQ(captionfixture::dumpWordLayout(manager->sourceWords()).toStdString(),
            readText(captionfixture::fixtureFile(QStringLiteral("interview.verbatim.layout.txt"))).toStdString());

  fixture.file->setWordsMode(QStringLiteral("clean"));
  manager->prepareCaptionSourceWordsForLayout();
  // Clean mode leaves words out, so the manager needs a list of its own.
  EXPECT_FALSE(manager->sourceWordsAreTranscriptWords());
  EXPECT_EQ(captionfixture::dumpWordLayout(manager->sourceWords()).toStdString(),
            readText(captionfixture::fixtureFile(QStringLiteral("interview.clean.layout.txt"))).toStdString());
}

TEST_F(CaptionsManagerTest, SilenceBeforeWords) {
  load(QStringLiteral("interview"));
  manager->prepareCaptionSourceWordsForLayout();
  EXPECT_EQ(w(0)->layoutGapBeforeMs(), 0);    // the first source word
  EXPECT_EQ(w(4)->layoutGapBeforeMs(), 0);    // 600 ms after "the": no place to break
  EXPECT_EQ(w(6)->layoutGapBeforeMs(), 1200);  // after a sentence end
  EXPECT_EQ(w(7)->layoutGapBeforeMs(), 0);    // 100 ms after "The"
  EXPECT_EQ(w(12)->layoutGapBeforeMs(), 100);  // after "which", a start word but not a strong one

  // "the" with a full stop, or a pause of 1200 ms, keeps its gap.
  w(3)->setName(QStringLiteral("the."));
  manager->prepareCaptionSourceWordsForLayout();
  // The full stop ends a sentence, which makes the place after "the." a good one to break, so the
  // pause counts again.
  EXPECT_EQ(w(4)->layoutGapBeforeMs(), 600);
  w(3)->setName(QStringLiteral("the"));
  // The end of "the" stays put, so starting the next word 600 ms later doubles the pause from 600
  // to 1200 ms, long enough to be kept even after a strong start word.
  w(4)->setStart(w(4)->start() + 600);
  manager->prepareCaptionSourceWordsForLayout();
  EXPECT_EQ(w(4)->layoutGapBeforeMs(), 1200);

  // In clean mode the left-out "Um," (300 ms) counts as speech before "So".
  fixture.file->setWordsMode(QStringLiteral("clean"));
  manager->prepareCaptionSourceWordsForLayout();
  // One word fewer: "Um," is left out.
  EXPECT_EQ(manager->sourceWords().size(), fixture.words.size() - 1);
  EXPECT_EQ(w(2)->nameCaption(), QStringLiteral("So"));
  // Of the 800 ms, 300 + 300 are speech, which leaves a silence of 200 ms.
  EXPECT_EQ(w(2)->layoutGapBeforeMs(), 800 - (300 + 300));

  // The first source word's gap is 0 however long the silence before it, skipped words included.
  w(0)->setVerbatimOnly(true);
  // With words 0 and 1 both left out, word 2 becomes the first source word. It starts 3700 ms
  // after the skipped word ends, yet its gap must be 0.
  w(1)->setStart(5000);
  w(1)->setEnd(5300);
  w(2)->setStart(9000);
  w(2)->setEnd(9100);
  manager->prepareCaptionSourceWordsForLayout();
  ASSERT_EQ(manager->sourceWords().front(), w(2));
  EXPECT_EQ(w(2)->layoutGapBeforeMs(), 0);
}

// Times from the database may be anything: the silence arithmetic saturates instead of overflowing.
TEST_F(CaptionsManagerTest, ExtremeWordTimesGiveNoSilence) {
  load(QStringLiteral("interview"));
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  w(0)->setEnd(kMax);
  // This skipped word runs from the smallest to the largest number, so its duration alone does not
  // fit into 64 bits.
  w(1)->setVerbatimOnly(true);
  w(1)->setStart(kMin);
  w(1)->setEnd(kMax);
  fixture.file->setWordsMode(QStringLiteral("clean"));
  manager->prepareCaptionSourceWordsForLayout();
  EXPECT_EQ(w(2)->layoutGapBeforeMs(), 0);
  w(0)->setEnd(kMin);
  // Now the distance between the two kept words is too large for 64 bits. The exact result is left
  // open; it just must not wrap to a negative gap.
  w(2)->setStart(kMax);
  manager->prepareCaptionSourceWordsForLayout();
  EXPECT_GE(w(2)->layoutGapBeforeMs(), 0);
}

TEST_F(CaptionsManagerTest, OverriddenWordsAreNoSourceWords) {
  load(QStringLiteral("interview"));
  manager->prepareCaptionSourceWordsForLayout();
  w(5)->setLayoutGapBeforeMs(-7);  // a marker that the preparation must leave alone
  auto override = std::make_shared<QBCaptionWordsOverride>();
  override->overriddenWords() = ws({4, 5});
  // The test builds the override by hand, so it sets the flag on the words as well as listing them
  // in the state.
  for (const QBWordPtr& word : override->overriddenWords()) word->setIsOverridden(true);
  state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{override});
  manager->prepareCaptionSourceWordsForLayout();
  EXPECT_FALSE(manager->sourceWordsAreTranscriptWords());
  EXPECT_EQ(manager->sourceWords().size(), fixture.words.size() - 2);
  for (const QBWordPtr& word : manager->sourceWords()) EXPECT_FALSE(word->isOverridden());
  // Still -7: the preparation writes layout fields on source words and passes over overridden
  // ones.
  EXPECT_EQ(w(5)->layoutGapBeforeMs(), -7);
  // The overridden words count as speech before "The".
  EXPECT_EQ(w(6)->layoutGapBeforeMs(), 4000 - (1500 + 300 + 300));
}

TEST_F(CaptionsManagerTest, VerbatimSourceWordsFollowTranscriptEdits) {
  load(QStringLiteral("interview"));
  manager->prepareCaptionSourceWordsForLayout();
  auto added = std::make_shared<QBWord>();
  added->setName(QStringLiteral("again"));
  // The word is inserted after the preparation, and no second one follows: it shows up because the
  // verbatim source words are the transcript's own list.
  state.insertWord(qsizetype(state.words()->size()), added);
  EXPECT_EQ(manager->sourceWords().back(), added);
}

TEST_F(CaptionsManagerTest, LimitsAndCaptionType) {
  // Without a file the limit is 0 and the captions do not count as open.
  EXPECT_EQ(manager->maxCharsPerLine(), 0);
  EXPECT_FALSE(manager->isCaptionTypeOpen());
  load(QStringLiteral("interview"));
  EXPECT_EQ(manager->maxCharsPerLine(), 42);
  EXPECT_EQ(manager->maxLinesPerPage(), 2);
  fixture.file->setCaptionType(QStringLiteral("open"));
  EXPECT_TRUE(manager->isCaptionTypeOpen());
}

TEST_F(CaptionsManagerTest, CaptionTextAndLyricsOfTheOpenFile) {
  load(QStringLiteral("interview"));
  manager->updateNameCaptionForWords(*state.words());
  EXPECT_EQ(w(18)->nameCaption(), QStringLiteral("la"));       // a Lyrics word loses its full stop
  EXPECT_EQ(w(19)->nameCaption(), QStringLiteral("sing."));    // not inside its word group
  EXPECT_EQ(w(20)->nameCaption(), QStringLiteral("along"));
  EXPECT_EQ(w(16)->nameCaption(), QStringLiteral("no."));      // Ben's words keep theirs
  EXPECT_EQ(manager->defaultLyricsSpeakerName(), QStringLiteral("Lyrics"));
  fixture.file->setLanguage(QStringLiteral("sv"));
  EXPECT_EQ(manager->defaultLyricsSpeakerName(), QStringLiteral("Sångtext"));
  fixture.file->setLanguage(QStringLiteral("xx"));
  // A language without its own name for the lyrics speaker falls back to the English one.
  EXPECT_EQ(manager->defaultLyricsSpeakerName(), QStringLiteral("Lyrics"));
  EXPECT_EQ(manager->lyricsNoteString(), QStringLiteral("\u266A"));
  fixture.file->setCaptionsLyricsFormat(QStringLiteral("doubleItalic"));
  EXPECT_EQ(manager->lyricsNoteString(), QStringLiteral("\u266B"));
  EXPECT_TRUE(manager->lyricsTextIsItalic());
  // Without a current file the single note and upright text apply, whatever format was set before.
  state.setCurrentFile(nullptr);
  EXPECT_EQ(manager->lyricsNoteString(), QStringLiteral("\u266A"));
  EXPECT_FALSE(manager->lyricsTextIsItalic());
}

// Caption editing's caption-text operations are the engine's.
TEST_F(CaptionsManagerTest, CaptionEditingForwardsCaptionText) {
  load(QStringLiteral("interview"));
  CaptionEditingController editing(state, *manager);
  editing.updateNameCaptionForWords(WordList{w(18), w(16)});
  EXPECT_EQ(w(18)->nameCaption(), QStringLiteral("la"));
  // Given after a Lyrics word, Ben's word meets the forward-only range pointer past its own range.
  EXPECT_EQ(w(16)->nameCaption(), QStringLiteral("no"));
  // In transcript order the range pointer reaches Ben's range before the Lyrics one, so "no."
  // keeps its full stop. Callers must pass words in time order.
  editing.updateNameCaptionForWords(WordList{w(16), w(18)});
  EXPECT_EQ(w(16)->nameCaption(), QStringLiteral("no."));
  fixture.file->setLanguage(QStringLiteral("de"));
  EXPECT_EQ(editing.defaultLyricsSpeakerName(), QStringLiteral("Liedtext"));
  EXPECT_FALSE(editing.wordsContainOverriddenWord(WordList{w(1), w(2)}));
  w(2)->setIsOverridden(true);
  EXPECT_TRUE(editing.wordsContainOverriddenWord(WordList{w(1), w(2)}));
}

TEST_F(CaptionsManagerTest, LineAssembly) {
  load(QStringLiteral("interview"));
  manager->prepareCaptionSourceWordsForLayout();
  const QBCaptionContextPtr context = manager->captionContext();

  // Custom lines: the prefix goes straight before the text.
  auto custom = std::make_shared<QBCaptionLine>(context);
  custom->setCustomText(QBStyledText(QStringLiteral("Hello")));
  custom->setSpeakerName(QStringLiteral("Anna: "));
  EXPECT_EQ(custom->assembledWords(), QStringLiteral("Anna: Hello"));
  // An empty name leaves no separator behind, as the prefix brings its own spacing.
  custom->setSpeakerName(QStringLiteral(""));
  EXPECT_EQ(custom->assembledWords(), QStringLiteral("Hello"));

  struct Case {
    const char* name;
    // Word indexes into the fixture, one inner list per caption line.
    QList<QList<int>> lines;
    QString prefix;
    QString format;
    QString expected;
  };
  // The notes belong to the whole run of lyrics lines on the page: in the three-line case the
  // first line opens with a note, the last one closes with it, the middle line has none, and just
  // the first word gets the capital.
  const QList<Case> cases = {
      {"hyphen", {{0, 2}}, QStringLiteral("- "), QString(), QStringLiteral("- Well. so")},
      {"hyphen without space", {{0, 2}}, QStringLiteral("-"), QString(), QStringLiteral("-Well. so")},
      {"name", {{13, 14}}, QStringLiteral("BEN: "), QString(), QStringLiteral("BEN: Mr. Smith")},
      {"lyrics single", {{17, 18}}, QString(), QStringLiteral("single"), QStringLiteral("\u266A La la \u266A")},
      {"lyrics double", {{17, 18}}, QString(), QStringLiteral("doubleItalic"), QStringLiteral("\u266B La la \u266B")},
      {"three lyrics lines", {{17}, {18}, {19, 20}}, QString(), QStringLiteral("single"),
       QStringLiteral("\u266A La\nla\nsing. along \u266A")},
  };
  for (const Case& c : cases) {
    fixture.file->setCaptionsLyricsFormat(c.format);
    QList<QList<QBWordPtr>> lines;
    for (const QList<int>& indexes : c.lines) {
      QList<QBWordPtr> words;
      for (int i : indexes) words.append(w(i));
      lines.append(words);
    }
    const QBCaptionPagePtr page = buildPage(context, lines, c.prefix);
    EXPECT_EQ(plain(page), c.expected) << c.name;
    QStringList attributed;
    for (const QBCaptionLinePtr& line : page->captionLines()) {
      // The attributed text is assembled by a separate call, so it is checked against the same
      // expected string as the plain one.
      attributed << manager->attributedAssembledWordsWithAttributes(*line, {}).text;
    }
    EXPECT_EQ(attributed.join(QLatin1Char('\n')), c.expected) << c.name << " (attributed)";
  }

  // A trailing comma of a lyrics line goes; a first word of punctuation alone takes the capital.
  fixture.file->setCaptionsLyricsFormat(QStringLiteral("single"));
  w(18)->setNameCaption(QStringLiteral("la,"));
  EXPECT_EQ(plain(buildPage(context, {ws({17, 18})})), QStringLiteral("\u266A La la \u266A"));
  w(17)->setNameCaption(QStringLiteral("..."));
  EXPECT_EQ(plain(buildPage(context, {ws({17, 18})})), QStringLiteral("\u266A ... la \u266A"));

  // Open captions have no lyrics lines.
  fixture.file->setCaptionType(QStringLiteral("open"));
  // The same words now keep their comma and get neither notes nor a capital.
  EXPECT_EQ(plain(buildPage(context, {ws({17, 18})})), QStringLiteral("... la,"));
  // A word line without words gives "" and hides its prefix.
  EXPECT_EQ(plain(buildPage(context, {{}}, QStringLiteral("Anna: "))), QString());
}

TEST_F(CaptionsManagerTest, DutchLyricsCapitalSkipsTheClitic) {
  load(QStringLiteral("dutch"));
  manager->prepareCaptionSourceWordsForLayout();
  // "'t" keeps its lower case and the capital lands on "ijsland" as a Dutch digraph.
  EXPECT_EQ(plain(buildPage(manager->captionContext(), {ws({5, 6, 7})})),
            QStringLiteral("\u266B 't IJsland zingt \u266B"));
  EXPECT_EQ(captionfixture::dumpWordLayout(manager->sourceWords()).toStdString(),
            readText(captionfixture::fixtureFile(QStringLiteral("dutch.layout.txt"))).toStdString());
}

TEST_F(CaptionsManagerTest, AttributedWordIndexesAndStyles) {
  load(QStringLiteral("interview"));
  manager->prepareCaptionSourceWordsForLayout();
  const QBCaptionContextPtr context = manager->captionContext();
  QFont base(QStringLiteral("Sans"), 20);
  // Makes "so" the one bold word, to tell a style taken from a word apart from the base font.
  w(2)->setBold(true);
  const QBCaptionPagePtr page = buildPage(context, {ws({0, 2, 3})}, QStringLiteral("Anna: "));
  QVariantMap attributes{{QBFontAttributeName, base}, {QStringLiteral("colour"), QStringLiteral("white")}};
  QBAttributedText text = manager->attributedAssembledWordsWithAttributes(*page->captionLines().first(), attributes);
  // The offsets below follow from this text: the prefix fills 0 to 5, "Well." 6 to 10, a space 11,
  // "so" 12 and 13, a space 14, and "the" starts at 15.
  ASSERT_EQ(text.text, QStringLiteral("Anna: Well. so the"));
  EXPECT_EQ(text.attributesAt(0).value(QBCaptionLineWordIndex).toLongLong(), -1);  // the prefix
  EXPECT_EQ(text.attributesAt(6).value(QBCaptionLineWordIndex).toLongLong(), 0);   // "Well."
  EXPECT_FALSE(text.attributesAt(11).contains(QBCaptionLineWordIndex));            // a space
  EXPECT_EQ(text.attributesAt(12).value(QBCaptionLineWordIndex).toLongLong(), 1);  // "so"
  EXPECT_TRUE(text.attributesAt(12).value(QBFontAttributeName).value<QFont>().bold());
  EXPECT_FALSE(text.attributesAt(6).value(QBFontAttributeName).value<QFont>().bold());
  EXPECT_EQ(text.attributesAt(15).value(QStringLiteral("colour")).toString(), QStringLiteral("white"));
  // One run of two characters at 12: the bold covers "so" without the spaces beside it.
  EXPECT_EQ(text.toStyledText().runs, (QList<QBStyledTextRun>{{12, 2, true, false}}));

  // The transforms choose each word's text and add attributes that replace the base ones.
  attributes.insert(QBCaptionLineWordTextTransform,
                    QVariant::fromValue(QBCaptionWordTextTransform([](const QBWordPtr& word) {
                      return word->nameCaption().toUpper();
                    })));
  attributes.insert(QBCaptionLineWordAttributesTransform,
                    QVariant::fromValue(QBCaptionWordAttributesTransform(
                        [&](const QBWordPtr& word) -> std::optional<QVariantMap> {
                          // Returning nothing leaves the word with its base attributes, so "so"
                          // stays white while "the" turns yellow.
                          if (word != w(3)) return std::nullopt;
                          return QVariantMap{{QStringLiteral("colour"), QStringLiteral("yellow")}};
                        })));
  text = manager->attributedAssembledWordsWithAttributes(*page->captionLines().first(), attributes);
  EXPECT_EQ(text.text, QStringLiteral("Anna: WELL. SO THE"));
  EXPECT_EQ(text.attributesAt(15).value(QStringLiteral("colour")).toString(), QStringLiteral("yellow"));
  EXPECT_EQ(text.attributesAt(12).value(QStringLiteral("colour")).toString(), QStringLiteral("white"));
  // The two transforms are instructions for the assembly and must not travel on in the finished
  // runs.
  for (const QBAttributedRun& run : text.runs) {
    EXPECT_FALSE(run.attributes.contains(QBCaptionLineWordTextTransform));
    EXPECT_FALSE(run.attributes.contains(QBCaptionLineWordAttributesTransform));
  }
}

TEST_F(CaptionsManagerTest, AttributedLyricsAreItalicButNotTheirNotes) {
  load(QStringLiteral("interview"));
  fixture.file->setCaptionsLyricsFormat(QStringLiteral("singleItalic"));
  manager->prepareCaptionSourceWordsForLayout();
  const QBCaptionPagePtr page = buildPage(manager->captionContext(), {ws({17, 18})});
  const QBAttributedText text = manager->attributedAssembledWordsWithAttributes(
      *page->captionLines().first(), {{QBFontAttributeName, QFont(QStringLiteral("Sans"), 20)}});
  ASSERT_EQ(text.text, QStringLiteral("\u266A La la \u266A"));
  // The opening note is at 0, "La" at 2 and 3, the space between the words at 4, and the closing
  // note is the last character.
  EXPECT_FALSE(text.attributesAt(0).value(QBFontAttributeName).value<QFont>().italic());
  EXPECT_TRUE(text.attributesAt(2).value(QBFontAttributeName).value<QFont>().italic());
  EXPECT_TRUE(text.attributesAt(4).value(QBFontAttributeName).value<QFont>().italic());  // the space too
  EXPECT_FALSE(text.attributesAt(text.text.size() - 1).value(QBFontAttributeName).value<QFont>().italic());
  // The notes are not counted as words, so "La" has index 0 although it is not at the start of the
  // text.
  EXPECT_EQ(text.attributesAt(2).value(QBCaptionLineWordIndex).toLongLong(), 0);

  // A caller holding only the line reaches the engine through the line's context; a line made
  // without it has no lyrics rules.
  EXPECT_EQ(attributedAssembledWordsWithAttributes(*page->captionLines().first(), {}).text, text.text);
  // Without its context the line loses the notes and the capital, and the words appear as their
  // bare caption text.
  page->captionLines().first()->setContext(nullptr);
  EXPECT_EQ(attributedAssembledWordsWithAttributes(*page->captionLines().first(), {}).text, QStringLiteral("la la"));
}

TEST_F(CaptionsManagerTest, AttributedCustomTextKeepsOnlyBoldAndItalic) {
  load(QStringLiteral("interview"));
  auto line = std::make_shared<QBCaptionLine>(manager->captionContext());
  line->setSpeakerName(QStringLiteral("Anna: "));
  line->setCustomText(QBStyledText(QStringLiteral("one two three"), {{0, 3, true, false}, {8, 5, false, true}}));
  const QBAttributedText text =
      manager->attributedAssembledWordsWithAttributes(*line, {{QBFontAttributeName, QFont(QStringLiteral("Sans"), 20)}});
  EXPECT_EQ(text.text, QStringLiteral("Anna: one two three"));
  // The runs move by the 6 characters of "Anna: ": 0 becomes 6 and 8 becomes 14, with their
  // lengths unchanged.
  EXPECT_EQ(text.toStyledText().runs, (QList<QBStyledTextRun>{{6, 3, true, false}, {14, 5, false, true}}));
  // Unlike the prefix of a word line, which carries index -1, the prefix of a custom line has no
  // word index at all.
  EXPECT_FALSE(text.attributesAt(0).contains(QBCaptionLineWordIndex));
}

TEST_F(CaptionsManagerTest, ReadingSpeedStatistics) {
  // Even for no pages a statistics object comes back, filled with zeros, so it can be
  // dereferenced.
  EXPECT_EQ(QBCaptionStats::statsFromCaptionPages(std::vector<QBCaptionPagePtr>{})->maxCPS, 0);
  auto page = [](double cps, double wpm) {
    auto p = std::make_shared<QBCaptionPage>();
    p->setCps(cps);
    p->setWpm(wpm);
    return p;
  };
  const auto one = QBCaptionStats::statsFromCaptionPages(std::vector<QBCaptionPagePtr>{page(12, 150)});
  EXPECT_EQ(one->minCPS, 12);
  EXPECT_EQ(one->maxCPS, 12);
  EXPECT_EQ(one->meanWPM, 150);
  const auto three =
      QBCaptionStats::statsFromCaptionPages(std::vector<QBCaptionPagePtr>{page(10, 100), page(0, 0), page(20, 200)});
  EXPECT_EQ(three->minCPS, 0);  // a page without speed takes part
  EXPECT_EQ(three->maxWPM, 200);
  // The page without speed also counts in the divisor: (10 + 0 + 20) / 3 = 10.
  EXPECT_DOUBLE_EQ(three->meanCPS, 10);
}

TEST_F(CaptionsManagerTest, PageDumpIsReviewable) {
  load(QStringLiteral("interview"));
  manager->prepareCaptionSourceWordsForLayout();
  const QBCaptionPagePtr first = buildPage(manager->captionContext(), {ws({0, 1, 2}), ws({3, 4, 5})}, QStringLiteral("Anna: "));
  // The dump turns frames into milliseconds at 40 ms each: 70 becomes 2800, 262 becomes 10480 and
  // 280 becomes 11200.
  first->setStartFrame(0);
  first->setEndFrame(70);
  const QBCaptionPagePtr second = buildPage(manager->captionContext(), {ws({17, 18})});
  second->setStartFrame(262);
  second->setEndFrame(280);
  // The first page has no issues set, so the dump shows the issue note on the second page alone.
  second->setIssueCategories(QBCaptionIssueCategoryDurationTooShort);
  EXPECT_EQ(captionfixture::dumpCaptionPages({first, second}),
            QStringLiteral("page 1  frames 0-70  ms 0-2800\n"
                           "  | Anna: Well. Um, so\n"
                           "  | the cat sat.\n"
                           "page 2  frames 262-280  ms 10480-11200  [issues 0x2]\n"
                           "  | \u266A La la \u266A\n"));
}

TEST(CaptionFixtures, BadInputIsRefusedWithAReason) {
  // In turn: a root that is no object, an unknown speaker, a word that is a number, a range
  // starting at word 4 of a single word, a frame rate of 12.5, and words whose start times run
  // backwards from 500 to 100.
  const char* bad[] = {"[]", "{\"ranges\": [{\"speaker\": \"nobody\"}]}", "{\"words\": [3]}",
                       "{\"words\": [\"a\"], \"ranges\": [{\"at_word\": 4}]}", "{\"file\": {\"frame_rate\": 12.5}}",
                       "{\"words\": [{\"name\": \"b\", \"start\": 500}, {\"name\": \"a\", \"start\": 100}]}"};
  for (const char* json : bad) {
    // A new string for each input, so a reason left by the previous one cannot satisfy the check.
    QString error;
    EXPECT_FALSE(captionfixture::parseFixture(json, &error)) << json;
    EXPECT_FALSE(error.isEmpty()) << json;
  }
}
