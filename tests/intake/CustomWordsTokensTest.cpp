/*
 * Checks a text field in which finished words become pills, each held in the text as one
 * placeholder character with its word in a separate list. Typed text is split at commas into
 * words, and the replacements that result can be replayed on another copy of the text. Further
 * tests cover editing, the commands that end it, and carrying the field's words over to the
 * selected pending files.
 */
#include "intake/CustomWordsTokens.h"
#include "model/QBFilePending.h"

#include <gtest/gtest.h>

namespace {

// The field as words in brackets and typed text as it is: "[one] two".
QString show(const CustomWordsText& field) {
  QString out;
  qsizetype token = 0;
  // The nth placeholder character stands for the nth word, so the walk relies on the two counts
  // being equal.
  for (QChar c : field.text()) out += c == CustomWordsText::kTokenCharacter ? "[" + field.words()[token++] + "]" : QString(c);
  return out;
}

CustomWordsText typed(const QStringList& pills, const QString& text, qsizetype at = -1) {
  CustomWordsText field(pills);
  field.insertText(at < 0 ? field.text().size() : at, text);
  return field;
}

}  // namespace

TEST(CustomWordsTokens, TokenizerCases) {
  struct Case {
    const char* what;
    QStringList pills;
    QString text;
    qsizetype at;  // where the text is typed; -1 the end
    bool trailing;
    QString result;
    qsizetype caret;
  };
  // A caret of -1 means nothing was replaced. Otherwise it counts characters, with a pill as one:
  // "[one] two" puts it at 1, just after the pill.
  const std::vector<Case> cases = {
      {"comma, space, two, then Tab", {}, "one, two", -1, true, "[one][two]", 2},
      {"comma, space, two while typing", {}, "one, two", -1, false, "[one] two", 1},
      {"an existing word typed again disappears", {"Apple"}, "Apple,", -1, false, "[Apple]", 1},
      {"case counts", {"Apple"}, "apple,", -1, false, "[Apple][apple]", 2},
      {"spaces and a comma disappear", {"x"}, "   ,", -1, false, "[x]", 1},
      {"a pasted list in one pass", {}, "a, b, c,", -1, false, "[a][b][c]", 3},
      {"text before a pill is never closed", {"Beta"}, "Alpha", 0, true, "Alpha[Beta]", -1},
      {"a comma in front of a pill", {"Beta"}, "Alpha,", 0, false, "[Alpha][Beta]", 1},
      {"line breaks are trimmed", {}, "\n  New York \n,", -1, false, "[New York]", 1},
      {"nothing typed", {"a"}, "", -1, true, "[a]", -1},
      {"only the trailing run", {"a"}, " b ", -1, true, "[a][b]", 2},
      {"the same word twice in one pass", {}, "x, x, y", -1, true, "[x][y]", 2},
  };
  for (const Case& c : cases) {
    CustomWordsText field = typed(c.pills, c.text, c.at);
    const CustomWordsText::TokenizeResult r = field.tokenizeIncludingTrailingRun(c.trailing);
    EXPECT_EQ(show(field), c.result) << c.what;
    EXPECT_EQ(r.caret, c.caret) << c.what;
  }
}

TEST(CustomWordsTokens, ReplacementsApplyInOrderToAnotherCopy) {
  // The widget applies the same replacements to its own document: positions are those of the text as
  // it stands when each one is applied.
  CustomWordsText field = typed({"k"}, "a,bb, ,c");
  field.insertText(field.text().size(), ", d");
  const CustomWordsText before = field;
  const auto r = field.tokenize(true);
  // After the pill the text is "a,bb, ,c, d", which makes five runs. The blank one counts too: its
  // replacement has no word and only deletes.
  ASSERT_EQ(r.replacements.size(), 5u);
  QString mirror = before.text();
  for (const auto& rep : r.replacements)
    mirror.replace(rep.position, rep.length, rep.word.isEmpty() ? QString() : QString(CustomWordsText::kTokenCharacter));
  field.apply(r.replacements);
  EXPECT_EQ(mirror, field.text());
  EXPECT_EQ(show(field), "[k][a][bb][c][d]");
}

