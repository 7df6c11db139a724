// The editing panel's controller on a fake panel and recording word commands: what each press
// sends, what a refresh and the language step give the buttons.
#include <gtest/gtest.h>

#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "transcript/EditingPanelController.h"
#include "transcript/EditingPanelRules.h"

#include "EditingPanelFakes.h"

#include <map>

namespace ep = editingpanel;

namespace {

// Runs the editing panel's controller without widgets: a fake panel stores what each button was
// given, and recording commands log what each press sends. The fixture starts with an English file
// that has a transcript and two selected words, the first also being the current word. Tests
// change the app state, selection or language, then call buttonPressed, refreshEditingOptions or
// configureUI and compare the log or the stored values. State changes made straight on the file or
// app state are followed by one of these calls before the panel is checked.
class FakePanel : public EditingPanelView {
 public:
  void setButtonEnabled(int tag, bool enabled) override { enabled_[tag] = enabled; }
  // A tag never set reads as off; the count comes first because at() throws on a missing key.
  bool isButtonEnabled(int tag) const override { return enabled_.count(tag) && enabled_.at(tag); }
  void setButtonState(int tag, bool on) override { state_[tag] = on; }
  bool buttonState(int tag) const override { return state_.count(tag) && state_.at(tag); }
  void setButtonToolTip(int tag, const QString& toolTip) override { toolTips[tag] = toolTip; }
  void setButtonTitle(int tag, const QString& title) override { titles[tag] = title; }
  void setButtonFrame(int tag, const QRect& frame) override { frames[tag] = frame; }

  std::map<int, bool> enabled_;
  std::map<int, bool> state_;
  std::map<int, QString> toolTips;
  std::map<int, QString> titles;
  std::map<int, QRect> frames;
};

// The uuid and the name are the same text, so words stay distinct and can be told apart in the
// log.
QBWordPtr word(const QString& name) {
  auto w = std::make_shared<QBWord>();
  w->setUuid(name);
  w->setName(name);
  return w;
}

struct PanelFixture : ::testing::Test {
  PanelFixture() {
    file->setHasTranscript(true);
    file->setLanguage(QStringLiteral("en-US"));
    ad.setCurrentFile(file);
    commands.selection = {word("one"), word("two")};
    ad.setCurrentWord(commands.selection.front());
    controller.setView(&panel);
  }
  void setLanguage(const QString& language) { file->setLanguage(language); }

  QBFilePtr file = std::make_shared<QBFile>();
  AppState ad;
  FakePanel panel;
  RecordingCommands commands;
  // Declared last because it holds on to ad and commands: members are built in order and destroyed
  // in reverse, so it comes after both and goes before them.
  EditingPanelController controller{ad, commands};
};

}  // namespace

