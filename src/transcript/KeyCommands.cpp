/*
 * Turns a key press or a piece of typed text into a KeyCommand value and runs nothing itself;
 * KeyHandler reads the state, asks here, and performs the answer. A key passes through tableKey
 * and Mods first, so the rows match on one key code per position and on three modifiers.
 * commandFor then picks the row: the arrows have their own functions, the other keys go through
 * commandOfKey. A row that answers DefaultHandling sends the key's text back through KeyHandler to
 * commandForText, which chooses between a punctuation command and a new edit. Everything is
 * decided from the arguments, with no state kept between calls.
 */
#include "KeyCommands.h"

#include "model/QBText.h"

namespace keycommands {
namespace {

// Modifiers outside this mask are dropped before a row is matched. Keypad Enter, for example,
// carries Qt::KeypadModifier, and without the mask none() and exactly() would fail for it.
constexpr Qt::KeyboardModifiers kLookedAt = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;

// The modifiers of a table row: Shift, Option (Alt) and Command (Ctrl).
struct Mods {
  Qt::KeyboardModifiers held;
  explicit Mods(Qt::KeyboardModifiers m) : held(m & kLookedAt) {}
  // True when these modifiers and no others of the three are held: Cmd+Shift does not satisfy
  // exactly(Cmd), whereas cmd() is true for it. Rows that use exactly() can therefore be tested in
  // any order.
  bool exactly(Qt::KeyboardModifiers m) const { return held == m; }
  bool none() const { return held == Qt::NoModifier; }
  bool shift() const { return held.testFlag(Qt::ShiftModifier); }
  bool alt() const { return held.testFlag(Qt::AltModifier); }
  bool cmd() const { return held.testFlag(Qt::ControlModifier); }
};

constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Alt = Qt::AltModifier;
constexpr auto Cmd = Qt::ControlModifier;

// Keys are physical positions in the table: "[" and "]" with Shift still count as "[" and "]".
int tableKey(const KeyInput& input) {
  // Qt reports the shifted character's key, so Shift+"[" arrives as BraceLeft. A brace without
  // Shift comes from a layout that has its own key for it and keeps its code.
  if (input.key == Qt::Key_BraceLeft && input.modifiers.testFlag(Qt::ShiftModifier)) return Qt::Key_BracketLeft;
  if (input.key == Qt::Key_BraceRight && input.modifiers.testFlag(Qt::ShiftModifier)) return Qt::Key_BracketRight;
  // Qt sends Shift+Tab as Backtab; folding it in gives both the Tab row.
  if (input.key == Qt::Key_Backtab) return Qt::Key_Tab;
  if (input.key == Qt::Key_Enter) return Qt::Key_Return;
  return input.key;
}

KeyCommand command(KeyCommand::Kind kind, int offset = 0, bool flag = false, QString text = {}) {
  return KeyCommand(kind, offset, flag, std::move(text));
}
const KeyCommand kNothing = command(KeyCommand::Nothing);
const KeyCommand kDefault = command(KeyCommand::DefaultHandling);

KeyCommand startEdit(const QString& characters) { return command(KeyCommand::EditWordsStart, 0, false, characters); }
// A failed condition gives Nothing, which keyDown reports as taken, not DefaultHandling, which
// could type the key's text. `c` is built even when the condition is false, which is harmless
// because building a command has no effect.
KeyCommand when(bool condition, KeyCommand c) { return condition ? std::move(c) : kNothing; }

// Plain Return and the speaker-range forms need a current word, Shift needs selected words, and
// Alt needs neither. Alt added to a Cmd form changes just the flag: Cmd+Return gives
// AddSpeakerRange with false, Cmd+Alt+Return the same command with true.
KeyCommand returnCommand(const Mods& m, const KeyState& s) {
  const bool free = s.guards.free();
  const bool word = s.hasCurrentWord && free;
  if (m.none()) return when(word, command(KeyCommand::EditWordsStart, 0));
  if (m.exactly(Shift)) return when(free && s.hasSelectedWords, command(KeyCommand::AddNewParagraph));
  if (m.exactly(Alt)) return when(free, command(KeyCommand::ShowSpeakerMenu));
  if (m.exactly(Cmd)) return when(word, command(KeyCommand::AddSpeakerRange, 0, false));
  if (m.exactly(Cmd | Shift)) return when(word, command(KeyCommand::InsertSpeakerRanges, 0, false));
  if (m.exactly(Cmd | Alt)) return when(word, command(KeyCommand::AddSpeakerRange, 0, true));
  if (m.exactly(Cmd | Alt | Shift)) return when(word, command(KeyCommand::InsertSpeakerRanges, 0, true));
  return kNothing;
}

KeyCommand deleteCommand(const Mods& m, const KeyState& s) {
  // Stricter than `free` in the other rows: the mode must also be transcript or captions, so in
  // another mode each form of this key gives Nothing.
  const bool free = s.guards.transcriptOrCaptions() && s.guards.free();
  // The custom-words panel in its edit mode takes the plain Delete first.
  if (m.none() && free && s.customWordsEditMode) return command(KeyCommand::DeleteSelectedCustomWords);
  // Mode 1 opens the edit with its last character deleted; the Key_Delete row passes -1 for the
  // first.
  if (m.none()) return when(free, command(KeyCommand::EditWordsStart, 1));
  if (m.exactly(Shift)) return when(free && s.hasSelectedWords, command(KeyCommand::DeleteParagraph));
  if (m.exactly(Alt)) return when(free, command(KeyCommand::DeletePunctuation));
  if (m.exactly(Cmd)) return when(free, command(KeyCommand::DeleteWords));
  return kNothing;
}

// The offset is -1 for Left and 1 for Right, and it also picks which enabled flag is read. In
// captions mode Cmd+Shift+Left checks mergePagePreviousEnabled and gives MergeCaptionPage with -1.
// Repeats are not filtered here, so holding a key repeats whichever command its row gives.
KeyCommand leftRightCommand(const Mods& m, const KeyState& s, int offset) {
  const bool c = s.guards.captionsMode();
  const bool back = offset < 0;
  if (m.none()) return command(KeyCommand::MoveToWord, offset);
  if (m.exactly(Shift)) {
    // Shift+arrow has two meanings: it extends the selection in transcript mode and moves a word
    // to the neighbouring line in captions mode.
    if (s.guards.transcriptMode()) return command(KeyCommand::ExtendSelection, offset);
    const bool enabled = back ? s.moveWordPreviousLineEnabled : s.moveWordNextLineEnabled;
    return when(c && enabled, command(KeyCommand::MoveWordToCaptionLine, offset));
  }
  if (m.exactly(Alt)) return when(c, command(KeyCommand::MoveToCaptionLine, offset));
  if (m.exactly(Cmd)) return when(c, command(KeyCommand::MoveToCaptionPage, offset));
  if (m.exactly(Alt | Shift)) {
    const bool enabled = back ? s.moveLineToPreviousPageEnabled : s.moveLineToNextPageEnabled;
    return when(c && enabled, command(KeyCommand::MoveLineToPage, offset));
  }
  if (m.exactly(Cmd | Shift)) {
    const bool enabled = back ? s.mergePagePreviousEnabled : s.mergePageNextEnabled;
    return when(c && enabled, command(KeyCommand::MergeCaptionPage, offset));
  }
  if (m.exactly(Cmd | Alt)) return when(c, command(KeyCommand::MoveToVideoFrame, offset));
  return kNothing;
}

KeyCommand upDownCommand(const Mods& m, const KeyState& s, bool up, bool repeat) {
  const int offset = up ? -1 : 1;
  if (m.none()) return command(KeyCommand::MoveToSentence, offset);
  if (m.exactly(Alt)) return command(KeyCommand::MoveToSpeakerRange, offset);
  // Moving by sentence or speaker range may repeat while the key is held. The commands below
  // change text or speaker ranges, so they run once per press. The test has to be here because
  // commandFor returns the arrows' result before its own repeat filter.
  if (repeat) return kNothing;
  const bool free = s.guards.free();
  if (m.exactly(Shift)) return when(free, command(up ? KeyCommand::UppercaseFirst : KeyCommand::Lowercase));
  if (m.exactly(Alt | Shift) && up) return when(free, command(KeyCommand::UppercaseAll));
  if (m.exactly(Cmd)) {
    if (up) return when(free && s.speakerRangeCurrentShown, command(KeyCommand::ChangeSpeakerRangeStartToCurrentWord));
    return when(free && s.speakerRangeNextShown, command(KeyCommand::ChangeNextSpeakerRangeStartToCurrentWord));
  }
  return kNothing;
}

// F, G, V and J: the Option (or Command, for J) form runs a command; without Option and Command
// the typed letter starts an edit.
KeyCommand letterCommand(const Mods& m, const KeyState& s, bool commandForm, KeyCommand c, const QString& text) {
  const bool free = s.guards.free();
  // The command form is settled first, so when it is not allowed it gives Nothing and does not
  // fall through to typing the letter. Shift alone still types: Shift+F starts an edit with the
  // typed text, while Cmd+F gives Nothing.
  if (commandForm) return when(free, std::move(c));
  if (!m.alt() && !m.cmd()) return when(free, startEdit(text));
  return kNothing;
}

}  // namespace

// The allowed combinations are those for playback and moving about. Shift with an arrow is refused
// because those rows extend the selection or move and merge caption text. Cmd+Shift+R passes,
// since it is the longer rewind.
bool viewerAllows(const KeyInput& input) {
  const Mods m(input.modifiers);
  switch (tableKey(input)) {
    case Qt::Key_R:
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight:
      return m.cmd() && !m.alt();
    case Qt::Key_Space:
      return !m.cmd() && !m.alt();
    case Qt::Key_Home:
      return m.none();
    case Qt::Key_Left:
    case Qt::Key_Right:
      return !m.shift();
    case Qt::Key_Up:
    case Qt::Key_Down:
      return !m.cmd() && !m.shift();
    default:
      return false;
  }
}

// Modifiers are not looked at, apart from tableKey's folding of shifted brackets. keyDown hides
// the preview before it reads the state, and the same key then still goes on to the command table.
bool hidesAnimationPreview(const KeyInput& input) {
  switch (tableKey(input)) {
    case Qt::Key_R:
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight:
    case Qt::Key_Space:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      return true;
    default:
      return false;
  }
}

namespace {

// The rows of the keys that ignore repeats.
KeyCommand commandOfKey(int key, const Mods& m, const KeyState& s, const KeyInput& input) {
  const bool free = s.guards.free();
  switch (key) {
    case Qt::Key_Space:
      // Tested before the editing guard and for any modifiers, so in the files list an open audio
      // panel gets Space first.
      if (s.guards.mode == QBViewingModeFiles && s.pendingAudioPanelOpen) return command(KeyCommand::PendingAudioPlayPause);
      if (s.guards.isEditing) return kNothing;
      // Only Alt is told apart: Shift+Space and Cmd+Space play or pause like plain Space, and
      // Alt+Space plays the selection in transcript mode.
      if (!m.alt()) return when(s.guards.transcriptOrCaptions(), command(KeyCommand::PlayPauseToggleScrollToGrid, 0, true));
      return when(s.guards.transcriptMode(), command(KeyCommand::PlaySelection, 0, false));
    case Qt::Key_Return:
      return returnCommand(m, s);
    case Qt::Key_Backspace:
      return deleteCommand(m, s);
    case Qt::Key_Delete:
      return when(free, command(KeyCommand::EditWordsStart, -1));
    case Qt::Key_Home:
      return when(m.none() && !s.guards.isEditing, command(KeyCommand::MoveToMediaStart));
    case Qt::Key_Tab:
      // Nothing makes keyDown take Tab in every mode; default handling would pass it on outside
      // transcript and captions modes.
      return kNothing;
    case Qt::Key_BracketLeft:
      if (m.cmd()) return command(KeyCommand::PlaybackRateSlower);
      return when(!m.alt() && free, command(KeyCommand::EditWordsWithPunctuation, 0, false, QStringLiteral("[")));
    case Qt::Key_BracketRight:
      if (m.cmd() && !m.alt()) return command(KeyCommand::PlaybackRateFaster);
      return when(free, command(KeyCommand::EditWordsWithPunctuation, 0, false, QStringLiteral("[")));
    case Qt::Key_R:
      if (s.guards.isEditing || m.alt()) return kNothing;
      // The offset is a positive number of seconds: Cmd+R gives 5 and Cmd+Shift+R gives 10.
      return m.cmd() ? command(KeyCommand::RewindByTime, m.shift() ? 10 : 5) : startEdit(input.text);
    case Qt::Key_F:
      return letterCommand(m, s, m.alt() && !m.cmd(), command(KeyCommand::ToggleFavorite), input.text);
    case Qt::Key_G:
      // Outside captions mode the inner when() has already made the command Nothing, so Alt+G does
      // nothing there and types no character.
      return letterCommand(m, s, m.alt() && !m.cmd(),
                           when(s.guards.captionsMode(), command(KeyCommand::ToggleGroupWords)), input.text);
    case Qt::Key_V:
      return letterCommand(m, s, m.alt() && !m.cmd(), command(KeyCommand::ToggleVerbatimOnly), input.text);
    case Qt::Key_J:
      return letterCommand(m, s, m.cmd() && !m.alt(), command(KeyCommand::JoinWords), input.text);
    case Qt::Key_S:
      // Once the combination matches, a disabled split gives Nothing. Any other use of S takes
      // default handling and is typed as text.
      if (m.exactly(Alt) && s.guards.captionsMode() && !s.guards.isEditing)
        return when(s.splitPageEnabled, command(KeyCommand::SplitCaptionPage));
      return kDefault;
    case Qt::Key_B:
      // When the guards refuse, Cmd+B falls to default handling, where typedText returns nothing
      // for Ctrl combinations, so no letter is typed.
      return m.exactly(Cmd) && free ? command(KeyCommand::ToggleBold) : kDefault;
    case Qt::Key_I:
      return m.exactly(Cmd) && free ? command(KeyCommand::ToggleItalic) : kDefault;
    case Qt::Key_E:
      return m.exactly(Alt) && free ? command(KeyCommand::ToggleEmphasis) : kDefault;
    case Qt::Key_O:
      // Without Alt the letter is ordinary text. With Alt it never types: Alt+O adds, Alt+Shift+O
      // deletes, and adding Cmd or having an edit open gives Nothing.
      if (!m.alt()) return kDefault;
      if (m.cmd() || s.guards.isEditing) return kNothing;
      return command(m.shift() ? KeyCommand::OverrideDelete : KeyCommand::OverrideAdd);
    default:
      return kDefault;
  }
}

}  // namespace

KeyCommand commandFor(const KeyInput& input, const KeyState& s) {
  const Mods m(input.modifiers);
  const int key = tableKey(input);
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
      return leftRightCommand(m, s, key == Qt::Key_Left ? -1 : 1);
    case Qt::Key_Up:
    case Qt::Key_Down:
      return upDownCommand(m, s, key == Qt::Key_Up, input.isAutoRepeat);
    default:
      break;
  }
  // The row is worked out even for a repeat, because the filter below depends on the kind it
  // gives: a held Backspace becomes Nothing, a held A stays DefaultHandling.
  KeyCommand c = commandOfKey(key, m, s, input);
  // Only the arrows' rows act on repeats; a repeat of another row does nothing, and default
  // handling passes a repeat on (step 6 of the key handler).
  if (input.isAutoRepeat && c.kind != KeyCommand::DefaultHandling) return kNothing;
  return c;
}

KeyCommand commandForText(const QString& text, const EditGuards& guards, const QString& fileLanguage) {
  if (!guards.free() || text.isEmpty()) return kNothing;
  // The punctuation marks applied to the selected words instead of starting an edit.
  static const QString kMarks = QStringLiteral(",.\u2026\u00BF?\u00A1!;:()'\u2018\u2019\u2039\u203A-\u2013\u201C\u201D\u00AB\u00BB\"");
  // Only a single UTF-16 unit can count as a mark, so "?" is applied to the words while "?!"
  // arriving as one text starts an edit.
  if (text.size() == 1 && qbtext::containsPunctuationCharacters(text, kMarks)) {
    // Either mark of a pair wraps, so "¿" and "?" give the same command. Other marks in a Spanish
    // file, such as a comma, go on to the general punctuation command.
    if (qbtext::languageIs(fileLanguage, QStringLiteral("es"))) {
      if (text == u"\u00A1" || text == u"!") return command(KeyCommand::WrapInExclamationMarks);
      if (text == u"\u00BF" || text == u"?") return command(KeyCommand::WrapInQuestionMarks);
    }
    return command(KeyCommand::EditWordsWithPunctuation, 0, false, text);
  }
  return startEdit(text);
}

}  // namespace keycommands
