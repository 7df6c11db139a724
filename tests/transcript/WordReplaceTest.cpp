// Replacing words by a text given whole (paste, a clicked custom word) and copying words as text:
// the lists handed to the apply step by tables of cases, the copy texts, the paste rules, and two
// replacements end to end through the real apply on the in-memory store.

#include "WordEditFixture.h"

#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "support/TestSupport.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/WordEditingController.h"
#include "transcript/WordEditsController.h"
#include "transcript/WordReplaceText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

// The quotation marks make an empty text, or a space or line break at either end, visible in a
// failure message.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// The bars show where one entry ends, so a list of two words cannot be mistaken for one entry that
// contains a space.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']'; }

namespace {

// The no-break space has a name here because in a literal it would look just like an ordinary
// space, and many expectations below differ only in that.
const QString N(QChar(0x00A0));
// Gives a QString at once, so the result can be joined with + to N and to plain literals.
QString S(const char16_t* text) { return QString::fromUtf16(text); }

// The application around the replacement: speaker ranges by time, the beep counted.
class ReplaceHost : public RecordingEditHost {
 public:
  explicit ReplaceHost(AppState& ad) : ad_(ad) {}
  // Looks the range up by the start of the word in the current list at each call, so a test that
  // moves a range or a word changes the speaker without further setup. With no ranges set it
  // searches an empty list.
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const override {
    return speakerrangeedits::speakerRangeAtTime(ad_.speakerRanges().value_or(std::vector<QBSpeakerRangePtr>{}),
                                                 word->start());
  }
  void beep() override { ++beeps; }
  // One minute in milliseconds, well past the words openFile lays out: the last of four ends at
  // 3500.
  qint64 currentFileDuration() const override { return 60000; }
  int beeps = 0;

 private:
  AppState& ad_;
};

// The open file of a case, its entries written as for takeWordMarks. Word i lasts from i s to
// i s + 500 ms; a range starts at its first word.
void openFile(AppState& ad, const QStringList& entries, const QString& language) {
  auto file = std::make_shared<QBFile>();
  file->setUuid(QStringLiteral("F"));
  file->setLanguage(language);
  ad.setCurrentFile(file);
  WordList words;
  std::vector<QBSpeakerRangePtr> ranges;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    auto w = std::make_shared<QBWord>();
    // Preset to true for the first word, so even a file without any range mark has one speaker
    // range starting at 0.
    bool startsRange = i == 0;
    // Must run before startsRange is read, because it takes the marks off the entry and reports a
    // range start through the pointer. "|b" becomes the word "b" at the head of a new range.
    w->setName(takeWordMarks(entries[i], *w, &startsRange));
    if (startsRange) {
      auto range = std::make_shared<QBSpeakerRange>();
      range->setUuid(QStringLiteral("R%1").arg(ranges.size()));
      range->setStart(1000 * i);
      ranges.push_back(range);
    }
    w->setUuid(QStringLiteral("W%1").arg(i));
    w->setStart(1000 * i);
    // Leaves half a second free before the next word, which is the room a newly made word is
    // fitted into when the real apply runs.
    w->setEnd(1000 * i + 500);
    // The starting status for all words, so any other status seen later comes from the edit.
    w->setStatus(QBWordStatusHeard);
    words.push_back(w);
  }
  ad.setWords(words);
  ad.setWordsDeleted(WordSet{});
  ad.setSpeakerRanges(ranges);
  // A replacement needs a valid current range: with -1, or an index past the list,
  // editWordsToNewString does nothing.
  ad.setCurrentSpeakerRangeIndex(0);
}

// The controller over a recording apply, or over the real one when a test makes it.
class ReplaceTest : public ::testing::Test {
 protected:
  // Each object is built on the ones before it, and the controller gets its host and commit last.
  // ReplaceApplied calls setEditHost once more to put the real apply in place of the recorder.
  void SetUp() override {
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.ini")));
    playback_ = std::make_unique<PlaybackController>(ad_, *defaults_);
    controller_ = std::make_unique<WordEditingController>(ad_, undo_, *playback_);
    controller_->setEditHost(host_, commit_);
  }

