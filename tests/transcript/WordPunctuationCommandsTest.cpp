// The punctuation commands and the wraps on live words over the in-memory store: the texts written
// (the word and the next word in one update), the undo step and its name, undo putting the
// records back and locating to the word, redo giving the same texts; the refusals and the
// commands that hand over to the join.

#include "WordEditFixture.h"
#include "WordStoreFixture.h"

#include "captions/CaptionTextHelpers.h"
#include "model/QBSpeakerRange.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "support/TestSupport.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/WordPunctuationCommands.h"
#include "transcript/WordRecordWriter.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace {

using clouddb::Value;
using wordpunctuation::Wrap;

clouddb::Path path(const QString& text) { return text.split('/'); }

// The editing host with what the commands ask of it counted.
class PunctuationHost : public RecordingEditHost {
 public:
  explicit PunctuationHost(AppState& ad) : ad_(ad) {}

  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const override {
    return speakerrangeedits::speakerRangeAtTime(*ad_.speakerRanges(), word->start());
  }
  void beep() override { ++beeps; }
  bool relayoutCaptionPagesForEditedWords(const WordList& words) override {
    relayouts.push_back(words);
    return pagesChange;
  }
  void reloadCaptionsDisplay() override { ++captionReloads; }
  void reloadRowsForWords(const WordList& words) override { reloadedWords.push_back(words); }
  void locateMediaFileToMilliseconds(qint64 ms, std::function<void()> completion) override {
    locates.push_back(ms);
    if (completion) completion();
  }

  int beeps = 0, captionReloads = 0;
  bool pagesChange = false;
  std::vector<WordList> relayouts, reloadedWords;
  std::vector<qint64> locates;

 private:
  AppState& ad_;
};

class WordPunctuationCommandsTest : public ::testing::Test, protected WordStoreFixture {
 protected:
  void SetUp() override {
    connectStore(QStringLiteral("wordpunctuationtest"));
    if (HasFatalFailure()) return;
    file_ = std::make_shared<QBFile>();
    file_->setUuid(QStringLiteral("F"));
    file_->setLanguage(QStringLiteral("en-US"));
    ad_.setCurrentFile(file_);
    ad_.setWordsMetadataRef(db_->reference(QStringLiteral("transcripts/F/words")));
    undo_.setGroupsByEvent(false);

    // Eight words "w0" … "w7", one a second; one speaker range at 0 and another at 4 s.
    WordList words;
    for (int i = 0; i < 8; ++i) {
      auto word = std::make_shared<QBWord>();
      word->setUuid(QStringLiteral("w%1").arg(i));
      word->setName(QStringLiteral("w%1").arg(i));
      word->setStart(i * 1000);
      word->setEnd(i * 1000 + 600);
      words.push_back(word);
    }
    ad_.setWords(words);
    std::vector<QBSpeakerRangePtr> ranges;
    for (const auto& [uuid, start] : {std::pair{"A", 0}, std::pair{"B", 4000}}) {
      auto range = std::make_shared<QBSpeakerRange>();
      range->setUuid(QString::fromLatin1(uuid));
      range->setStart(start);
      ranges.push_back(range);
    }
    ad_.setSpeakerRanges(ranges);
    host_ = std::make_unique<PunctuationHost>(ad_);

    WordPunctuationCommands::Hooks hooks;
    hooks.joinWords = [this](const WordList& joined, const QString& withString) {
      joins_.push_back({joined, withString});
    };
    // The case change as the case commands make it: the first letter raised, or lowered.
    hooks.changeNextWordCase = [this](const QBWordPtr& next, wordcase::NextWordCase kind,
                                      WordRecordWriter& writer) -> std::optional<wordcase::NameChange> {
      const QString before = next->name();
      const QString after = kind == wordcase::NextWordCase::Capitalise
                                ? captiontext::nameUppercasingFirstCharacter(before, false, file_->language())
                                : before.left(1).toLower() + before.mid(1);
      if (after == before) return std::nullopt;
      next->setName(after);
      writer.writeName(*next);
      return wordcase::NameChange{next, before, after};
    };
    commands_ = std::make_unique<WordPunctuationCommands>(
        WordCommandContext{ad_, *host_, undo_, [this] { ++stamps_; }}, std::move(hooks));
  }

