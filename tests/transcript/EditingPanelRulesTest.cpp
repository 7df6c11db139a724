// The editing panel's rules: which buttons a selection and the editing state enable, and the
// titles, tool tips and places that follow the file's language.
#include <gtest/gtest.h>

#include "transcript/EditingPanelRules.h"

#include <set>

namespace ep = editingpanel;

namespace {

// A file with a transcript, the playhead on a word, editable; every word command answers yes.
ep::EditingFacts editable(QStringList texts, QString language = QStringLiteral("en-US")) {
  // Starting from full permission lets a test switch off one fact and put the change in the result
  // down to it.
  ep::EditingFacts f;
  f.hasTranscript = true;
  f.language = std::move(language);
  f.texts = std::move(texts);
  f.canLowercase = f.canUppercaseFirst = f.canUppercaseAll = f.canDeletePunctuation = true;
  return f;
}

// Reduces the options to a set of tags, so that one comparison covers every button: one wrongly
// enabled fails the test as surely as one missing. Tags run from 1 to kButtonCount inclusive.
std::set<int> enabledTags(const ep::EditingOptions& o) {
  std::set<int> tags;
  for (int tag = 1; tag <= ep::kButtonCount; ++tag)
    if (o.isEnabled(tag)) tags.insert(tag);
  return tags;
}

// The complement within the same tag range, for cases where most buttons stay on; allBut({kJoin})
// holds kButtonCount - 1 tags.
std::set<int> allBut(std::initializer_list<int> off) {
  std::set<int> tags;
  for (int tag = 1; tag <= ep::kButtonCount; ++tag) tags.insert(tag);
  for (int tag : off) tags.erase(tag);
  return tags;
}

}  // namespace