  void open(const QStringList& entries, const QString& language = QStringLiteral("en")) {
    openFile(ad_, entries, language);
  }
  // Both ends are included, and the indexes must lie inside the open file. The list shares the
  // file's word objects, which is what lets label recognise them later.
  WordList wordsAt(int first, int last) const {
    return WordList(ad_.words()->begin() + first, ad_.words()->begin() + last + 1);
  }
  // Sets the host's selection together with the current word and the selection start, so they
  // agree. Call it after open: a selection made earlier would still hold the words of the previous
  // file.
  void select(int first, int last) {
    host_.selection = wordsAt(first, last);
    ad_.setCurrentWord(host_.selection.front());
    ad_.setSelectionWordStart(host_.selection.front());
  }
  // Compares by object, not by text, so a reused word is recognised even after its name has
  // changed. Made words show as "new" because the recording apply does not insert them into the
  // file.
  QString label(const QBWordPtr& word) const {
    const WordList& words = *ad_.words();
    const auto it = std::find(words.begin(), words.end(), word);
    return it == words.end() ? QStringLiteral("new") : QStringLiteral("w%1").arg(it - words.begin());
  }
  QStringList labels(const WordList& words) const {
    QStringList out;
    for (const QBWordPtr& w : words) out << label(w);
    return out;
  }
  // The new-word list as "label:text".
  QStringList texts(const WordList& words) const {
    QStringList out;
    for (const QBWordPtr& w : words) out << label(w) + u':' + w->namePending();
    return out;
  }
  // The clipboard is shared by the whole process and outlives a fixture, so a test has to set or
  // clear it before it pastes.
  static void setClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }
  static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

  // Members are destroyed in reverse order: the controller at the end goes first, before the
  // state, undo manager, playback and host it was given, and this folder goes last.
  QTemporaryDir dir_;
  AppState ad_;
  UndoManager undo_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<PlaybackController> playback_;
  ReplaceHost host_{ad_};
  FakeEditCommit commit_;
  std::unique_ptr<WordEditingController> controller_;
};

struct Case {
  const char* name;
  QString language;
  QStringList file;
  int first;  // the replaced run: file indexes first..last
  int last;
  QString text;
  // Can hold more than the replaced run: "w0" when a leading mark moves to the word before, "w2"
  // when a final opener takes in the word after.
  QStringList oldWords;  // labels of the old-word list handed to the apply
  QStringList newWords;  // "w<i>:text" for a reused file word, "new:text" for a new one
  // Words whose timing must be locked when the apply is called. In the table this is the word
  // before, which only receives a mark.
  QStringList locked = {};
  // True when the list was extended at the front by the word before. Taking in the word after
  // leaves it false.
  bool extended = false;
  QStringList paragraphStarts = {};  // words given a pending paragraph start
};

// Found through the type's own namespace; it shows a failing case by its name instead of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReplaceTable : public ReplaceTest, public ::testing::WithParamInterface<Case> {};