  // Gives words their texts, live and stored.
  void setTexts(const QStringList& texts) {
    for (qsizetype i = 0; i < texts.size(); ++i) {
      word(i)->setName(texts[i]);
      store_->setValueAt(path(QStringLiteral("transcripts/F/words/w%1").arg(i)),
                         Value(Value::Object{{"name", texts[i]}, {"start", i * 1000}, {"end", i * 1000 + 600}}));
    }
  }
  QBWordPtr word(qsizetype i) const { return (*ad_.words())[size_t(i)]; }
  WordList wordsAt(std::initializer_list<int> indices) const {
    WordList out;
    for (int i : indices) out.push_back(word(i));
    return out;
  }
  // The stored and the live texts of the first words, which must agree.
  QStringList texts(int count) {
    settle();
    QStringList out;
    for (int i = 0; i < count; ++i) {
      const QString stored = store_->valueAt(path(QStringLiteral("transcripts/F/words/w%1/name").arg(i))).toString();
      EXPECT_EQ(stored, word(i)->name()) << "w" << i;
      out << stored;
    }
    return out;
  }

  QBFilePtr file_;
  AppState ad_;
  UndoManager undo_;
  std::unique_ptr<PunctuationHost> host_;
  std::unique_ptr<WordPunctuationCommands> commands_;
  std::vector<std::pair<WordList, QString>> joins_;
  int stamps_ = 0;
};

struct MarkCase {
  const char* language;
  QStringList before;  // texts of w0 … w(n-1); the mark goes on w1
  const char16_t* mark;
  QStringList after;
};

// Each mark writes the word and the next word, is one step "Edit Punctuation" whose undo puts both
// back and locates to the word, and whose redo gives the same texts again.
TEST_F(WordPunctuationCommandsTest, MarkOnOneWordUndoneAndRedone) {
  const MarkCase cases[] = {
      {"en-US", {"a", "word", "next"}, u".", {"a", "word.", "Next"}},
      {"en-US", {"a", "word,", "next"}, u".", {"a", "word.", "Next"}},
      {"en-US", {"a", "word.", "Next"}, u",", {"a", "word,", "next"}},
      {"de", {"ein", "Wort.", "Hund"}, u",", {"ein", "Wort,", "Hund"}},
      {"en-US", {"a", "word.\u201D", "Next"}, u",", {"a", "word,\u201D", "Next"}},
      {"en-US", {"a", "word\u201D", "next"}, u".", {"a", "word.\u201D", "next"}},
      {"en-US", {"a", "word.", "Next"}, u"-", {"a", "word \u2014", "next"}},
      {"en-US", {"a", "word \u2014", "next"}, u".", {"a", "word.", "Next"}},
      {"fr", {"un", "mot", "suite"}, u"?", {"un", "mot\u00A0?", "Suite"}},
      {"fr", {"un", "mot,", "suite"}, u";", {"un", "mot\u00A0;", "suite"}},
      {"fr", {"un", "mot\u00A0?", "suite"}, u"!", {"un", "mot\u00A0!", "suite"}},
      {"de", {"ein", "Wort", "und"}, u"\u2026", {"ein", "Wort \u2026", "und"}},
      {"en-US", {"a", "10\u20AC", "next"}, u".", {"a", "10\u20AC.", "Next"}},
      {"en-US", {"a", "$10,", "next"}, u"-", {"a", "$10 \u2014", "next"}},
      {"de", {"ein", "(Hallo,", "und"}, u".", {"ein", "(Hallo.", "Und"}},
      {"en-US", {"a", "?!", "next"}, u".", {"a", "?.", "next"}},
      {"en-US", {"a", "", "next"}, u".", {"a", ".", "Next"}},
      // The Dutch clitic passes the capital on to the word after it.
      {"nl", {"een", "woord", "'s", "morgens"}, u".", {"een", "woord.", "'s", "Morgens"}},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE((c.before.join('|') + " + " + QString::fromUtf16(c.mark)).toStdString());
    file_->setLanguage(QString::fromLatin1(c.language));
    setTexts(c.before);
    const int n = int(c.before.size());
    host_->locates.clear();
    const int stampsBefore = stamps_;

    commands_->editWords(wordsAt({1}), QString::fromUtf16(c.mark));
    EXPECT_EQ(db_->pendingWriteCount(), 1);  // the word and the next word in one update
    EXPECT_EQ(texts(n), c.after);
    EXPECT_EQ(undo_.undoActionName(), "Edit Punctuation");
    EXPECT_EQ(undo_.undoCount(), 1u);
    EXPECT_EQ(stamps_, stampsBefore + 1);
    EXPECT_TRUE(host_->locates.empty());

    undo_.undo();
    EXPECT_EQ(texts(n), c.before);
    EXPECT_EQ(host_->locates, std::vector<qint64>{1000});

    undo_.redo();
    EXPECT_EQ(texts(n), c.after);
    EXPECT_EQ(host_->locates, (std::vector<qint64>{1000, 1000}));
    EXPECT_EQ(undo_.undoActionName(), "Edit Punctuation");
    undo_.undo();
    undo_.removeAllActions();
    settle();
  }
}