TEST(EditingPanelEnabling, StatesThatDisableEveryButton) {
  struct Case {
    const char* name;
    void (*change)(ep::EditingFacts&);
  };
  const Case cases[] = {
      {"no transcript", [](ep::EditingFacts& f) { f.hasTranscript = false; }},
      {"before the first word", [](ep::EditingFacts& f) { f.isBeforeFirstWord = true; }},
      {"viewing only", [](ep::EditingFacts& f) { f.isViewingOnly = true; }},
      {"caption popover open", [](ep::EditingFacts& f) { f.captionEditorPopoverOpen = true; }},
      // Not editable outweighs a running edit: the edit button goes off too.
      {"viewing only while editing", [](ep::EditingFacts& f) { f.isViewingOnly = f.isEditing = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ep::EditingFacts f = editable({QStringLiteral("word")});
    c.change(f);
    const ep::EditingOptions o = ep::editingOptions(f);
    EXPECT_EQ(enabledTags(o), std::set<int>{});
    // The flag must be off as well, since an empty set alone would also fit a running edit, where
    // the edit button is left as it is.
    EXPECT_FALSE(o.editButtonLeftAsIs);
    EXPECT_FALSE(o.paragraphBreakStateSet);
  }
  // No file: the defaults, with nothing selected.
  EXPECT_EQ(enabledTags(ep::editingOptions({})), std::set<int>{});
}

TEST(EditingPanelEnabling, EditingAndOverriddenWordsLeaveOnlyTheEditButton) {
  ep::EditingFacts editing = editable({QStringLiteral("word")});
  editing.isEditing = true;
  const ep::EditingOptions whileEditing = ep::editingOptions(editing);
  // During an edit the edit button is reported through this flag and not through its enabled tag,
  // which is why the set below is empty.
  EXPECT_TRUE(whileEditing.editButtonLeftAsIs);
  EXPECT_EQ(enabledTags(whileEditing), std::set<int>{});

  ep::EditingFacts overridden = editable({QStringLiteral("one"), QStringLiteral("two")});
  overridden.containsOverriddenWord = true;
  const ep::EditingOptions o = ep::editingOptions(overridden);
  EXPECT_FALSE(o.editButtonLeftAsIs);
  EXPECT_EQ(enabledTags(o), std::set<int>{ep::kEdit});
}

// The rule looks at the end of the text. With "word," the comma button goes off and the period
// stays on, so a mark can still be followed by a different one. Join is off in every case because
// it needs exactly two words.
TEST(EditingPanelEnabling, SingleWordDisablesOnlyTheMarksItAlreadyEndsWith) {
  struct Case {
    QString text;
    std::set<int> enabled;
  };
  const Case cases[] = {
      {QStringLiteral("word"), allBut({ep::kJoin})},
      {QStringLiteral("word,"), allBut({ep::kJoin, ep::kComma})},
      {QStringLiteral("word."), allBut({ep::kJoin, ep::kPeriod})},
      {QStringLiteral("word…"), allBut({ep::kJoin, ep::kEllipsis})},
      {QStringLiteral("word;"), allBut({ep::kJoin, ep::kSemicolon})},
      {QStringLiteral("word:"), allBut({ep::kJoin, ep::kColon})},
      {QStringLiteral("word?"), allBut({ep::kJoin, ep::kQuestionMark})},
      {QStringLiteral("word!"), allBut({ep::kJoin, ep::kExclamationMark})},
      // A closing quote or guillemet takes no semicolon or colon after it.
      {QStringLiteral("“word”"), allBut({ep::kJoin, ep::kSemicolon, ep::kColon})},
      {QStringLiteral("word’"), allBut({ep::kJoin, ep::kSemicolon, ep::kColon})},
      {QStringLiteral("«word»"), allBut({ep::kJoin, ep::kSemicolon, ep::kColon})},
      // A trailing hyphen still takes another; an em dash does not.
      {QStringLiteral("word-"), allBut({ep::kJoin})},
      {QStringLiteral("word—"), allBut({ep::kJoin, ep::kHyphen})},
      {QString(), allBut({ep::kJoin})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const ep::EditingOptions o = ep::editingOptions(editable({c.text}));
    EXPECT_EQ(enabledTags(o), c.enabled);
    EXPECT_TRUE(o.paragraphBreakStateSet);
  }
}

TEST(EditingPanelEnabling, CaseAndPunctuationButtonsFollowTheWordCommands) {
  ep::EditingFacts f = editable({QStringLiteral("word")});
  // canUppercaseFirst stays true, so kUppercase must stay enabled: the case buttons do not share
  // one permission.
  f.canLowercase = f.canUppercaseAll = f.canDeletePunctuation = false;
  EXPECT_EQ(enabledTags(ep::editingOptions(f)),
            allBut({ep::kJoin, ep::kLowercase, ep::kUppercaseAll, ep::kDeletePunctuation}));
}

TEST(EditingPanelEnabling, ParagraphButtonFollowsTheSingleWord) {
  ep::EditingFacts f = editable({QStringLiteral("word")});
  f.firstWordBeginsParagraph = true;
  EXPECT_TRUE(ep::editingOptions(f).paragraphBreakOn);
  f.firstWordBeginsParagraph = false;
  EXPECT_FALSE(ep::editingOptions(f).paragraphBreakOn);
  // With two words the state is not touched and the button is off.
  f.texts = QStringList{QStringLiteral("a"), QStringLiteral("b")};
  // On while two words are selected, to show that the fact is not carried into the options: the
  // state stays unset and not merely off.
  f.firstWordBeginsParagraph = true;
  const ep::EditingOptions two = ep::editingOptions(f);
  EXPECT_FALSE(two.paragraphBreakStateSet);
  EXPECT_FALSE(two.isEnabled(ep::kParagraphBreak));

  // The argument is the present state, so the tip names what a click would do next: with a break,
  // delete it.
  EXPECT_STREQ(ep::paragraphBreakToolTip(true).text, "Delete paragraph break");
  EXPECT_EQ(ep::paragraphBreakToolTip(true).key, shortcut::kDelete);
  EXPECT_STREQ(ep::paragraphBreakToolTip(false).text, "Add paragraph break");
  EXPECT_EQ(ep::paragraphBreakToolTip(false).key, shortcut::kReturn);
}

// Join and hyphen need exactly two words: two give both, while none or three give neither.
// Question and exclamation marks are offered here only for Spanish, where they wrap the selection.
// French gets neither for two words, whether or not the last one ends in a mark.
TEST(EditingPanelEnabling, SeveralWordsByCountAndLanguage) {
  // On for each selection below that is not a single word, including an empty one. The paragraph
  // break and the comma, which a single word enables, are not among them.
  const std::set<int> common = {ep::kEdit,         ep::kLowercase,    ep::kUppercase,   ep::kUppercaseAll,
                                ep::kDeleteWord,   ep::kDeletePunctuation, ep::kSingleQuotes, ep::kDoubleQuotes,
                                ep::kParentheses, ep::kSquareBrackets};
  const auto with = [&](std::initializer_list<int> more) {
    std::set<int> tags = common;
    tags.insert(more);
    return tags;
  };
  struct Case {
    const char* name;
    QStringList texts;
    QString language;
    std::set<int> enabled;
  };
  // Spanish wrapping counts as present when the first word opens it and the last closes it. "¿hola
  // amigo?" turns the question button off, "hola amigo?" leaves it on, and in "¡hola mi amigo!"
  // the middle word plays no part.
  const Case cases[] = {
      {"two words", {"one", "two"}, "en-GB", with({ep::kJoin, ep::kHyphen})},
      {"three words", {"one", "two", "three"}, "en-GB", common},
      {"two words, French", {"un", "deux?"}, "fr", with({ep::kJoin, ep::kHyphen})},
      {"Spanish, two words unmarked",
       {"hola", "amigo"},
       "es",
       with({ep::kJoin, ep::kHyphen, ep::kQuestionMark, ep::kExclamationMark})},
      {"Spanish, two words in question marks",
       {"¿hola", "amigo?"},
       "es",
       with({ep::kJoin, ep::kHyphen, ep::kExclamationMark})},
      {"Spanish, only the closing mark",
       {"hola", "amigo?"},
       "es",
       with({ep::kJoin, ep::kHyphen, ep::kQuestionMark, ep::kExclamationMark})},
      {"nothing selected", {}, "en-GB", common},
      {"Spanish, nothing selected", {}, "es", with({ep::kQuestionMark, ep::kExclamationMark})},
      {"Spanish, three words in exclamation marks",
       {"¡hola", "mi", "amigo!"},
       "es",
       with({ep::kQuestionMark})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(enabledTags(ep::editingOptions(editable(c.texts, c.language))), c.enabled);
  }
}

// Here the same word is first and last, so both ends are checked on it: "¿hola?" turns the
// question button off, "hola?" does not. In an English file the closing mark alone is enough, as
// "word?" shows above.
TEST(EditingPanelEnabling, SpanishSingleWordNeedsBothMarksToDisable) {
  struct Case {
    QString text;
    bool question;
    bool exclamation;
  };
  const Case cases[] = {
      {QStringLiteral("¿hola?"), false, true},
      {QStringLiteral("hola?"), true, true},
      {QStringLiteral("¿hola"), true, true},
      {QStringLiteral("¡hola!"), true, false},
      {QStringLiteral("hola!"), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const ep::EditingOptions o = ep::editingOptions(editable({c.text}, QStringLiteral("es")));
    EXPECT_EQ(o.isEnabled(ep::kQuestionMark), c.question);
    EXPECT_EQ(o.isEnabled(ep::kExclamationMark), c.exclamation);
  }
}

// The titles show the quotation marks of the file's language. French guillemets point outwards and
// German ones inwards, each pair around a thin space (U+2009); Danish and Spanish get the curly
// quotes although they are not English.
TEST(EditingPanelLanguage, QuoteTitlesAndToolTips) {
  struct Case {
    QString language;
    bool english;
    bool chosen;
    QString single;
    QString dbl;
    const char* singleTip;
  };
  const Case cases[] = {
      {"en-US", true, true, "‘ ’", "“ ”", "Wrap in single quotes"},
      {"da", false, true, "‘ ’", "“ ”", "Wrap in single quotes"},
      {"es", false, true, "‘ ’", "“ ”", "Wrap in single quotes"},
      {"fr", false, true, "‹\u2009›", "«\u2009»", "Wrap in single guillemets"},
      {"de", false, true, "›\u2009‹", "»\u2009«", "Wrap in single guillemets"},
      // Not one of the table's languages, or no file: the buttons keep their titles.
      {"ja", false, false, {}, {}, nullptr},
      {{}, false, false, {}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language.toStdString());
    const ep::PanelLanguage p = ep::panelLanguage(c.language, c.english);
    EXPECT_EQ(p.quotesChosen, c.chosen);
    // Without a choice the panel keeps the titles it has, so the case has none to compare.
    if (!c.chosen) continue;
    EXPECT_EQ(p.singleQuotesTitle, c.single);
    EXPECT_EQ(p.doubleQuotesTitle, c.dbl);
    EXPECT_STREQ(p.singleQuotesToolTip.text, c.singleTip);
    EXPECT_EQ(p.singleQuotesToolTip.key, u'\'');
    EXPECT_EQ(p.doubleQuotesToolTip.key, u'"');
  }
}

// The Spanish marks stand one above the other at x 307 and the hyphen gives way. At its usual
// place it spans x 295 to 321 in the row at y 15, which would overlap the question mark at 307 to
// 333.
TEST(EditingPanelLanguage, SpanishMarksAndFrames) {
  const ep::PanelLanguage es = ep::panelLanguage(QStringLiteral("es"), false);
  EXPECT_TRUE(es.spanish);
  EXPECT_EQ(es.questionMarkTitle, QStringLiteral("¿ ?"));
  EXPECT_EQ(es.exclamationMarkTitle, QStringLiteral("¡ !"));
  EXPECT_STREQ(es.questionMarkToolTip.text, "Wrap in question marks");
  EXPECT_STREQ(es.exclamationMarkToolTip.text, "Wrap in exclamation marks");
  EXPECT_EQ(es.questionMarkFrame, QRect(307, 15, 26, 26));
  EXPECT_EQ(es.exclamationMarkFrame, QRect(307, 49, 26, 26));
  EXPECT_EQ(es.hyphenFrame, QRect(261, 49, 26, 26));

  const ep::PanelLanguage de = ep::panelLanguage(QStringLiteral("de"), false);
  EXPECT_FALSE(de.spanish);
  EXPECT_EQ(de.questionMarkTitle, QStringLiteral("?"));
  EXPECT_STREQ(de.questionMarkToolTip.text, "Add question mark");
  EXPECT_EQ(de.questionMarkFrame, QRect(261, 49, 26, 26));
  EXPECT_EQ(de.exclamationMarkFrame, QRect(295, 49, 26, 26));
  EXPECT_EQ(de.hyphenFrame, QRect(295, 15, 26, 26));
  // The Spanish hyphen takes the place the question mark has elsewhere.
  EXPECT_EQ(es.hyphenFrame, de.questionMarkFrame);
}

TEST(EditingPanelLanguage, BracketTitlesSitHigher) {
  // The offset is chosen by the title's text. Both values are exact in binary, so plain equality
  // works for the doubles.
  EXPECT_EQ(ep::titleOffsetY(QStringLiteral("( )")), -1.5);
  EXPECT_EQ(ep::titleOffsetY(QStringLiteral("[ ]")), -1.5);
  EXPECT_EQ(ep::titleOffsetY(QStringLiteral("?")), -0.5);
}