// Marks at the edges go to a neighbour only within the same speaker range. A leading comma also
// stops at an overridden word and is dropped, while a final opener is put on the next word even
// when that one is overridden.
TEST_P(ReplaceTable, ListsHandedToTheApplyFollowTheLanguagesRules) {
  const Case& c = GetParam();
  open(c.file, c.language);
  controller_->editWordsToNewString(wordsAt(c.first, c.last), c.text);

  // A fatal check, because front() on an empty list is undefined. Text of spaces only also reaches
  // the apply once, with an empty list of new words.
  ASSERT_EQ(commit_.applied.size(), 1u);
  const FakeEditCommit::Applied& applied = commit_.applied.front();
  EXPECT_EQ(labels(applied.selected), c.oldWords);
  EXPECT_EQ(texts(applied.edited), c.newWords);
  EXPECT_EQ(applied.extended, c.extended);
  // Collected from the whole file rather than from the lists handed over, so a flag set on a word
  // outside the edit would fail the case too.
  QStringList locked, paragraphs;
  // Holds the identifiers of the words made in this case, to catch two of them sharing one.
  QSet<QString> uuids;
  for (const QBWordPtr& w : *ad_.words()) {
    if (w->lockTiming()) locked << label(w);
    if (w->newParagraphPendingChange() == 1) paragraphs << label(w);
  }
  EXPECT_EQ(locked, c.locked);
  EXPECT_EQ(paragraphs, c.paragraphStarts);
  // Reused words are "changed", made ones "created" with a fresh identifier.
  for (const QBWordPtr& w : applied.edited) {
    if (label(w) == u"new") {
      EXPECT_EQ(w->status(), QBWordStatusCreatedByUser);
      EXPECT_EQ(w->uuid().size(), 32);
      EXPECT_FALSE(uuids.contains(w->uuid()));
      uuids.insert(w->uuid());
    } else {
      EXPECT_EQ(w->status(), QBWordStatusChanged) << label(w).toStdString();
    }
  }
  // Old words beyond the texts keep their status; the apply decides their fate.
  for (const QBWordPtr& w : applied.selected)
    if (std::find(applied.edited.begin(), applied.edited.end(), w) == applied.edited.end())
      EXPECT_EQ(w->status(), QBWordStatusHeard);
}

// Three words of one speaker; replacing the middle one leaves a neighbour on each side to receive
// marks.
const QStringList kABC = {"a", "b", "c"};