// The next word is changed only within the same speaker range; the step still restores the word.
TEST_F(WordPunctuationCommandsTest, NextWordOfAnotherRangeKeepsItsCase) {
  setTexts({"w0", "w1", "w2", "end", "next"});
  const int resumes = host_->resumes;
  commands_->editWords(wordsAt({3}), ".");
  EXPECT_EQ(texts(5), (QStringList{"w0", "w1", "w2", "end.", "next"}));
  EXPECT_EQ(host_->resumes, resumes + 1);
  ASSERT_EQ(host_->relayouts.size(), 1u);
  EXPECT_EQ(host_->relayouts.front(), wordsAt({3}));
  undo_.undo();
  EXPECT_EQ(texts(5), (QStringList{"w0", "w1", "w2", "end", "next"}));
}

// The relayout takes the next word too; a changed page redraws the captions.
TEST_F(WordPunctuationCommandsTest, CaptionPagesFollowBothWords) {
  setTexts({"a", "word", "next"});
  host_->pagesChange = true;
  commands_->editWords(wordsAt({1}), ".");
  ASSERT_EQ(host_->relayouts.size(), 1u);
  EXPECT_EQ(host_->relayouts.front(), wordsAt({1, 2}));
  EXPECT_EQ(host_->reloadedWords.front(), wordsAt({1}));
  EXPECT_EQ(host_->captionReloads, 1);
}

// Refusals and marks that change nothing: no write, no undo step, no stamp; the beep keeps the
// player standing, the others resume it.
TEST_F(WordPunctuationCommandsTest, RefusedMarksWriteNothing) {
  const struct {
    QStringList texts;
    std::initializer_list<int> selected;
    const char16_t* mark;
    int beeps;
    int resumes;
  } cases[] = {
      {{"a", "word\u201D"}, {1}, u";", 1, 0},     {{"a", "word\u00BB"}, {1}, u":", 1, 0},
      {{"a", "word \u2014"}, {1}, u"-", 1, 0},    {{"a", "word"}, {1}, u"x", 0, 1},
      {{"a", "word", "b"}, {0, 1}, u".", 0, 1},  {{"a", "word", "b"}, {0, 1, 2}, u"-", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.texts.join('|') + " + " + QString::fromUtf16(c.mark)).toStdString());
    setTexts(c.texts);
    host_->beeps = host_->resumes = 0;
    commands_->editWords(wordsAt(c.selected), QString::fromUtf16(c.mark));
    EXPECT_EQ(texts(int(c.texts.size())), c.texts);
    EXPECT_EQ(host_->beeps, c.beeps);
    EXPECT_EQ(host_->resumes, c.resumes);
    EXPECT_FALSE(undo_.canUndo());
    EXPECT_EQ(stamps_, 0);
    EXPECT_TRUE(joins_.empty());
  }
}

