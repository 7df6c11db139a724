/*
 * Declares the adapter through which the editing panel reads the selection, asks what can be done
 * with some words, and issues word commands. The queries are const and the commands return
 * nothing, so a caller gets no sign of whether a command reached a controller. Words travel as
 * arguments: a list from getSelectedWords() can be given to the queries and then to a command, and
 * nothing is remembered between the calls.
 */
#pragma once

#include "AreaControllers.h"
#include "transcript/EditingPanelController.h"

// The editing panel's commands in the running application: the selection of the transcript, the
// caption overrides and the word commands of word editing, each under its own name.
class EditingPanelArea : public EditingPanelCommands {
 public:
  explicit EditingPanelArea(AreaControllers controllers) : controllers_(controllers) {}

  // Returned by value, so the caller holds its own list.
  WordList getSelectedWords() const override;
  bool wordsContainOverriddenWord(const WordList& words) const override;
  bool canLowercaseWords(const WordList& words) const override;
  bool canUppercaseFirstWords(const WordList& words) const override;
  bool canUppercaseAllWords(const WordList& words) const override;
  bool canDeletePunctuation(const WordList& words) const override;
  bool fileIsEnglish(const QBFilePtr& file) const override;

  // An edit has separate start and finish calls. This class does not track whether one is open, so
  // pairing them is left to the callers and the word editing controller.
  void editWordsStartWithMode(qint64 mode, const QString& character) override;
  void editWordsFinishWithResumePlayback(bool resumePlayback) override;
  // The reload flag is the caller's choice and has no default here, so each call through this
  // class must state it.
  void editWordsToLowercase(const WordList& words, bool shouldReloadRow) override;
  void editWordsToUppercaseFirst(const WordList& words, bool shouldReloadRow, bool lowercasingRemainder) override;
  void editWordsToUppercaseAll(const WordList& words, bool shouldReloadRow) override;
  void joinWords(const WordList& words, const QString& withString) override;
  void deletePunctuationForWords(const WordList& words) override;
  void deleteWords(const WordList& words) override;
  void editWords(const WordList& words, const QString& withPunctuation) override;
  void wrapWordsInQuestionMarks(const WordList& words) override;
  void wrapWordsInExclamationMarks(const WordList& words) override;
  void wrapWordsInSingleQuotes(const WordList& words) override;
  void wrapWordsInDoubleQuotes(const WordList& words) override;
  void wrapWordsInParentheses(const WordList& words) override;
  void wrapWordsInSquareBrackets(const WordList& words) override;
  void addNewParagraphForWord(const QBWordPtr& word) override;
  void deleteParagraphForWord(const QBWordPtr& word) override;
  void resumePlayback() override;

 private:
  // Held by value: the null tests read this copy, made at construction, not the struct the caller
  // passed in.
  AreaControllers controllers_;
};
