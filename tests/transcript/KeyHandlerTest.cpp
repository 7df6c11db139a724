/*
 * Checks how key presses turn into commands, first in the plain mapping from a key and a state,
 * then through the key handler and the text view's key rules. The table tests pass hand-built
 * inputs to the keycommands functions and depend on nothing else. The fixture tests send keys to
 * objects that share one AppState, so editing, viewing mode and the block on Return carry over
 * from one press to the next. A fake collects the performed commands in order, and the tests move
 * time forward with a virtual clock.
 */
#include "FakeEditableTextView.h"

#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "support/TestSupport.h"
#include "transcript/KeyHandler.h"

#include <gtest/gtest.h>

namespace {

constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Alt = Qt::AltModifier;
// On macOS Qt reports the Command key as ControlModifier and the Control key as MetaModifier. That
// is why the tests of Control combinations below use Qt::MetaModifier.
constexpr auto Cmd = Qt::ControlModifier;

// Takes the text before the repeat flag, the reverse of their order in KeyInput, because most rows
// give a text and few give a repeat.
KeyInput key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, QString text = {}, bool repeat = false) {
  return {k, mods, repeat, std::move(text)};
}
KeyInput held(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { return key(k, mods, {}, true); }

// Sets a current word and a selection, so that rows are not refused for lack of them. The other
// fields keep their defaults, and a row that needs a button enabled has to switch it on.
KeyState stateIn(QBViewingMode mode) {
  KeyState s;
  s.guards.mode = mode;
  s.hasCurrentWord = true;
  s.hasSelectedWords = true;
  return s;
}
const KeyState T = stateIn(QBViewingModeTranscript);
const KeyState C = stateIn(QBViewingModeCaptions);
KeyState editingIn(KeyState s) {
  s.guards.isEditing = true;
  return s;
}
KeyState viewingOnlyIn(KeyState s) {
  s.guards.isViewingOnly = true;
  return s;
}
// Changes a copy, so the shared T and C stay as they are and a table row can state its differences
// in a single expression.
template <typename F>
KeyState with(KeyState s, F change) {
  change(s);
  return s;
}

// Nothing ends a key without an action. DefaultHandling instead lets the handler go on and type
// the key's text, where the screen allows it.
const KeyCommand kNothing{KeyCommand::Nothing};
const KeyCommand kDefault{KeyCommand::DefaultHandling};

TEST(KeyCommandTable, MapsKeysToCommands) {
  // Each button is enabled in one direction only, moving back a line and merging with the next
  // page. Shift+Right therefore finds its button disabled while Shift+Left and Ctrl+Shift+Right
  // act.
  const KeyState captionButtons = with(C, [](KeyState& s) {
    s.moveWordPreviousLineEnabled = true;
    s.mergePageNextEnabled = true;
  });
  const KeyState customWords = with(T, [](KeyState& s) { s.customWordsEditMode = true; });
  struct Case {
    const char* name;
    KeyInput input;
    KeyState state;
    // The values after the kind are a number, a flag and a text. The number is a direction for
    // moves (-1 back, 1 forward), a length in seconds for a rewind, and for EditWordsStart the
    // edit mode: 0 for the selected words, 1 for Delete, -1 for Forward Delete.
    KeyCommand command;
  };
  // Many rows come in pairs that differ in one thing, such as the mode, a guard, a modifier or the
  // repeat flag, so keep both halves when changing one. Alt+G does nothing in transcript mode and
  // toggles groups in captions mode; held Left repeats but held Ctrl+B does not. With Shift the
  // bracket key arrives as Key_BraceLeft, and a closing bracket is handed on as its opening
  // partner.
  const std::vector<Case> cases = {
      {"held Left repeats", held(Qt::Key_Left), T, {KeyCommand::MoveToWord, -1}},
      {"held Alt+Up repeats", held(Qt::Key_Up, Alt), T, {KeyCommand::MoveToSpeakerRange, -1}},
      {"Shift+Down lowercases", key(Qt::Key_Down, Shift), T, {KeyCommand::Lowercase}},
      {"held Shift+Down does not repeat", held(Qt::Key_Down, Shift), T, kNothing},
      {"Ctrl+F", key(Qt::Key_F, Cmd, "f"), T, kNothing},
      {"Ctrl+G", key(Qt::Key_G, Cmd, "g"), T, kNothing},
      {"Ctrl+V", key(Qt::Key_V, Cmd, "v"), T, kNothing},
      {"F starts an edit with the letter", key(Qt::Key_F, Shift, "F"), T, {KeyCommand::EditWordsStart, 0, false, "F"}},
      {"F while editing", key(Qt::Key_F, {}, "f"), editingIn(T), kNothing},
      {"G while editing", key(Qt::Key_G, {}, "g"), editingIn(T), kNothing},
      {"V while editing", key(Qt::Key_V, {}, "v"), editingIn(T), kNothing},
      {"J while editing", key(Qt::Key_J, {}, "j"), editingIn(T), kNothing},
      {"R while editing", key(Qt::Key_R, {}, "r"), editingIn(T), kNothing},
      {"F viewing only", key(Qt::Key_F, {}, "f"), viewingOnlyIn(T), kNothing},
      {"Alt+G in transcript mode", key(Qt::Key_G, Alt), T, kNothing},
      {"Alt+G in captions mode", key(Qt::Key_G, Alt), C, {KeyCommand::ToggleGroupWords}},
      {"Alt+Space in transcript mode", key(Qt::Key_Space, Alt), T, {KeyCommand::PlaySelection}},
      {"Alt+Space in captions mode", key(Qt::Key_Space, Alt), C, kNothing},
      {"Space", key(Qt::Key_Space), C, {KeyCommand::PlayPauseToggleScrollToGrid, 0, true}},
      {"Space while editing", key(Qt::Key_Space), editingIn(T), kNothing},
      {"Space in the files list with the audio panel open", key(Qt::Key_Space, Alt),
       with(stateIn(QBViewingModeFiles), [](KeyState& s) { s.pendingAudioPanelOpen = true; }),
       {KeyCommand::PendingAudioPlayPause}},
      {"Shift+Left in transcript mode", key(Qt::Key_Left, Shift), T, {KeyCommand::ExtendSelection, -1}},
      {"Shift+Left in captions mode", key(Qt::Key_Left, Shift), captionButtons, {KeyCommand::MoveWordToCaptionLine, -1}},
      {"Shift+Right in captions mode, button disabled", key(Qt::Key_Right, Shift), captionButtons, kNothing},
      {"Ctrl+Shift+Right merges", key(Qt::Key_Right, Cmd | Shift), captionButtons, {KeyCommand::MergeCaptionPage, 1}},
      {"Ctrl+Alt+Left steps a frame", key(Qt::Key_Left, Cmd | Alt), C, {KeyCommand::MoveToVideoFrame, -1}},
      {"Alt+Right in transcript mode", key(Qt::Key_Right, Alt), T, kNothing},
      {"Return edits the selected words", key(Qt::Key_Return), T, {KeyCommand::EditWordsStart, 0}},
      {"keypad Enter too", key(Qt::Key_Enter, Qt::KeypadModifier), T, {KeyCommand::EditWordsStart, 0}},
      {"Return viewing only", key(Qt::Key_Return), viewingOnlyIn(T), kNothing},
      {"Ctrl+Alt+Return: previous speaker", key(Qt::Key_Return, Cmd | Alt), T, {KeyCommand::AddSpeakerRange, 0, true}},
      {"Delete with the custom words in edit mode", key(Qt::Key_Backspace), customWords,
       {KeyCommand::DeleteSelectedCustomWords}},
      {"Delete", key(Qt::Key_Backspace), T, {KeyCommand::EditWordsStart, 1}},
      {"Delete with the custom words in edit mode, viewing only", key(Qt::Key_Backspace), viewingOnlyIn(customWords),
       kNothing},
      {"Alt+Delete", key(Qt::Key_Backspace, Alt), C, {KeyCommand::DeletePunctuation}},
      {"Forward Delete, any modifiers", key(Qt::Key_Delete, Shift | Alt), T, {KeyCommand::EditWordsStart, -1}},
      {"Ctrl+Up without the speaker button", key(Qt::Key_Up, Cmd), T, kNothing},
      {"Ctrl+Up with it", key(Qt::Key_Up, Cmd), with(T, [](KeyState& s) { s.speakerRangeCurrentShown = true; }),
       {KeyCommand::ChangeSpeakerRangeStartToCurrentWord}},
      {"Ctrl+Shift+[ is slower", key(Qt::Key_BraceLeft, Cmd | Shift), T, {KeyCommand::PlaybackRateSlower}},
      {"] wraps in square brackets", key(Qt::Key_BracketRight, {}, "]"), T,
       {KeyCommand::EditWordsWithPunctuation, 0, false, "["}},
      {"Ctrl+Shift+R rewinds 10 s", key(Qt::Key_R, Cmd | Shift), T, {KeyCommand::RewindByTime, 10}},
      {"Ctrl+B", key(Qt::Key_B, Cmd), T, {KeyCommand::ToggleBold}},
      {"held Ctrl+B", held(Qt::Key_B, Cmd), T, kNothing},
      {"B alone is typed", key(Qt::Key_B, {}, "b"), T, kDefault},
      {"Alt+S without the split button", key(Qt::Key_S, Alt), C, kNothing},
      {"Alt+S in transcript mode is typed", key(Qt::Key_S, Alt), T, kDefault},
      {"O is typed", key(Qt::Key_O, {}, "o"), T, kDefault},
      {"Alt+Shift+O deletes the override", key(Qt::Key_O, Alt | Shift), T, {KeyCommand::OverrideDelete}},
      {"Tab", key(Qt::Key_Tab), T, kNothing},
      {"a digit", key(Qt::Key_5, {}, "5"), T, kDefault},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message. The check below does not stop the test, so one run
    // reports every failing row.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keycommands::commandFor(c.input, c.state), c.command);
  }
}

TEST(KeyCommandTable, DetachedViewerAllowList) {
  // The modifiers count as much as the key: Space and Ctrl+R get through, Alt+Space and Ctrl+Alt+R
  // do not. The answer depends on the input alone, so no state is passed.
  const std::vector<std::tuple<const char*, KeyInput, bool>> cases = {
      {"Return", key(Qt::Key_Return), false},
      {"Space", key(Qt::Key_Space), true},
      {"Alt+Space", key(Qt::Key_Space, Alt), false},
      {"Ctrl+R", key(Qt::Key_R, Cmd), true},
      {"Ctrl+Alt+R", key(Qt::Key_R, Cmd | Alt), false},
      {"Ctrl+[", key(Qt::Key_BracketLeft, Cmd), true},
      {"Home", key(Qt::Key_Home), true},
      {"Shift+Home", key(Qt::Key_Home, Shift), false},
      {"Alt+Left", key(Qt::Key_Left, Alt), true},
      {"Shift+Left", key(Qt::Key_Left, Shift), false},
      {"Alt+Down", key(Qt::Key_Down, Alt), true},
      {"Ctrl+Up", key(Qt::Key_Up, Cmd), false},
      {"a letter", key(Qt::Key_A, {}, "a"), false},
  };
  for (const auto& [name, input, allowed] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(keycommands::viewerAllows(input), allowed);
  }
}

TEST(KeyCommandTable, TypedText) {
  // The two flags are editing and viewing only, in that order; either one turns typed text into
  // Nothing in the last two rows.
  EditGuards free{QBViewingModeTranscript, false, false};
  const QString es = QStringLiteral("es");
  const QString en = QStringLiteral("en-US");
  const std::vector<std::tuple<const char*, QString, EditGuards, QString, KeyCommand>> cases = {
      {"? in Spanish", "?", free, es, {KeyCommand::WrapInQuestionMarks}},
      {"\u00BF in Spanish", "\u00BF", free, es, {KeyCommand::WrapInQuestionMarks}},
      {"! in Spanish", "!", free, es, {KeyCommand::WrapInExclamationMarks}},
      {"? in English", "?", free, en, {KeyCommand::EditWordsWithPunctuation, 0, false, "?"}},
      {", in Spanish", ",", free, es, {KeyCommand::EditWordsWithPunctuation, 0, false, ","}},
      {"a guillemet", "\u00AB", free, en, {KeyCommand::EditWordsWithPunctuation, 0, false, "\u00AB"}},
      {"a straight double quote", "\"", free, en, {KeyCommand::EditWordsWithPunctuation, 0, false, "\""}},
      {"a letter", "x", free, en, {KeyCommand::EditWordsStart, 0, false, "x"}},
      {"two marks", "??", free, en, {KeyCommand::EditWordsStart, 0, false, "??"}},
      {"a mark not in the list", "/", free, en, {KeyCommand::EditWordsStart, 0, false, "/"}},
      {"while editing", "x", EditGuards{QBViewingModeTranscript, true, false}, en, kNothing},
      {"viewing only", "?", EditGuards{QBViewingModeTranscript, false, true}, es, kNothing},
  };
  for (const auto& [name, text, guards, language, command] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(keycommands::commandForText(text, guards, language), command);
  }
}

TEST(EditGuardsTest, ViewingOnlyMakesTheFileUneditable) {
  AppState state;
  state.setCurrentMode(QBViewingModeCaptions);
  EXPECT_TRUE(EditGuards::of(state).fileIsEditable());
  EXPECT_TRUE(EditGuards::of(state).free());
  state.setIsViewingOnly(true);
  // The guards hold plain values taken from the state, so they are fetched again after the change.
  // Viewing only blocks editing but leaves the mode as it was.
  const EditGuards guards = EditGuards::of(state);
  EXPECT_FALSE(guards.fileIsEditable());
  EXPECT_FALSE(EditGuards::fileIsEditable(state));
  EXPECT_FALSE(guards.free());
  EXPECT_TRUE(guards.captionsMode());
}

// The key handler on the shared state, the fake application and the virtual clock.
class KeyHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language decides whether typed marks wrap the words. Tests start in English, and one
    // switches to Spanish midway.
    file->setLanguage(QStringLiteral("en-US"));
    state.setCurrentFile(file);
    state.setCurrentMode(QBViewingModeTranscript);
    state.setCurrentWord(std::make_shared<QBWord>());
  }
  // Drops the number, flag and text of each command. Tests that care about those compare
  // n.performed itself.
  std::vector<KeyCommand::Kind> performedKinds() const {
    std::vector<KeyCommand::Kind> kinds;
    for (const KeyCommand& c : n.performed) kinds.push_back(c.kind);
    return kinds;
  }
  // Declared first, so the clock is in place before the handler is built and is still there when
  // the handler is destroyed.
  VirtualClock clock;
  AppState state;
  QBFilePtr file = std::make_shared<QBFile>();
  FakeKeyNeighbours n;
  // Shares state and n with the tests, which change both directly to set up the next press.
  KeyHandler handler{state, n};
};

