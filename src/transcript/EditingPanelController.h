#pragma once

#include "state/StateTypes.h"

#include <QObject>
#include <QRect>
#include <QString>

class AppState;

// The editing panel's buttons as the controller sees them, by tag (1 to 20).
class EditingPanelView {
 public:
  virtual ~EditingPanelView() = default;
  // Image buttons dim when disabled; text buttons draw a paler title.
  virtual void setButtonEnabled(int tag, bool enabled) = 0;
  virtual bool isButtonEnabled(int tag) const = 0;
  // The on/off state of the edit and paragraph-break buttons.
  virtual void setButtonState(int tag, bool on) = 0;
  virtual bool buttonState(int tag) const = 0;
  virtual void setButtonToolTip(int tag, const QString& toolTip) = 0;
  // The title a text button shows, at rest and pressed.
  virtual void setButtonTitle(int tag, const QString& title) = 0;
  // A 26 by 26 frame on one of the panel's two rows, y measured up from the panel's bottom edge.
  virtual void setButtonFrame(int tag, const QRect& frame) = 0;
};

// What the panel asks of word editing, captions and playback: the selection, the answers that
// enable buttons, and the commands the buttons send, under the word-editing names.
class EditingPanelCommands {
 public:
  virtual ~EditingPanelCommands() = default;
  virtual WordList getSelectedWords() const = 0;
  virtual bool wordsContainOverriddenWord(const WordList& words) const = 0;
  virtual bool canLowercaseWords(const WordList& words) const = 0;
  virtual bool canUppercaseFirstWords(const WordList& words) const = 0;
  virtual bool canUppercaseAllWords(const WordList& words) const = 0;
  virtual bool canDeletePunctuation(const WordList& words) const = 0;
  virtual bool fileIsEnglish(const QBFilePtr& file) const = 0;

  virtual void editWordsStartWithMode(qint64 mode, const QString& character) = 0;
  virtual void editWordsFinishWithResumePlayback(bool resumePlayback) = 0;
  virtual void editWordsToLowercase(const WordList& words, bool shouldReloadRow) = 0;
  virtual void editWordsToUppercaseFirst(const WordList& words, bool shouldReloadRow, bool lowercasingRemainder) = 0;
  virtual void editWordsToUppercaseAll(const WordList& words, bool shouldReloadRow) = 0;
  virtual void joinWords(const WordList& words, const QString& withString) = 0;
  virtual void deletePunctuationForWords(const WordList& words) = 0;
  virtual void deleteWords(const WordList& words) = 0;
  virtual void editWords(const WordList& words, const QString& withPunctuation) = 0;
  virtual void wrapWordsInQuestionMarks(const WordList& words) = 0;
  virtual void wrapWordsInExclamationMarks(const WordList& words) = 0;
  virtual void wrapWordsInSingleQuotes(const WordList& words) = 0;
  virtual void wrapWordsInDoubleQuotes(const WordList& words) = 0;
  virtual void wrapWordsInParentheses(const WordList& words) = 0;
  virtual void wrapWordsInSquareBrackets(const WordList& words) = 0;
  virtual void addNewParagraphForWord(const QBWordPtr& word) = 0;
  virtual void deleteParagraphForWord(const QBWordPtr& word) = 0;
  // Starts playback after a wrap, when the player stands and the user asked for it.
  virtual void resumePlayback() = 0;
};

// The editing panel's logic: its enabling for the selection, the language of the open file, and
// the buttons' presses. The panel itself edits nothing: every press is a word command.
class EditingPanelController : public QObject {
  Q_OBJECT

 public:
  EditingPanelController(AppState& ad, EditingPanelCommands& commands, QObject* parent = nullptr);

  // The buttons; until it is set the calls below do nothing.
  void setView(EditingPanelView* view) { view_ = view; }

  // Titles, tool tips and places for the open file's language.
  void configureUI();
  // Enables the buttons for the selection and the editing state.
  void refreshEditingOptions();
  // The action of all twenty buttons; a tag outside 1 to 20 does nothing.
  void buttonPressed(int tag);
  void setEditButtonOn(bool on);

 private:
  void setToolTip(int tag, const char* text, std::uint64_t modifiers, char16_t key);

  AppState& ad_;
  EditingPanelCommands& commands_;
  EditingPanelView* view_ = nullptr;
};