TEST(CustomWordsTokens, EditingRemovesPillsWithTheirWords) {
  CustomWordsText field({"a", "b", "c"});
  // Position 1 is the placeholder of "b", so its word must go with it.
  field.remove(1, 1);
  EXPECT_EQ(field.words(), (QStringList{"a", "c"}));
  // The placeholder character is dropped from inserted text, as it would have no word to stand
  // for.
  field.insertText(1, QString("x") + CustomWordsText::kTokenCharacter);  // a pill cannot be pasted as text
  EXPECT_EQ(show(field), "[a]x[c]");
  // A length past the end removes what there is.
  field.remove(0, 100);
  EXPECT_TRUE(field.words().isEmpty());
}

TEST(CustomWordsTokens, CommandsEndEditing) {
  using customwords::Command;
  const auto a = [](Command c) {
    const auto r = customwords::actionForCommand(c);
    return std::tuple{r.tokenize, r.resetFocus, r.handled};
  };
  EXPECT_EQ(a(Command::InsertNewline), std::tuple(true, true, true));
  EXPECT_EQ(a(Command::InsertTab), std::tuple(true, true, true));
  EXPECT_EQ(a(Command::Cancel), std::tuple(false, true, true));
  EXPECT_EQ(a(Command::Other), std::tuple(false, false, false));
}

TEST(CustomWordsTokens, SyncToOneAndSeveralFiles) {
  const auto files = [](std::vector<QStringList> words) {
    std::vector<QBFilePendingPtr> out;
    for (const auto& w : words) {
      out.push_back(std::make_shared<QBFilePending>());
      out.back()->setCustomWords(w);
    }
    return out;
  };
  {  // Two files: the field showed Alpha, Beta; Alpha deleted and Delta added.
    auto list = files({{"Alpha", "Beta"}, {"Beta", "Alpha", "Gamma"}});
    QStringList shown{"Alpha", "Beta"};
    // The shown list is what the field held before, so comparing it with the new words tells what
    // was deleted and what was added.
    customwords::syncToSelectedFiles(list, {0, 1}, {"Beta", "Delta"}, shown);
    EXPECT_EQ(list[0]->customWords(), (QStringList{"Beta", "Delta"}));
    // Only the changes are applied here: Alpha goes, Delta is appended, and Gamma stays because
    // the field never showed it.
    EXPECT_EQ(list[1]->customWords(), (QStringList{"Beta", "Gamma", "Delta"}));
    EXPECT_EQ(shown, (QStringList{"Beta", "Delta"}));
  }
  {  // One file: every pill deleted, then Return.
    auto list = files({{"a", "b"}, {"c"}});
    QStringList shown{"a", "b"};
    customwords::syncToSelectedFiles(list, {0}, {}, shown);
    EXPECT_TRUE(list[0]->customWords().isEmpty());
    EXPECT_EQ(list[1]->customWords(), QStringList{"c"});
  }
  {  // One file takes the field's order.
    auto list = files({{"a", "b"}});
    QStringList shown{"a", "b"};
    customwords::syncToSelectedFiles(list, {0}, {"b", "a", "z"}, shown);
    EXPECT_EQ(list[0]->customWords(), (QStringList{"b", "a", "z"}));
  }
  {  // No selection or a stale one changes nothing.
    auto list = files({{"a"}});
    QStringList shown{"a"};
    customwords::syncToSelectedFiles(list, {}, {"q"}, shown);
    // Index 4 does not exist, so the whole call is ignored, even for the valid index 0.
    customwords::syncToSelectedFiles(list, {0, 4}, {"q"}, shown);
    EXPECT_EQ(list[0]->customWords(), QStringList{"a"});
    EXPECT_EQ(shown, QStringList{"a"});
  }
  EXPECT_EQ(customwords::placeholderText(), "Enter words, full names or phrases separated by commas");
}
