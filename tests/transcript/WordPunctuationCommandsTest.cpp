// The punctuation commands and the wraps on live words over the in-memory store, with the case
// commands changing the next word: the texts written (the word and the next word in one update),
// the undo step and its name, undo putting the records back and locating to the word, redo giving
// the same texts; the refusals and the commands that hand over to the join.

#include "WordCommandsFixture.h"

#include "transcript/WordBoundaryCommands.h"
#include "transcript/WordCaseCommands.h"
#include "transcript/WordPunctuationCommands.h"
#include "transcript/WordRecordWriter.h"

#include <gtest/gtest.h>

namespace {

using wordpunctuation::Wrap;

class WordPunctuationCommandsTest : public WordCommandsFixture {
 protected:
  void SetUp() override {
    WordCommandsFixture::SetUp();
    if (HasFatalFailure()) return;
    caseCommands_ = std::make_unique<WordCaseCommands>(context());
    boundaryCommands_ = std::make_unique<WordBoundaryCommands>(context());
    WordPunctuationCommands::Hooks hooks;
    hooks.joinWords = [this](const WordList& joined, const QString& withString) {
      joins_.push_back({joined, withString});
      boundaryCommands_->joinWords(joined, withString);
    };
    hooks.changeNextWordCase = [this](const QBWordPtr& next, wordcase::NextWordCase kind, WordRecordWriter& writer) {
      return caseCommands_->changeNextWordCase(next, kind, writer);
    };
    commands_ = std::make_unique<WordPunctuationCommands>(context(), std::move(hooks));
  }

  // One speaker range from 0 and one from 4 s (w4 on).
  void setTexts(const char* language, const QStringList& texts) { WordCommandsFixture::setTexts(language, texts, {0, 4000}); }
  qsizetype count(const QString& call) const { return host_->calls.count(call); }

  std::unique_ptr<WordCaseCommands> caseCommands_;
  std::unique_ptr<WordBoundaryCommands> boundaryCommands_;
  std::unique_ptr<WordPunctuationCommands> commands_;
  std::vector<std::pair<WordList, QString>> joins_;
};

struct MarkCase {
  const char* language;
  QStringList before;  // the mark goes on w1
  const char16_t* mark;
  QStringList after;
};

// Each mark writes the word and the next word in one update, is one step "Edit Punctuation"
// whose undo puts both back and locates to the word, and whose redo gives the same texts again.
TEST_F(WordPunctuationCommandsTest, MarkOnOneWordUndoneAndRedone) {
  const MarkCase cases[] = {
      {"en-US", {"a", "word", "next"}, u".", {"a", "word.", "Next"}},
      {"en-US", {"a", "word,", "next"}, u".", {"a", "word.", "Next"}},
      {"en-US", {"a", "word.", "Next"}, u",", {"a", "word,", "next"}},
      {"en-US", {"a", "word.", "I"}, u",", {"a", "word,", "I"}},
      {"en-US", {"a", "word.", "NASA"}, u",", {"a", "word,", "NASA"}},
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
    setTexts(c.language, c.before);

    commands_->editWords(at({1}), QString::fromUtf16(c.mark));
    EXPECT_EQ(db_->pendingWriteCount(), 1);  // the word and the next word in one update
    EXPECT_EQ(texts(), c.after);
    EXPECT_EQ(undo_->undoActionName(), "Edit Punctuation");
    EXPECT_EQ(undo_->undoCount(), 1u);
    EXPECT_EQ(stamps_, 1);
    EXPECT_EQ(count("resume"), 1);
    EXPECT_EQ(count("locate 1000"), 0);

    undo_->undo();
    EXPECT_EQ(texts(), c.before);
    EXPECT_EQ(count("locate 1000"), 1);

    undo_->redo();
    EXPECT_EQ(texts(), c.after);
    EXPECT_EQ(count("locate 1000"), 2);
    EXPECT_EQ(count("resume"), 1);
    EXPECT_EQ(undo_->undoActionName(), "Edit Punctuation");
    undo_->undo();
    settle();
  }
}

// The next word is changed only within the same speaker range; the relayout takes the next word
// with the punctuated one, and a changed page redraws the captions.
TEST_F(WordPunctuationCommandsTest, NextWordAndCaptionPages) {
  setTexts("en-US", {"w0", "w1", "w2", "end", "next"});
  commands_->editWords(at({3}), ".");
  EXPECT_EQ(texts(), (QStringList{"w0", "w1", "w2", "end.", "next"}));
  EXPECT_EQ(count("relayout w3"), 1);
  undo_->undo();
  EXPECT_EQ(texts(), (QStringList{"w0", "w1", "w2", "end", "next"}));

  setTexts("en-US", {"a", "word", "next"});
  host_->relayoutChangesPages = true;
  commands_->editWords(at({1}), ".");
  EXPECT_EQ(host_->calls.mid(0, 3), (QStringList{"relayout w1,w2", "reloadRows w1", "reloadCaptions"}));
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
    setTexts("en-US", c.texts);
    commands_->editWords(at(c.selected), QString::fromUtf16(c.mark));
    EXPECT_EQ(db_->pendingWriteCount(), 0);
    EXPECT_EQ(texts(), c.texts);
    EXPECT_EQ(count("beep"), c.beeps);
    EXPECT_EQ(count("resume"), c.resumes);
    EXPECT_FALSE(undo_->canUndo());
    EXPECT_EQ(stamps_, 0);
    EXPECT_TRUE(joins_.empty());
  }
}