// Nothing at all while the file is only viewed or the play position is before the first word.
TEST_F(WordPunctuationCommandsTest, GuardsStopEveryCommand) {
  setTexts({"a", "word", "next"});
  for (const bool viewOnly : {true, false}) {
    ad_.setIsViewingOnly(viewOnly);
    ad_.setIsBeforeFirstWord(!viewOnly);
    commands_->editWords(wordsAt({1}), ".");
    commands_->editWords(wordsAt({1, 2}), "-");
    commands_->editWords(wordsAt({1}), "(");
    if (viewOnly) commands_->wrapWords(Wrap::DoubleQuotes, wordsAt({1}));
  }
  EXPECT_EQ(texts(3), (QStringList{"a", "word", "next"}));
  EXPECT_FALSE(undo_.canUndo());
  EXPECT_TRUE(joins_.empty());
  EXPECT_EQ(host_->resumes, 0);
}

// A hyphen or en dash between two words and a German day before its month hand over to the join.
TEST_F(WordPunctuationCommandsTest, JoinsHandOverToTheJoin) {
  setTexts({"well", "known", "3", "Januar", "Mai"});
  commands_->editWords(wordsAt({0, 1}), "-");
  commands_->editWords(wordsAt({0, 1}), "\u2013");
  file_->setLanguage("de");
  commands_->editWords(wordsAt({2}), ".");
  ASSERT_EQ(joins_.size(), 3u);
  EXPECT_EQ(joins_[0], std::pair(wordsAt({0, 1}), QString("-")));
  EXPECT_EQ(joins_[1], std::pair(wordsAt({0, 1}), QString::fromUtf16(u"\u2013")));
  EXPECT_EQ(joins_[2], std::pair(wordsAt({2, 3}), QString::fromUtf16(u".\u00A0")));
  EXPECT_EQ(texts(5), (QStringList{"well", "known", "3", "Januar", "Mai"}));
  EXPECT_FALSE(undo_.canUndo());
  EXPECT_EQ(host_->resumes, 3);
  // The day of one speaker does not join a month spoken by the next.
  setTexts({"w0", "w1", "w2", "3", "Januar"});
  commands_->editWords(wordsAt({3}), ".");
  EXPECT_EQ(joins_.size(), 3u);
  EXPECT_EQ(texts(5), (QStringList{"w0", "w1", "w2", "3.", "Januar"}));
}

struct WrapCase {
  const char* language;
  Wrap wrap;
  QStringList before;
  std::initializer_list<int> selected;
  QStringList after;
  const char* action;
};

