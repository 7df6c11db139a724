// The case commands over the in-memory store: which words each one changes in each language, the
// texts written, the refresh, the named undo step and its undo and redo; the capital rules the
// other word commands share, and the editing panel's tests.

#include "WordCommandsFixture.h"

#include "transcript/WordCapitals.h"
#include "transcript/WordCase.h"
#include "transcript/WordCaseCommands.h"
#include "transcript/WordRecordWriter.h"

namespace {

enum class Command { Lowercase, UppercaseFirst, UppercaseFirstKeepingRemainder, UppercaseAll };

class WordCaseCommandsTest : public WordCommandsFixture {
 protected:
  void run(WordCaseCommands& commands, Command command, const WordList& words, bool shouldReloadRow = true) {
    switch (command) {
      case Command::Lowercase: return commands.editWordsToLowercase(words, shouldReloadRow);
      case Command::UppercaseFirst: changed_ = commands.editWordsToUppercaseFirst(words, shouldReloadRow, true); return;
      case Command::UppercaseFirstKeepingRemainder:
        changed_ = commands.editWordsToUppercaseFirst(words, shouldReloadRow, false);
        return;
      case Command::UppercaseAll: return commands.editWordsToUppercaseAll(words, shouldReloadRow);
    }
  }
  bool changed_ = false;
};

QString actionName(Command command) {
  switch (command) {
    case Command::Lowercase: return QStringLiteral("Lowercase All");
    case Command::UppercaseFirst:
    case Command::UppercaseFirstKeepingRemainder: return QStringLiteral("Uppercase First Character(s)");
    case Command::UppercaseAll: return QStringLiteral("Uppercase All");
  }
  return {};
}

// Each case: the command on all the words, then undo, then redo, checked in memory and in the store.
TEST_F(WordCaseCommandsTest, CommandsByLanguageWithUndoAndRedo) {
  struct Case {
    const char* language;
    Command command;
    QStringList before;
    QStringList after;  // equal to `before`: nothing changes and no step is registered
    QStringList redone = {};  // when the redo differs: it lower-cases the remainder
  };
  const Case cases[] = {
      // The English pronoun keeps its capital, also before punctuation; in German it is a word.
      {"en-US", Command::Lowercase, {"I", "I'm", "I’ll", "I,"}, {"I", "I'm", "I’ll", "I,"}},
      {"en-GB", Command::Lowercase, {"I", "Hello"}, {"I", "hello"}},
      {"de", Command::Lowercase, {"I"}, {"i"}},
      // A capital second character marks an acronym or a mixed form, in any language.
      {"en-US", Command::Lowercase, {"TV", "NASA", "iPhone", "McDonald"}, {"TV", "NASA", "iPhone", "mcdonald"}},
      {"fr", Command::Lowercase, {"“TV”", "«Paris»"}, {"“TV”", "«paris»"}},
      {"en-US", Command::UppercaseFirst, {"hELLO", "“quote”", "...and"}, {"Hello", "“Quote”", "...And"}},
      {"nl", Command::UppercaseFirst, {"ijsland", "ij"}, {"IJsland", "IJ"}},
      {"en-US", Command::UppercaseFirst, {"ijs"}, {"Ijs"}},
      {"en-US", Command::UppercaseFirst, {"Hello"}, {"Hello"}},
      {"en-US", Command::UppercaseFirstKeepingRemainder, {"HeLLo", "wORLD"}, {"HeLLo", "WORLD"}, {"Hello", "World"}},
      {"en-US", Command::UppercaseFirst, {"HeLLo", "—"}, {"Hello", "—"}},
      // Upper-case all writes a word that is already upper-case, and changes lengths.
      {"en-US", Command::UppercaseAll, {"TV", "straße"}, {"TV", "STRASSE"}},
      // Empty texts are skipped and keep their places, so undo restores every word at its index.
      {"en-US", Command::Lowercase, {"", "Abc", "", "Def"}, {"", "abc", "", "def"}},
      {"en-US", Command::UppercaseAll, {"ab", "", "cd"}, {"AB", "", "CD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.language, c.before.join(' ')).toStdString());
    open(QString::fromLatin1(c.language));
    std::vector<WordFields> entries;
    for (int i = 0; i < c.before.size(); ++i) entries.push_back({"", c.before[i]});
    std::vector<QByteArray> uuids;
    for (int i = 0; i < c.before.size(); ++i) uuids.push_back(QStringLiteral("w%1").arg(i).toLatin1());
    for (size_t i = 0; i < entries.size(); ++i) entries[i].uuid = uuids[i].constData();
    setWords(entries);
    WordCaseCommands commands(context());
    const bool changes = c.before != c.after || c.command == Command::UppercaseAll;

    run(commands, c.command, allWords());
    EXPECT_EQ(names(), c.after);
    EXPECT_EQ(storedNames(), c.after);
    if (c.command == Command::UppercaseFirst || c.command == Command::UppercaseFirstKeepingRemainder)
      EXPECT_EQ(changed_, changes);
    if (!changes) {
      EXPECT_EQ(undo_->undoCount(), 0u);
      EXPECT_EQ(stamps_, 0);
      EXPECT_TRUE(host_->calls.isEmpty()) << host_->calls.join(" | ").toStdString();
      continue;
    }
    ASSERT_EQ(undo_->undoCount(), 1u);
    EXPECT_EQ(undo_->undoActionName(), actionName(c.command));
    EXPECT_EQ(stamps_, 1);

    undo_->undo();
    EXPECT_EQ(names(), c.before);
    EXPECT_EQ(storedNames(), c.before);
    EXPECT_EQ(undo_->redoActionName(), actionName(c.command));

    undo_->redo();
    const QStringList redone = c.redone.isEmpty() ? c.after : c.redone;
    EXPECT_EQ(names(), redone);
    EXPECT_EQ(storedNames(), redone);
    EXPECT_EQ(undo_->undoActionName(), actionName(c.command));
    EXPECT_EQ(stamps_, 3);
  }
}

// The refresh: caption names first, a relayout only when a length changed; then resume, or locate
// when redoing (not for lower-case); the undo lays out again and locates.
TEST_F(WordCaseCommandsTest, RefreshRelayoutLocateAndResume) {
  setWords({{"a", "straße", 1000, 1500}, {"b", "Weg", 2000, 2500}});
  host_->relayoutChangesPages = true;
  WordCaseCommands commands(context());

  commands.editWordsToUppercaseAll(allWords(), true);
  EXPECT_EQ(host_->calls, QStringList({"nameCaptions a,b", "relayout a,b", "reloadRows a,b", "reloadCaptions", "resume"}));
  host_->calls.clear();
  undo_->undo();
  EXPECT_EQ(names(), QStringList({"straße", "Weg"}));
  EXPECT_EQ(host_->calls, QStringList({"nameCaptions a,b", "relayout a,b", "reloadRows a,b", "reloadCaptions", "locate 1000"}));
  host_->calls.clear();
  undo_->redo();
  EXPECT_EQ(host_->calls, QStringList({"nameCaptions a,b", "relayout a,b", "reloadRows a,b", "reloadCaptions", "locate 1000"}));

  // Same lengths: no relayout. Lower-case neither locates when redone nor resumes then.
  setWords({{"a", "Hello", 1000, 1500}, {"b", "World", 2000, 2500}});
  host_->calls.clear();
  commands.editWordsToLowercase(allWords(), true);
  EXPECT_EQ(host_->calls, QStringList({"nameCaptions a,b", "reloadRows a,b", "resume"}));
  undo_->undo();
  host_->calls.clear();
  undo_->redo();
  EXPECT_EQ(names(), QStringList({"hello", "world"}));
  EXPECT_EQ(host_->calls, QStringList({"nameCaptions a,b", "reloadRows a,b"}));
}

// The redo of upper-case first lower-cases the remainder even when the command kept it.
TEST_F(WordCaseCommandsTest, RedoOfUppercaseFirstLowercasesTheRemainder) {
  setWords({{"a", "mIXED"}});
  WordCaseCommands commands(context());
  EXPECT_TRUE(commands.editWordsToUppercaseFirst(allWords(), true, false));
  EXPECT_EQ(names(), QStringList({"MIXED"}));
  undo_->undo();
  EXPECT_EQ(storedNames(), QStringList({"mIXED"}));
  undo_->redo();
  EXPECT_EQ(names(), QStringList({"Mixed"}));
  EXPECT_EQ(storedNames(), QStringList({"Mixed"}));
}

// Called by another command to fix one word's capital: the word is changed and written, nothing
// else happens and nothing is registered.
TEST_F(WordCaseCommandsTest, WithoutRowReloadOnlyChangesAndWrites) {
  setWords({{"a", "Hello"}, {"b", "world"}});
  WordCaseCommands commands(context());
  commands.editWordsToLowercase(words({"a"}), false);
  EXPECT_TRUE(commands.editWordsToUppercaseFirst(words({"b"}), false, false));
  EXPECT_FALSE(commands.editWordsToUppercaseFirst(words({"b"}), false, false));
  EXPECT_EQ(storedNames(), QStringList({"hello", "World"}));
  EXPECT_EQ(record("a"), clouddb::Value(clouddb::Value::Object{{"name", "hello"}, {"start", 0}, {"end", 600}, {"status", 1}}));
  EXPECT_EQ(undo_->undoCount(), 0u);
  EXPECT_EQ(stamps_, 0);
  EXPECT_TRUE(host_->calls.isEmpty());

  // No words: lower-case and upper-case first register nothing; upper-case all still makes a step.
  commands.editWordsToLowercase({}, true);
  EXPECT_FALSE(commands.editWordsToUppercaseFirst({}, true, true));
  EXPECT_EQ(undo_->undoCount(), 0u);
  commands.editWordsToUppercaseAll({}, true);
  EXPECT_EQ(undo_->undoCount(), 1u);
  EXPECT_EQ(undo_->undoActionName(), "Uppercase All");
}

// The next word's case for a command that adds or removes a sentence end: the live word changes,
// its text goes into the caller's update, and nothing is registered.
TEST_F(WordCaseCommandsTest, NextWordCaseGoesIntoTheCallersUpdate) {
  struct Case {
    const char* language;
    wordcase::NextWordCase kind;
    QString before;
    QString groupOfPrevious;  // the next word is in group "g"; empty: no group
    QString after;            // empty: no change
  };
  using K = wordcase::NextWordCase;
  const Case cases[] = {
      {"en-US", K::Capitalise, "word", "", "Word"},
      {"en-US", K::Capitalise, "wORD", "", "WORD"},
      {"en-US", K::Capitalise, "Word", "", ""},
      {"en-US", K::Lowercase, "Word", "", "word"},
      {"en-US", K::Lowercase, "I", "", ""},
      {"en-US", K::Lowercase, "NASA", "", ""},
      {"de", K::Lowercase, "Wort", "", ""},
      {"en-US", K::Lowercase, "Word", "other", ""},  // the first word of its group
      {"en-US", K::Lowercase, "Word", "g", "word"},  // inside its group
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.language, c.before).toStdString());
    open(QString::fromLatin1(c.language));
    setWords({{"p", "end.", 0, 0, c.groupOfPrevious}, {"n", c.before, 0, 0, c.groupOfPrevious.isEmpty() ? "" : "g"}});
    WordCaseCommands commands(context());
    WordRecordWriter writer;
    const auto change = commands.changeNextWordCase(word("n"), c.kind, writer);
    EXPECT_EQ(change.has_value(), !c.after.isEmpty());
    EXPECT_EQ(word("n")->name(), c.after.isEmpty() ? c.before : c.after);
    if (change) {
      EXPECT_EQ(change->before, c.before);
      EXPECT_EQ(change->word, word("n"));
      ASSERT_EQ(writer.values().size(), 1u);
      EXPECT_EQ(writer.values().begin()->first, "words/n/name");
    } else {
      EXPECT_TRUE(writer.isEmpty());
    }
    EXPECT_EQ(undo_->undoCount(), 0u);
  }
}

TEST_F(WordCaseCommandsTest, GroupsKeepTheirFirstCapital) {
  setWords({{"a", "Hello", 0, 0, "g"}, {"b", "World", 0, 0, "g"}, {"c", "Foo", 0, 0, "h"}, {"d", "Bar"}, {"e", ""}});
  WordCaseCommands commands(context());
  EXPECT_FALSE(commands.canLowercaseWord(word("a")));  // grouped first word of the file
  EXPECT_TRUE(commands.canLowercaseWord(word("b")));
  EXPECT_FALSE(commands.canLowercaseWord(word("c")));  // first word of a group
  EXPECT_TRUE(commands.canLowercaseWord(word("d")));
  EXPECT_FALSE(commands.canLowercaseWord(word("e")));
  EXPECT_FALSE(commands.canLowercaseWord(nullptr));
}

// In Dutch the capital for "’s" goes to the next word of its speaker range.
TEST_F(WordCaseCommandsTest, DutchCliticPassesTheCapitalOnWithinItsRange) {
  open("nl");
  setWords({{"s1", "’s", 0, 500}, {"m", "morgens", 1000, 1500}, {"s2", "’s", 2000, 2500}, {"n", "nachts", 3000, 3500},
            {"s3", "'t", 4000, 4500}},
           {0, 3000});
  WordCaseCommands commands(context());
  EXPECT_EQ(commands.wordTakingCapitalForWord(word("s1")), word("m"));
  EXPECT_EQ(commands.wordTakingCapitalForWord(word("s2")), word("s2"));  // end of its range
  EXPECT_EQ(commands.wordTakingCapitalForWord(word("s3")), word("s3"));  // last word of the file
  EXPECT_EQ(commands.wordTakingCapitalForWord(word("m")), word("m"));
  open("de");
  setWords({{"s1", "’s", 0, 500}, {"m", "morgens", 1000, 1500}});
  EXPECT_EQ(WordCaseCommands(context()).wordTakingCapitalForWord(word("s1")), word("s1"));
}

TEST(WordCaseRules, PanelTests) {
  auto make = [](std::initializer_list<const char*> texts) {
    WordList out;
    for (const char* text : texts) {
      auto word = std::make_shared<QBWord>();
      word->setName(QString::fromUtf8(text));
      out.push_back(word);
    }
    return out;
  };
  struct Case {
    WordList words;
    bool lower, upperFirst, upperAll, deletePunctuation;
  };
  const Case cases[] = {
      {make({"hello"}), false, true, true, false},
      {make({"Hello"}), true, false, true, false},
      {make({"HeLLo"}), true, true, true, false},
      {make({"I"}), true, false, false, false},  // enabled although the English command keeps it
      {make({"TV"}), true, true, false, false},
      {make({"“quote”"}), false, true, true, true},
      {make({"word."}), false, true, true, true},
      {make({" word"}), false, true, true, false},  // whitespace is not punctuation
      {make({"—"}), false, false, false, true},
      {make({"", "123"}), false, false, false, false},
      {make({"123", "ok,"}), false, true, true, true},
      {make({}), false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.empty() ? std::string("none") : c.words.back()->name().toStdString());
    EXPECT_EQ(wordcase::canLowercaseWords(c.words), c.lower);
    EXPECT_EQ(wordcapitals::canUppercaseFirstWords(c.words), c.upperFirst);
    EXPECT_EQ(wordcase::canUppercaseAllWords(c.words), c.upperAll);
    EXPECT_EQ(wordcase::canDeletePunctuation(c.words), c.deletePunctuation);
  }
}

}  // namespace