// The texts are paired with the old words in order, and those left over become new words: "10 000
// euros" on one Spanish word is first joined to "10 000" with a no-break space, so w1 takes that
// and only "euros" is new. With fewer texts than words, "x" on w1 and w2, both stay in the old
// list and only w1 is edited. In French, "« mot »" becomes one text with no-break spaces inside
// the guillemets; in English the same input loses its spaces.
INSTANTIATE_TEST_SUITE_P(
    Examples, ReplaceTable,
    ::testing::Values(
        Case{"one word becomes two", "en", {"a", "helo", "c"}, 1, 1, "Hello, world", {"w1"}, {"w1:Hello,", "new:world"}},
        Case{"leading comma goes to the word before", "en", kABC, 1, 1, ", and", {"w0", "w1"}, {"w0:a,", "w1:and"}, {"w0"}, true},
        Case{"leading comma dropped at the file's start", "en", {"b", "c"}, 0, 0, ", and", {"w0"}, {"w0:and"}},
        Case{"leading comma dropped before another speaker", "en", {"a", "|b", "c"}, 1, 1, ", and", {"w1"}, {"w1:and"}},
        Case{"leading comma dropped before an overridden word", "en", {"^a", "b", "c"}, 1, 1, ", and", {"w1"}, {"w1:and"}},
        Case{"leading dash becomes a spaced em dash on the word before", "en", kABC, 1, 1, "- really", {"w0", "w1"},
             {S(u"w0:a \u2014"), "w1:really"}, {"w0"}, true},
        Case{"trailing en dash", "en", kABC, 1, 1, S(u"well \u2013"), {"w1"}, {S(u"w1:well \u2014")}},
        Case{"French spaced question mark", "fr", kABC, 1, 1, "mot ?", {"w1"}, {"w1:mot" + N + "?"}},
        Case{"French guillemets", "fr", kABC, 1, 1, S(u"\u00AB mot \u00BB"), {"w1"}, {S(u"w1:\u00AB") + N + "mot" + N + S(u"\u00BB")}},
        Case{"English guillemets", "en", kABC, 1, 1, S(u"\u00AB mot \u00BB"), {"w1"}, {S(u"w1:\u00ABmot\u00BB")}},
        Case{"Spanish percent", "es", kABC, 1, 1, "50 %", {"w1"}, {"w1:50" + N + "%"}},
        Case{"English percent", "en", kABC, 1, 1, "50 %", {"w1"}, {"w1:50%"}},
        Case{"Dutch euro opens", "nl", kABC, 1, 1, S(u"\u20AC 10"), {"w1"}, {S(u"w1:\u20AC") + N + "10"}},
        Case{"French euro closes", "fr", kABC, 1, 1, S(u"10 \u20AC"), {"w1"}, {"w1:10" + N + S(u"\u20AC")}},
        Case{"German euro closes after a no-break space", "de", kABC, 1, 1, S(u"10 \u20AC"), {"w1"}, {"w1:10" + N + S(u"\u20AC")}},
        Case{"final opener takes in the next word", "en", kABC, 1, 1, S(u"said \u00AB"), {"w1", "w2"},
             {"w1:said", S(u"w2:\u00ABc")}},
        Case{"final opener in French", "fr", kABC, 1, 1, S(u"said \u00AB"), {"w1", "w2"}, {"w1:said", S(u"w2:\u00AB") + N + "c"}},
        Case{"final opener takes in an overridden next word", "en", {"a", "b", "^c"}, 1, 1, S(u"said \u00AB"), {"w1", "w2"},
             {"w1:said", S(u"w2:\u00ABc")}},
        Case{"final opener dropped before another speaker", "en", {"a", "b", "|c"}, 1, 1, S(u"said \u00AB"), {"w1"}, {"w1:said"}},
        Case{"final opener dropped at the file's end", "en", {"a", "b"}, 1, 1, S(u"said \u00AB"), {"w1"}, {"w1:said"}},
        Case{"second opener replaces the first", "en", kABC, 1, 1, S(u"\u00AB \u2039 mot"), {"w1"}, {S(u"w1:\u2039mot")}},
        Case{"opener followed by marks only is lost", "en", kABC, 1, 1, S(u"\u00AB ,"), {"w0", "w1"}, {"w0:a,"}, {"w0"}, true},
        Case{"German day and month joined", "de", {"a", "b", "c", "d"}, 1, 2, "3. Januar", {"w1", "w2"}, {"w1:3." + N + "Januar"}},
        Case{"German day joins the month after the run", "de", {"a", "b", "Januar", "d"}, 1, 1, "3.", {"w1", "w2"},
             {"w1:3." + N + "Januar"}},
        Case{"Spanish digit groups joined", "es", kABC, 1, 1, "10 000 euros", {"w1"}, {"w1:10" + N + "000", "new:euros"}},
        Case{"Spanish opening question mark is an ordinary token", "es", kABC, 1, 1, S(u"\u00BF qu\u00E9 ?"), {"w1"},
             {S(u"w1:\u00BF"), S(u"new:qu\u00E9?")}},
        Case{"more texts than old words", "en", {"a", "b", "c", "d"}, 1, 2, "x y z", {"w1", "w2"}, {"w1:x", "w2:y", "new:z"}},
        Case{"fewer texts than old words", "en", {"a", "b", "c", "d"}, 1, 2, "x", {"w1", "w2"}, {"w1:x"}},
        Case{"spaces only", "en", kABC, 1, 1, "   ", {"w1"}, {}},
        Case{"no-break spaces split and a blank line stays in front", "en", kABC, 1, 1, "one" + N + "two\n\nthree", {"w1"},
             {"w1:one", "new:two", "new:\n\nthree"}},
        Case{"paragraph start moves to the word that began it", "en", {"a", S(u"\u00B6b"), "c"}, 1, 1, ", and", {"w0", "w1"},
             {"w0:a,", "w1:and"}, {"w0"}, true, {"w1"}}));

// Three inputs are refused: no words, no current range, and a range index one past the end.
TEST_F(ReplaceTest, GuardsLeaveEverythingAlone) {
  open(kABC);
  controller_->editWordsToNewString({}, QStringLiteral("x"));
  ad_.setCurrentSpeakerRangeIndex(-1);
  controller_->editWordsToNewString(wordsAt(1, 1), QStringLiteral("x"));
  ad_.setCurrentSpeakerRangeIndex(1);  // one range only
  controller_->editWordsToNewString(wordsAt(1, 1), QStringLiteral("x"));
  EXPECT_TRUE(commit_.applied.empty());
  // The refusal has to come before any word is touched; a pending name left behind would show that
  // the edit had begun.
  EXPECT_EQ(ad_.words()->at(1)->namePending(), QString());
}