// Every wrap writes the first and last words (and a capitalised next word) as one named step;
// undo puts them back and locates to the first word, redo wraps again.
TEST_F(WordPunctuationCommandsTest, WrapsUndoneAndRedone) {
  const WrapCase cases[] = {
      {"en-US", Wrap::DoubleQuotes, {"hello", "x"}, {0}, {"\u201Chello\u201D", "x"}, "Wrap in Double Quotes"},
      {"en-US", Wrap::DoubleQuotes, {"hello", "big", "world."}, {0, 1, 2}, {"\u201Chello", "big", "world.\u201D"},
       "Wrap in Double Quotes"},
      {"fr", Wrap::DoubleQuotes, {"bonjour"}, {0}, {"\u00AB\u00A0bonjour\u00A0\u00BB"}, "Wrap in Double Guillemets"},
      {"fr", Wrap::SingleQuotes, {"bonjour"}, {0}, {"\u2039\u00A0bonjour\u00A0\u203A"}, "Wrap in Single Guillemets"},
      {"de", Wrap::DoubleQuotes, {"Hallo"}, {0}, {"\u00BBHallo\u00AB"}, "Wrap in Double Guillemets"},
      {"de", Wrap::SingleQuotes, {"Hallo"}, {0}, {"\u203AHallo\u2039"}, "Wrap in Single Guillemets"},
      {"es", Wrap::DoubleQuotes, {"hola,"}, {0}, {"\u201Chola\u201D,"}, "Wrap in Double Quotes"},
      {"en-US", Wrap::SingleQuotes, {"and", "so \u2014"}, {0, 1}, {"\u2018and", "so\u2019 \u2014"}, "Wrap in Single Quotes"},
      {"en-US", Wrap::Parentheses, {"word."}, {0}, {"(word.)"}, "Wrap in Parentheses"},
      {"en-US", Wrap::SquareBrackets, {"word \u2014"}, {0}, {"[word \u2014]"}, "Wrap in Square Brackets"},
      {"es", Wrap::QuestionMarks, {"Qu\u00E9", "hora,", "es"}, {0, 1}, {"\u00BFQu\u00E9", "hora?", "Es"},
       "Wrap in Question Marks"},
      {"es", Wrap::QuestionMarks, {"Qu\u00E9", "hora.", "es"}, {0, 1}, {"\u00BFQu\u00E9", "hora?", "es"},
       "Wrap in Question Marks"},
      {"es", Wrap::QuestionMarks, {"\u00A1Hola", "amigo"}, {0}, {"\u00BFHola?", "Amigo"}, "Wrap in Question Marks"},
      {"es", Wrap::ExclamationMarks, {"\u00BFQu\u00E9", "va"}, {0}, {"\u00A1Qu\u00E9!", "Va"},
       "Wrap in Exclamation Marks"},
      {"es", Wrap::QuestionMarks, {"Qu\u00E9?", "va"}, {0}, {"\u00BFQu\u00E9?", "va"}, "Wrap in Question Marks"},
      {"es", Wrap::QuestionMarks, {"\u00BFQu\u00E9?", "va"}, {0}, {"\u00BFQu\u00E9?", "va"}, nullptr},
      {"es", Wrap::QuestionMarks, {"\u00BFQu\u00E9", "hora?"}, {0, 1}, {"\u00BFQu\u00E9", "hora?"}, nullptr},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE((c.before.join('|') + " " + c.language).toStdString());
    file_->setLanguage(QString::fromLatin1(c.language));
    setTexts(c.before);
    const int n = int(c.before.size());
    host_->locates.clear();
    const int clears = host_->selectionClears;
    const int stampsBefore = stamps_;

    commands_->wrapWords(c.wrap, wordsAt(c.selected));
    const qint64 writes = db_->pendingWriteCount();
    EXPECT_EQ(texts(n), c.after);
    EXPECT_EQ(host_->selectionClears, clears + 1);
    EXPECT_TRUE(host_->locates.empty());
    EXPECT_EQ(host_->resumes, 0);
    if (!c.action) {
      EXPECT_FALSE(undo_.canUndo());
      EXPECT_EQ(stamps_, stampsBefore);
      EXPECT_EQ(writes, 0);
      continue;
    }
    EXPECT_EQ(undo_.undoActionName(), QString::fromLatin1(c.action));
    EXPECT_EQ(undo_.undoCount(), 1u);
    EXPECT_EQ(stamps_, stampsBefore + 1);
    EXPECT_EQ(writes, 1);

    undo_.undo();
    EXPECT_EQ(texts(n), c.before);
    EXPECT_EQ(host_->locates, std::vector<qint64>{0});
    EXPECT_EQ(host_->selectionClears, clears + 1);

    undo_.redo();
    EXPECT_EQ(texts(n), c.after);
    EXPECT_EQ(undo_.undoActionName(), QString::fromLatin1(c.action));
    undo_.undo();
    undo_.removeAllActions();
    settle();
  }
}

// Typed quotes and brackets reach the wraps through the punctuation command, which resumes after.
TEST_F(WordPunctuationCommandsTest, TypedQuotesAndBracketsWrap) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"(", u"(word)"}, {u"[", u"[word]"}, {u"\"", u"\u201Cword\u201D"}, {u"'", u"\u2018word\u2019"}};
  for (const auto& [mark, expected] : cases) {
    setTexts({"word"});
    host_->resumes = 0;
    commands_->editWords(wordsAt({0}), QString::fromUtf16(mark));
    EXPECT_EQ(texts(1), QStringList{QString::fromUtf16(expected)});
    EXPECT_EQ(host_->resumes, 1);
  }
}

}  // namespace