// Nothing at all while the file is only viewed or the play position is before the first word.
TEST_F(WordPunctuationCommandsTest, GuardsStopEveryCommand) {
  setTexts("en-US", {"a", "word", "next"});
  for (const bool viewOnly : {true, false}) {
    ad_->setIsViewingOnly(viewOnly);
    ad_->setIsBeforeFirstWord(!viewOnly);
    commands_->editWords(at({1}), ".");
    commands_->editWords(at({1, 2}), "-");
    commands_->editWords(at({1}), "(");
    if (viewOnly) commands_->wrapWords(Wrap::DoubleQuotes, at({1}));
  }
  EXPECT_EQ(texts(), (QStringList{"a", "word", "next"}));
  EXPECT_FALSE(undo_->canUndo());
  EXPECT_TRUE(joins_.empty());
  EXPECT_TRUE(host_->calls.isEmpty());
}

// A hyphen or en dash between two words and a German day before its month hand over to the join,
// which names and undoes its own step.
TEST_F(WordPunctuationCommandsTest, JoinsHandOverToTheJoin) {
  const struct {
    const char* language;
    QStringList before;
    std::initializer_list<int> selected;
    const char16_t* mark;
    QStringList after;
  } cases[] = {
      {"en-US", {"sun-", "flower.", "x"}, {0, 1}, u"-", {"sun-flower.", "x"}},
      {"en-US", {"well,", "known"}, {0, 1}, u"\u2013", {"well\u2013known"}},
      {"de", {"am", "3", "Januar", "x"}, {1}, u".", {"am", "3.\u00A0Januar", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.before.join('|') + " + " + QString::fromUtf16(c.mark)).toStdString());
    setTexts(c.language, c.before);
    commands_->editWords(at(c.selected), QString::fromUtf16(c.mark));
    EXPECT_EQ(texts(), c.after);
    EXPECT_EQ(undo_->undoActionName(), "Join Words");
    EXPECT_EQ(undo_->undoCount(), 1u);
    // The join resumes and so does the command; the second finds the player running.
    EXPECT_EQ(count("resume"), 2);
    undo_->undo();
    EXPECT_EQ(texts(), c.before);
    settle();
  }
  // The day of one speaker does not join a month spoken by the next.
  setTexts("de", {"w0", "w1", "w2", "3", "Januar"});
  commands_->editWords(at({3}), ".");
  EXPECT_EQ(texts(), (QStringList{"w0", "w1", "w2", "3.", "Januar"}));
  EXPECT_EQ(undo_->undoActionName(), "Edit Punctuation");
}

struct WrapCase {
  const char* language;
  Wrap wrap;
  QStringList before;
  std::initializer_list<int> selected;
  QStringList after;
  const char* action;  // null: nothing written nor registered
};

// Every wrap writes the first and last words (and a capitalised next word) in one update as one
// named step; undo puts them back and locates to the first word, redo wraps again.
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
    setTexts(c.language, c.before);

    commands_->wrapWords(c.wrap, at(c.selected));
    const qint64 writes = db_->pendingWriteCount();
    EXPECT_EQ(texts(), c.after);
    EXPECT_EQ(host_->calls.value(0), "clearSelection");
    EXPECT_EQ(count("resume"), 0);
    if (!c.action) {
      EXPECT_EQ(host_->calls, QStringList{"clearSelection"});
      EXPECT_FALSE(undo_->canUndo());
      EXPECT_EQ(stamps_, 0);
      EXPECT_EQ(writes, 0);
      continue;
    }
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(undo_->undoActionName(), QString::fromLatin1(c.action));
    EXPECT_EQ(undo_->undoCount(), 1u);
    EXPECT_EQ(stamps_, 1);
    EXPECT_EQ(count("locate 0"), 0);

    undo_->undo();
    EXPECT_EQ(texts(), c.before);
    EXPECT_EQ(count("locate 0"), 1);
    EXPECT_EQ(count("clearSelection"), 1);

    undo_->redo();
    EXPECT_EQ(texts(), c.after);
    EXPECT_EQ(count("locate 0"), 2);
    EXPECT_EQ(undo_->undoActionName(), QString::fromLatin1(c.action));
    undo_->undo();
    settle();
  }
}

// Typed quotes and brackets reach the wraps through the punctuation command, which resumes after.
TEST_F(WordPunctuationCommandsTest, TypedQuotesAndBracketsWrap) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"(", u"(word)"}, {u"[", u"[word]"}, {u"\"", u"\u201Cword\u201D"}, {u"'", u"\u2018word\u2019"}};
  for (const auto& [mark, expected] : cases) {
    setTexts("en-US", {"word"});
    commands_->editWords(at({0}), QString::fromUtf16(mark));
    EXPECT_EQ(texts(), QStringList{QString::fromUtf16(expected)});
    EXPECT_EQ(count("resume"), 1);
  }
}

}  // namespace