// The outer marks are taken from both ends of the selection: "(new" and "york)," replaced by "New
// York" give "(New" and "York),". When one word "“ny" is replaced, its opening quote goes to "New"
// and "York" is a new word.
TEST_F(ReplaceTest, CustomWordKeepsTheOuterPunctuationAndAlwaysResumes) {
  struct {
    QStringList file;
    int first, last;
    QStringList newWords;
  } cases[] = {
      {{"a", "(new", "york),", "d"}, 1, 2, {"w1:(New", "w2:York),"}},
      {{"a", S(u"\u201Cny"), "d"}, 1, 1, {S(u"w1:\u201CNew"), "new:York"}},
  };
  for (const auto& c : cases) {
    // The fixture lives through all cases of the loop, so the recorded edits and the count must
    // start again for each.
    commit_.applied.clear();
    host_.resumes = 0;
    open(c.file);
    select(c.first, c.last);
    controller_->replaceWordsWithCustomWord(QStringLiteral("New York"));
    ASSERT_EQ(commit_.applied.size(), 1u);
    EXPECT_EQ(texts(commit_.applied.front().edited), c.newWords);
    EXPECT_EQ(host_.resumes, 1);
  }
  // Nothing selected: nothing replaced, playback still resumes.
  commit_.applied.clear();
  host_.selection.clear();
  controller_->replaceWordsWithCustomWord(QStringLiteral("New York"));
  EXPECT_TRUE(commit_.applied.empty());
  // Two, because the count still holds the one resume of the last case in the loop.
  EXPECT_EQ(host_.resumes, 2);
}

TEST_F(ReplaceTest, CopyPutsTheSelectedWordsAsPlainText) {
  open({"Hello,", "world.", "Bye."});
  select(0, 1);
  controller_->copy();
  EXPECT_EQ(clipboardText(), "Hello, world.");
  select(0, 0);
  controller_->copy();
  EXPECT_EQ(clipboardText(), "Hello,");
}

TEST_F(ReplaceTest, CopyWithMetadataHeadsTheWordsWithSpeakerAndTime) {
  open({"Hi", "Hello,", "world.", "|Yes"});
  auto speaker = [](const char* name) {
    auto s = std::make_shared<QBSpeaker>();
    s->setName(QString::fromUtf8(name));
    return s;
  };
  // A copy of the list but not of the ranges: the pointers are shared, so the changes below reach
  // the open file.
  std::vector<QBSpeakerRangePtr> ranges = *ad_.speakerRanges();
  // The first range now starts at one minute, which leaves "Hi" at 2000 ms before any range and so
  // without a speaker name.
  ranges[0]->setStart(60000);
  ranges[0]->setSpeaker(speaker("Anna"));
  ranges[1]->setStart(80000);
  ranges[1]->setSpeaker(speaker("Ben"));
  ad_.words()->at(0)->setStart(2000);
  // 75300 ms is 1 minute 15.3 seconds and shows as 00:01:15, with the fraction dropped. The word
  // after it starts at 76000, so the expected text also proves that the time is that of the first
  // selected word.
  ad_.words()->at(1)->setStart(75300);
  ad_.words()->at(2)->setStart(76000);
  ad_.words()->at(3)->setStart(80000);

  struct {
    int first, last;
    QString expected;
  } cases[] = {
      {1, 2, "Anna [00:01:15]\nHello, world."},
      {3, 3, "Ben [00:01:20]\nYes"},  // starts exactly at the range's start
      {0, 0, "[00:00:02]\nHi"},       // before the first range: no speaker name
  };
  for (const auto& c : cases) {
    select(c.first, c.last);
    controller_->copyWithMetadata();
    EXPECT_EQ(clipboardText(), c.expected);
  }
}