TEST_F(KeyHandlerTest, TwoReturnsWithinTheBlockStartOneEdit) {
  EXPECT_EQ(handler.keyDown(key(Qt::Key_Return)), KeyDisposition::Taken);
  EXPECT_EQ(n.performed.size(), 1u);
  // One millisecond before the end of the block, Enter is still swallowed, which also shows that
  // Return and Enter share one block.
  clock.advance(KeyHandler::kReturnEnterBlockMs - 1);
  EXPECT_EQ(handler.keyDown(key(Qt::Key_Enter)), KeyDisposition::Taken);
  EXPECT_EQ(n.performed.size(), 1u);
  // The block ends at its full length counted from the first press. The Enter swallowed a
  // millisecond ago did not extend it.
  clock.advance(1);
  EXPECT_FALSE(state.isBlockingReturnEnterKeyPress());
  handler.keyDown(key(Qt::Key_Return));
  EXPECT_EQ(n.performed.size(), 2u);

  // A press whose row does not run (Shift+Return without selected words) blocks too.
  clock.advance(KeyHandler::kReturnEnterBlockMs);
  n.selectedWords = false;
  handler.keyDown(key(Qt::Key_Return, Shift));
  EXPECT_TRUE(state.isBlockingReturnEnterKeyPress());
  EXPECT_EQ(n.performed.size(), 2u);
}