TEST_F(PanelFixture, EachPressSendsItsWordCommandOnTheSelection) {
  // One press and the log it must leave, written as the command with the selected words, then its
  // arguments after a bar. The language matters for tags 10 and 11: Spanish wraps the words in a
  // pair of marks, while English or French just adds the mark. The wrapping commands are followed
  // by resumePlayback. Tags 0 and 21 belong to no command and log nothing.
  struct Case {
    int tag;
    const char* language;
    QStringList log;
  };
  const Case cases[] = {
      {2, "en-US", {"editWordsToLowercase(one two|true)"}},
      {3, "en-US", {"editWordsToUppercaseFirst(one two|true,true)"}},
      {4, "en-US", {"editWordsToUppercaseAll(one two|true)"}},
      {5, "en-US", {"joinWords(one two|'')"}},
      {6, "en-US", {"deletePunctuationForWords(one two)"}},
      {7, "en-US", {"deleteWords(one two)"}},
      {8, "en-US", {"editWords(one two|;)"}},
      {9, "en-US", {"editWords(one two|:)"}},
      {10, "en-US", {"editWords(one two|?)"}},
      {11, "fr", {"editWords(one two|!)"}},
      {10, "es", {"wrapWordsInQuestionMarks(one two)", "resumePlayback"}},
      {11, "es", {"wrapWordsInExclamationMarks(one two)", "resumePlayback"}},
      {12, "en-US", {"editWords(one two|,)"}},
      {13, "en-US", {"editWords(one two|.)"}},
      {14, "en-US", {"editWords(one two|…)"}},
      {15, "en-US", {"editWords(one two|-)"}},
      {16, "de", {"wrapWordsInSingleQuotes(one two)", "resumePlayback"}},
      {17, "en-US", {"wrapWordsInDoubleQuotes(one two)", "resumePlayback"}},
      {18, "en-US", {"wrapWordsInParentheses(one two)", "resumePlayback"}},
      {19, "en-US", {"wrapWordsInSquareBrackets(one two)", "resumePlayback"}},
      {0, "en-US", {}},
      {21, "en-US", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    setLanguage(QLatin1String(c.language));
    // Emptied for each case, so the comparison covers one press only.
    commands.log.clear();
    controller.buttonPressed(c.tag);
    EXPECT_EQ(commands.log, c.log);
  }
}

TEST_F(PanelFixture, EditButtonStartsOrFinishesAnEdit) {
  controller.buttonPressed(ep::kEdit);
  EXPECT_EQ(commands.log, QStringList{"editWordsStartWithMode(0|null)"});

  commands.log.clear();
  // The same button now finishes the edit instead of starting one; the app state's flag decides
  // which.
  ad.setIsEditing(true);
  controller.buttonPressed(ep::kEdit);
  EXPECT_EQ(commands.log, QStringList{"editWordsFinishWithResumePlayback(1)"});

  // Viewing only, or no word at the play time: nothing.
  commands.log.clear();
  // The two presses test one reason each: the first has a current word but is view-only, the
  // second may edit but has no word. The editing flag is still on, so even finishing is held back.
  ad.setIsViewingOnly(true);
  controller.buttonPressed(ep::kEdit);
  ad.setIsViewingOnly(false);
  ad.setCurrentWord(nullptr);
  controller.buttonPressed(ep::kEdit);
  EXPECT_TRUE(commands.log.isEmpty());
}

TEST_F(PanelFixture, ParagraphButtonOnAParagraphStartRemovesTheBreak) {
  QBWordPtr start = word("Start");
  start->setNewParagraph(true);
  commands.selection = {start};
  // The button takes its state from the selected word, which starts a paragraph, so it shows as
  // on.
  controller.refreshEditingOptions();
  ASSERT_TRUE(panel.buttonState(ep::kParagraphBreak));
  EXPECT_TRUE(panel.toolTips[ep::kParagraphBreak].startsWith("Delete paragraph break"));

  // The click has turned the button off before its action runs.
  panel.setButtonState(ep::kParagraphBreak, false);
  controller.buttonPressed(ep::kParagraphBreak);
  EXPECT_EQ(commands.log, QStringList{"deleteParagraphForWord(Start)"});
  EXPECT_FALSE(panel.buttonState(ep::kParagraphBreak));
  // The word began with a break, yet the refresh leaves the button off: the delete has reached the
  // word as well as the log.
  controller.refreshEditingOptions();
  EXPECT_FALSE(panel.buttonState(ep::kParagraphBreak));
  EXPECT_TRUE(panel.toolTips[ep::kParagraphBreak].startsWith("Add paragraph break"));

  // Turned on again: the break comes back on the first selected word.
  commands.log.clear();
  // The press acts on the state the click has already set: on adds a break, off deletes it.
  panel.setButtonState(ep::kParagraphBreak, true);
  controller.buttonPressed(ep::kParagraphBreak);
  EXPECT_EQ(commands.log, QStringList{"addNewParagraphForWord(Start)"});
  EXPECT_TRUE(panel.buttonState(ep::kParagraphBreak));

  // Nothing selected: nothing to break.
  commands.log.clear();
  commands.selection.clear();
  controller.buttonPressed(ep::kParagraphBreak);
  EXPECT_TRUE(commands.log.isEmpty());
}

TEST_F(PanelFixture, RefreshLeavesTheEditButtonAloneDuringAnEdit) {
  controller.refreshEditingOptions();
  EXPECT_TRUE(panel.isButtonEnabled(ep::kEdit));
  EXPECT_TRUE(panel.isButtonEnabled(ep::kJoin));

  ad.setIsEditing(true);
  controller.refreshEditingOptions();
  // It stays on so that the edit can be finished, while the commands on words are off until then.
  EXPECT_TRUE(panel.isButtonEnabled(ep::kEdit));
  EXPECT_FALSE(panel.isButtonEnabled(ep::kJoin));
  EXPECT_FALSE(panel.isButtonEnabled(ep::kLowercase));

  // No file: everything off, the edit button too.
  ad.setCurrentFile(nullptr);
  controller.refreshEditingOptions();
  // Tags count from 1, so the loop includes kButtonCount itself.
  for (int tag = 1; tag <= ep::kButtonCount; ++tag) EXPECT_FALSE(panel.isButtonEnabled(tag)) << tag;
}

TEST_F(PanelFixture, LanguageStepSetsTitlesToolTipsAndFrames) {
  setLanguage(QStringLiteral("de"));
  // The language is read when this runs, so it has to be called again after each change of the
  // file's language.
  controller.configureUI();
  EXPECT_EQ(panel.titles[ep::kSingleQuotes], QStringLiteral("›\u2009‹"));
  EXPECT_EQ(panel.titles[ep::kDoubleQuotes], QStringLiteral("»\u2009«"));
  EXPECT_TRUE(panel.toolTips[ep::kSingleQuotes].startsWith("Wrap in single guillemets"));
  EXPECT_EQ(panel.titles[ep::kQuestionMark], QStringLiteral("?"));
  EXPECT_EQ(panel.frames[ep::kHyphen], QRect(295, 15, 26, 26));
  // Every button has its tool tip, with its keys.
  EXPECT_EQ(panel.toolTips.size(), size_t(ep::kButtonCount));
  // Built with the same helper the tool tips' form comes from, so this checks the text and key
  // chosen for Join, not how they are laid out.
  EXPECT_EQ(panel.toolTips[ep::kJoin], toolTipWithText("Join words", shortcut::kCommand, u'J'));

  setLanguage(QStringLiteral("es"));
  controller.configureUI();
  EXPECT_EQ(panel.titles[ep::kSingleQuotes], QStringLiteral("‘ ’"));
  EXPECT_EQ(panel.titles[ep::kQuestionMark], QStringLiteral("¿ ?"));
  EXPECT_EQ(panel.titles[ep::kExclamationMark], QStringLiteral("¡ !"));
  EXPECT_TRUE(panel.toolTips[ep::kQuestionMark].startsWith("Wrap in question marks"));
  // Frames follow the language too, so they are checked again after the switch to Spanish.
  EXPECT_EQ(panel.frames[ep::kQuestionMark], QRect(307, 15, 26, 26));

  // A language of no quote row leaves the quote titles as they were.
  setLanguage(QStringLiteral("ja"));
  controller.configureUI();
  // These are the Spanish quotes from the step before, so this check depends on that order. The
  // question mark does change, from the Spanish pair back to a single mark.
  EXPECT_EQ(panel.titles[ep::kSingleQuotes], QStringLiteral("‘ ’"));
  EXPECT_EQ(panel.titles[ep::kQuestionMark], QStringLiteral("?"));
}