// Runs of spaces, tabs and line breaks count as one separator, and those at the ends are ignored.
// Five parts is the most that is accepted. In "a , b , c" the lone commas join the word before
// them, so five parts become three words.
TEST_F(ReplaceTest, PasteNormalisesWhitespaceAndReplacesTheSelection) {
  struct {
    QString clipboard;
    QStringList newWords;
  } cases[] = {
      {"one two three four five", {"w1:one", "new:two", "new:three", "new:four", "new:five"}},
      {"one  two\nthree", {"w1:one", "new:two", "new:three"}},
      {" \n one two\tthree four five \r\n", {"w1:one", "new:two", "new:three", "new:four", "new:five"}},
      {"a , b , c", {"w1:a,", "new:b,", "new:c"}},
  };
  for (const auto& c : cases) {
    // Opened afresh for each case, because the recorded edit leaves pending names and changed
    // statuses on the words. The selection must then be made again from the new words.
    open(kABC);
    select(1, 1);
    commit_.applied.clear();
    host_.resumes = 0;
    setClipboard(c.clipboard);
    controller_->paste();
    ASSERT_EQ(commit_.applied.size(), 1u) << c.clipboard.toStdString();
    EXPECT_EQ(texts(commit_.applied.front().edited), c.newWords);
    EXPECT_EQ(host_.resumes, 1);
  }
}

// The refusals fall into two kinds: too many parts or a view-only file leaves playback alone,
// while an empty selection or an empty clipboard replaces nothing but still resumes.
TEST_F(ReplaceTest, PasteRefusals) {
  open(kABC);
  select(1, 1);
  // Has to listen before the first paste, or the alert would be missed.
  QSignalSpy alerts(controller_.get(), &WordEditingController::alertRequested);

  // Six parts: beep and alert, nothing replaced, no resume.
  setClipboard(QStringLiteral("one two three four five six"));
  controller_->paste();
  EXPECT_EQ(host_.beeps, 1);
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_EQ(alerts.front().at(0).toString(), "Paste limit exceeded");
  EXPECT_EQ(alerts.front().at(1).toString(), "A maximum of 5 words can be pasted into a transcript.");
  EXPECT_EQ(host_.resumes, 0);

  // A view-only file takes nothing.
  ad_.setIsViewingOnly(true);
  setClipboard(QStringLiteral("one"));
  controller_->paste();
  EXPECT_EQ(host_.resumes, 0);
  ad_.setIsViewingOnly(false);

  // Nothing selected, or no text on the clipboard: nothing replaced, playback resumes.
  host_.selection.clear();
  controller_->paste();
  EXPECT_EQ(host_.resumes, 1);
  select(1, 1);
  QGuiApplication::clipboard()->clear();
  controller_->paste();
  EXPECT_EQ(host_.resumes, 2);

  EXPECT_TRUE(commit_.applied.empty());
  // Still the one beep and one alert of the six-part paste, so the other refusals are silent.
  EXPECT_EQ(host_.beeps, 1);
  EXPECT_EQ(alerts.size(), 1);
}