// The block lives in the shared state, so a Return that finishes an edit in the text view also
// holds back the handler. Without it, another Return arriving just after the edit closed would
// open a new edit at once.
TEST_F(KeyHandlerTest, TheTextViewsReturnFinishesTheEditAndBlocksTheHandler) {
  TextViewEditing editing{state, n};
  state.setIsEditing(true);
  EXPECT_EQ(editing.keyDown(key(Qt::Key_Return)), KeyDisposition::Taken);
  ASSERT_EQ(n.performed.size(), 1u);
  EXPECT_EQ(n.performed[0], (KeyCommand{KeyCommand::EditWordsFinish, 0, true}));
  // The fake only records the finish, so the test closes the edit itself.
  state.setIsEditing(false);
  handler.keyDown(key(Qt::Key_Return));
  EXPECT_EQ(n.performed.size(), 1u);
  EXPECT_TRUE(testsupport::advanceUntil(clock, [&] { return !state.isBlockingReturnEnterKeyPress(); }));
  handler.keyDown(key(Qt::Key_Return));
  EXPECT_EQ(performedKinds().back(), KeyCommand::EditWordsStart);
}

TEST_F(KeyHandlerTest, TextViewKeys) {
  TextViewEditing editing{state, n};
  struct Case {
    const char* name;
    KeyInput input;
    bool isEditing;
    QBViewingMode mode;
    // PassOn leaves the key to the text view, which may type it. Taken ends it, even when no
    // command was performed.
    KeyDisposition disposition;
    std::vector<KeyCommand::Kind> performed;
  };
  // Alt+Space is passed on during an edit, where it types a no-break space. Outside an edit it
  // plays the selection in transcript mode and is swallowed without a command in captions mode.
  // Meta+Space works the other way round and acts only during an edit.
  const std::vector<Case> cases = {
      {"Alt+Space while editing types", key(Qt::Key_Space, Alt, "\u00A0"), true, QBViewingModeTranscript,
       KeyDisposition::PassOn, {}},
      {"Alt+Space plays the selection", key(Qt::Key_Space, Alt), false, QBViewingModeTranscript,
       KeyDisposition::Taken, {KeyCommand::PlaySelection}},
      {"Alt+Space in captions mode", key(Qt::Key_Space, Alt), false, QBViewingModeCaptions, KeyDisposition::Taken, {}},
      {"Meta+Space while editing continues", key(Qt::Key_Space, Qt::MetaModifier), true, QBViewingModeTranscript,
       KeyDisposition::Taken, {KeyCommand::PlayContinue}},
      {"Meta+Space not editing", key(Qt::Key_Space, Qt::MetaModifier), false, QBViewingModeTranscript,
       KeyDisposition::PassOn, {}},
      {"held Alt+Space", held(Qt::Key_Space, Alt), false, QBViewingModeTranscript, KeyDisposition::PassOn, {}},
      {"Escape while editing cancels", key(Qt::Key_Escape), true, QBViewingModeTranscript, KeyDisposition::Taken,
       {KeyCommand::EditWordsCancel}},
      {"Escape otherwise", key(Qt::Key_Escape), false, QBViewingModeTranscript, KeyDisposition::Taken, {}},
      {"a letter", key(Qt::Key_A, {}, "a"), true, QBViewingModeTranscript, KeyDisposition::PassOn, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake and the state outlive each row, so the recorded commands are cleared and both the
    // editing flag and the mode are set anew.
    n.performed.clear();
    state.setIsEditing(c.isEditing);
    state.setCurrentMode(c.mode);
    EXPECT_EQ(editing.keyDown(c.input), c.disposition);
    EXPECT_EQ(performedKinds(), c.performed);
  }
  // The log keeps growing across the rows, so the line from the one Escape pressed during an edit
  // can still be found after the loop.
  EXPECT_TRUE(state.debugCharacterEditing().contains(
      QStringLiteral("editWordsCancel called from QBTextView because user pressed Escape key")));
}

// Each part switches on one condition that comes before the normal mapping and switches it off
// again, since a condition left on would change the later parts.
TEST_F(KeyHandlerTest, KeyDownSteps) {
  // A caption popover swallows every key.
  state.setCaptionEditorPopoverOpen(true);
  EXPECT_EQ(handler.keyDown(key(Qt::Key_Space)), KeyDisposition::Taken);
  state.setCaptionEditorPopoverOpen(false);
  // Control combinations go to the system.
  EXPECT_EQ(handler.keyDown(key(Qt::Key_Space, Qt::MetaModifier)), KeyDisposition::PassOn);
  EXPECT_TRUE(n.performed.empty());

  // The full-screen viewer lets only its keys through: Return is swallowed without blocking.
  n.viewer = true;
  EXPECT_EQ(handler.keyDown(key(Qt::Key_Return)), KeyDisposition::Taken);
  // Swallowing happens before the block is set. Otherwise a Return pressed in the viewer would
  // hold back the next one outside it.
  EXPECT_FALSE(state.isBlockingReturnEnterKeyPress());
  handler.keyDown(key(Qt::Key_Space));
  handler.keyDown(key(Qt::Key_R, Cmd));
  EXPECT_EQ(performedKinds(), (std::vector{KeyCommand::PlayPauseToggleScrollToGrid, KeyCommand::RewindByTime}));
  n.viewer = false;

  // The animation preview goes first, then the key acts.
  n.performed.clear();
  n.preview = true;
  handler.keyDown(key(Qt::Key_Left));
  handler.keyDown(key(Qt::Key_B, Cmd));
  // The preview is hidden once, ahead of the first key's own command. Ctrl+B then performs its
  // command alone.
  EXPECT_EQ(performedKinds(),
            (std::vector{KeyCommand::HideAnimationPreview, KeyCommand::MoveToWord, KeyCommand::ToggleBold}));
}

TEST_F(KeyHandlerTest, DefaultHandlingTypesInTheTranscriptScreens) {
  EXPECT_EQ(handler.keyDown(key(Qt::Key_X, {}, "x")), KeyDisposition::Taken);
  EXPECT_EQ(handler.keyDown(key(Qt::Key_Question, Shift, "?")), KeyDisposition::Taken);
  EXPECT_EQ(handler.keyDown(key(Qt::Key_PageDown)), KeyDisposition::Taken);
  // A held letter is passed on, whereas PageDown above is taken although it has no text to type.
  EXPECT_EQ(handler.keyDown(held(Qt::Key_X)), KeyDisposition::PassOn);
  // Keys that carry control characters, and Command combinations, type nothing.
  EXPECT_EQ(handler.keyDown(key(Qt::Key_Escape, {}, "\x1b")), KeyDisposition::Taken);
  EXPECT_EQ(handler.keyDown(key(Qt::Key_C, Cmd, "\x03")), KeyDisposition::Taken);
  // The text "k" is printable, so here it is the modifier that prevents typing. In the row above
  // the text is a control character as well.
  EXPECT_EQ(handler.keyDown(key(Qt::Key_K, Cmd, "k")), KeyDisposition::Taken);
  // Of the seven keys so far only "x" and "?" typed something. The count is asserted because the
  // next lines index into the list.
  ASSERT_EQ(n.performed.size(), 2u);
  EXPECT_EQ(n.performed[0], (KeyCommand{KeyCommand::EditWordsStart, 0, false, "x"}));
  EXPECT_EQ(n.performed[1], (KeyCommand{KeyCommand::EditWordsWithPunctuation, 0, false, "?"}));

  // Spanish wraps; input-method commits arrive as text too.
  file->setLanguage(QStringLiteral("es"));
  // Arrives without a key press and still follows the language, which is looked up when the text
  // comes in and not when the handler is built.
  handler.insertText(QStringLiteral("\u00BF"));
  EXPECT_EQ(performedKinds().back(), KeyCommand::WrapInQuestionMarks);

  state.setCurrentMode(QBViewingModeFiles);
  EXPECT_EQ(handler.keyDown(key(Qt::Key_X, {}, "x")), KeyDisposition::PassOn);
  // Two typed texts and the Spanish mark make three, so the last key, pressed in the files list,
  // added nothing.
  EXPECT_EQ(n.performed.size(), 3u);
}

TEST_F(KeyHandlerTest, EscapeChainOnKeyUp) {
  state.setIsEditing(true);
  // Conditions further down the chain stay true in the earlier rows, so each row proves an order
  // and not just a reaction. One Escape performs exactly one command: with all three open, only
  // the browser closes.
  const std::vector<std::tuple<const char*, bool, bool, bool, KeyCommand::Kind>> cases = {
      {"the template browser first", true, true, true, KeyCommand::HideTemplateBrowser},
      {"then the animation preview", false, true, true, KeyCommand::HideAnimationPreview},
      {"then the edit", false, false, true, KeyCommand::EditWordsCancel},
  };
  for (const auto& [name, browser, preview, editing, expected] : cases) {
    SCOPED_TRACE(name);
    n.performed.clear();
    n.templateBrowser = browser;
    n.preview = preview;
    state.setIsEditing(editing);
    // Escape does its work when the key is released, so these rows call keyUp and not keyDown.
    EXPECT_EQ(handler.keyUp(key(Qt::Key_Escape)), KeyDisposition::Taken);
    EXPECT_EQ(performedKinds(), std::vector{expected});
  }
  EXPECT_TRUE(state.debugCharacterEditing().contains(
      QStringLiteral("editWordsCancel called from QBKeyHandler because user pressed Escape key")));
  n.performed.clear();
  state.setIsEditing(false);
  n.preview = false;
  // Escape is taken even with nothing left to close, while another key's release is passed on.
  EXPECT_EQ(handler.keyUp(key(Qt::Key_Escape)), KeyDisposition::Taken);
  EXPECT_EQ(handler.keyUp(key(Qt::Key_A)), KeyDisposition::PassOn);
  EXPECT_TRUE(n.performed.empty());
}

TEST_F(KeyHandlerTest, OptionEnablesRemovingEveryPendingFile) {
  handler.flagsChanged(Alt);
  EXPECT_TRUE(n.removeButton.empty());  // only in the files list
  state.setCurrentMode(QBViewingModeFiles);
  // The button needs a file in the pending list, so one is added before the next change of
  // modifiers.
  state.setFilesPending({std::make_shared<QBFilePending>()});
  handler.flagsChanged(Alt);
  handler.flagsChanged(Qt::NoModifier);
  n.pendingSelected = true;
  handler.flagsChanged(Qt::NoModifier);
  state.setFilesPending({});
  handler.flagsChanged(Alt);
  // The call outside the files list left no entry. With one pending file, Alt gives true and its
  // release false. A selected pending file gives true without Alt. With an empty list, Alt gives
  // false although the selection flag is still set.
  EXPECT_EQ(n.removeButton, (std::vector<bool>{true, false, true, false}));
}

TEST_F(KeyHandlerTest, MarkedText) {
  EXPECT_FALSE(handler.hasMarkedText());
  // Stands for text that an input method is still composing. It counts as marked until unmarkText
  // is called.
  handler.setMarkedText(QStringLiteral("ka"));
  EXPECT_TRUE(handler.hasMarkedText());
  handler.unmarkText();
  EXPECT_FALSE(handler.hasMarkedText());
}

}  // namespace