// Through the real apply: timing, the write of the transcript node and one undo step.
class ReplaceApplied : public ReplaceTest {
 protected:
  // The base class runs first because it makes the controller that is rewired at the end.
  void SetUp() override {
    ReplaceTest::SetUp();
    store_ = std::make_shared<clouddb::MemoryStore>();
    db_ = std::make_unique<clouddb::Database>(store_, QStringLiteral("wordreplacetest"));
    db_->setPrincipal(clouddb::Principal::service());
    db_->rootReference();
    // The store must be connected before a test edits; the wait moves virtual time, and its
    // failure keeps the test body from running.
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return db_->isConnected(); }));
    undo_.setGroupsByEvent(false);
    apply_ = std::make_unique<WordEditsController>(ad_, host_, undo_, WordEditsController::Hooks{});
    // Replaces the recorder, so in these tests commit_ stays empty and results are read from the
    // file and the store.
    controller_->setEditHost(host_, *apply_);
  }
  // The references are set after the words and use the file's uuid F, the same path that records()
  // reads. The opening words are not written to the store, so a record found there comes from an
  // edit or its undo.
  void openStored(const QStringList& entries) {
    open(entries);
    ad_.setWordsMetadataRef(db_->reference(QStringLiteral("transcripts/F/words")));
    ad_.setSpeakerRangesMetadataRef(db_->reference(QStringLiteral("transcripts/F/speaker_ranges")));
  }
  // The stored records as "name status start-end", by uuid.
  std::map<QString, QString> records() {
    // Writes finish only as virtual time moves, so each turn jumps to the next due moment until
    // none is pending. A due time that has passed is held at zero, so the clock does not go
    // backwards.
    EXPECT_TRUE(testsupport::waitUntil([&] {
      const qint64 next = clock_.nextDueIn();
      clock_.advance(next > 0 ? next : 0);
      return db_->pendingWriteCount() == 0;
    }));
    std::map<QString, QString> out;
    const clouddb::Value words = store_->valueAt(QStringList{"transcripts", "F", "words"});
    for (const auto& [uuid, record] : words.toObject())
      out[uuid] = QStringLiteral("%1 %2 %3-%4")
                      .arg(record.child("name").toString())
                      .arg(record.child("status").toVariant().toLongLong())
                      .arg(record.child("start").toVariant().toLongLong())
                      .arg(record.child("end").toVariant().toLongLong());
    return out;
  }
  // Reads the final name, not the pending one, because the real apply has carried the edit out.
  QStringList liveNames() const {
    QStringList out;
    for (const QBWordPtr& w : *ad_.words()) out << w->name();
    return out;
  }

  VirtualClock clock_;
  std::shared_ptr<clouddb::MemoryStore> store_;
  std::unique_ptr<clouddb::Database> db_;
  std::unique_ptr<WordEditsController> apply_;
};

TEST_F(ReplaceApplied, PasteOfTwoWordsIsWrittenAndUndoneAsOneStep) {
  openStored({"a", "helo", "c"});
  select(1, 1);
  setClipboard(QStringLiteral("Hello, world"));
  controller_->paste();

  EXPECT_EQ(liveNames(), QStringList({"a", "Hello,", "world", "c"}));
  const QBWordPtr added = ad_.words()->at(2);
  const std::map<QString, QString> stored = records();
  // Just the changed word and the made one; "a" and "c" are untouched and so have no record.
  ASSERT_EQ(stored.size(), 2u);
  // The number after the name is the status: 2 for a changed word, 3 for one made by the user, 1
  // for a heard one as after the undo below.
  EXPECT_TRUE(stored.at("W1").startsWith("Hello, 2 "));
  EXPECT_TRUE(stored.at(added->uuid()).startsWith("world 3 "));
  // Each keeps the 90 ms minimum inside the gap before c.
  EXPECT_GE(added->start(), ad_.words()->at(1)->end());
  // The next word, "c", starts at 2000 ms, so the made word may not reach past it.
  EXPECT_LE(added->end(), 2000);
  EXPECT_GE(added->end() - added->start(), 90);
  EXPECT_EQ(undo_.undoActionName(), "Edit Words");

  // A single undo must take back both the changed name and the inserted word.
  undo_.undo();
  EXPECT_EQ(liveNames(), QStringList({"a", "helo", "c"}));
  // Undo is written to the store too, and it brings back the status and the times of the second
  // word, 1000 to 1500, along with the name.
  EXPECT_EQ(records().at("W1"), "helo 1 1000-1500");
}

TEST_F(ReplaceApplied, MarkGivenToTheWordBeforeKeepsItsTimes) {
  openStored({"a", "b", "c"});
  select(1, 1);
  // "b" has no outer marks to keep, so the comma leads the text and goes to "a", by the same rule
  // as in the table.
  controller_->replaceWordsWithCustomWord(QStringLiteral(", and"));

  EXPECT_EQ(liveNames(), QStringList({"a,", "and", "c"}));
  const std::map<QString, QString> stored = records();
  // The word before counts as changed, yet it keeps 0 to 500, because its timing was locked while
  // the apply fitted "and".
  EXPECT_EQ(stored.at("W0"), "a, 2 0-500");
  EXPECT_TRUE(stored.at("W1").startsWith("and 2 "));
  EXPECT_FALSE(ad_.words()->at(0)->lockTiming());  // the lock lasts only for the edit
}

}  // namespace
