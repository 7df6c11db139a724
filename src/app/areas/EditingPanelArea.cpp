/*
 * Connects the editing panel to the controllers that do its work. Queries return the controller's
 * answer, or an empty list or false when that controller is null; commands in the same position do
 * nothing. Word commands share one forwarding macro, while the selection, the caption overrides
 * and playback come from other controllers. No state is kept here beyond the controller pointers,
 * so the panel and the controllers meet only in these calls.
 */
#include "EditingPanelArea.h"

#include "captions/CaptionEditingController.h"
#include "playback/PlaybackController.h"
#include "transcript/TranscriptController.h"
#include "transcript/WordEditingController.h"

WordList EditingPanelArea::getSelectedWords() const {
  // Without a transcript the selection is an empty list, so callers need no separate case for it.
  return controllers_.transcript ? controllers_.transcript->getSelectedWords() : WordList{};
}

bool EditingPanelArea::wordsContainOverriddenWord(const WordList& words) const {
  // Overrides belong to the captions controller, not to word editing. The test short-circuits, so
  // a null controller gives false and is never called.
  return controllers_.captions && controllers_.captions->wordsContainOverriddenWord(words);
}

bool EditingPanelArea::canLowercaseWords(const WordList& words) const {
  // False has two meanings here and in the queries below: word editing refused, or there is no
  // word editing. Callers cannot tell them apart.
  return controllers_.wordEditing && controllers_.wordEditing->canLowercaseWords(words);
}
bool EditingPanelArea::canUppercaseFirstWords(const WordList& words) const {
  return controllers_.wordEditing && controllers_.wordEditing->canUppercaseFirstWords(words);
}
bool EditingPanelArea::canUppercaseAllWords(const WordList& words) const {
  return controllers_.wordEditing && controllers_.wordEditing->canUppercaseAllWords(words);
}
bool EditingPanelArea::canDeletePunctuation(const WordList& words) const {
  return controllers_.wordEditing && controllers_.wordEditing->canDeletePunctuation(words);
}
// A file also counts as not English when word editing is null.
bool EditingPanelArea::fileIsEnglish(const QBFilePtr& file) const {
  return controllers_.wordEditing && controllers_.wordEditing->fileIsEnglish(file);
}

// The commands: each goes to word editing when it is built.
#define NIVORA_FORWARD(call)                              \
  do {                                                    \
    if (WordEditingController* w = controllers_.wordEditing) w->call; \
  } while (false)

void EditingPanelArea::editWordsStartWithMode(qint64 mode, const QString& character) {
  // The macro pastes its argument after the tested pointer, giving w->editWordsStartWithMode(mode,
  // character). The comma sits inside the call's own parentheses, so the preprocessor still sees
  // one argument. The pasted name must be a member of the word editing controller.
  NIVORA_FORWARD(editWordsStartWithMode(mode, character));
}
void EditingPanelArea::editWordsFinishWithResumePlayback(bool resumePlayback) {
  // The flag is only handed on: this class does not call its own resumePlayback() as a result.
  NIVORA_FORWARD(editWordsFinishWithResumePlayback(resumePlayback));
}
void EditingPanelArea::editWordsToLowercase(const WordList& words, bool shouldReloadRow) {
  NIVORA_FORWARD(editWordsToLowercase(words, shouldReloadRow));
}
void EditingPanelArea::editWordsToUppercaseFirst(const WordList& words, bool shouldReloadRow,
                                                 bool lowercasingRemainder) {
  // Both flags must keep their order, since two bools swapped by mistake would still compile.
  NIVORA_FORWARD(editWordsToUppercaseFirst(words, shouldReloadRow, lowercasingRemainder));
}
void EditingPanelArea::editWordsToUppercaseAll(const WordList& words, bool shouldReloadRow) {
  NIVORA_FORWARD(editWordsToUppercaseAll(words, shouldReloadRow));
}
void EditingPanelArea::joinWords(const WordList& words, const QString& withString) {
  NIVORA_FORWARD(joinWords(words, withString));
}
void EditingPanelArea::deletePunctuationForWords(const WordList& words) { NIVORA_FORWARD(deletePunctuationForWords(words)); }
void EditingPanelArea::deleteWords(const WordList& words) { NIVORA_FORWARD(deleteWords(words)); }
void EditingPanelArea::editWords(const WordList& words, const QString& withPunctuation) {
  // Here the list comes first and the punctuation second, as in joinWords(); the text is passed on
  // unchanged, with no check for an empty string.
  NIVORA_FORWARD(editWords(words, withPunctuation));
}
void EditingPanelArea::wrapWordsInQuestionMarks(const WordList& words) { NIVORA_FORWARD(wrapWordsInQuestionMarks(words)); }
void EditingPanelArea::wrapWordsInExclamationMarks(const WordList& words) {
  NIVORA_FORWARD(wrapWordsInExclamationMarks(words));
}
void EditingPanelArea::wrapWordsInSingleQuotes(const WordList& words) { NIVORA_FORWARD(wrapWordsInSingleQuotes(words)); }
void EditingPanelArea::wrapWordsInDoubleQuotes(const WordList& words) { NIVORA_FORWARD(wrapWordsInDoubleQuotes(words)); }
void EditingPanelArea::wrapWordsInParentheses(const WordList& words) { NIVORA_FORWARD(wrapWordsInParentheses(words)); }
void EditingPanelArea::wrapWordsInSquareBrackets(const WordList& words) {
  NIVORA_FORWARD(wrapWordsInSquareBrackets(words));
}
// The paragraph commands take one word instead of a list, and the pointer is passed on without a
// null test.
void EditingPanelArea::addNewParagraphForWord(const QBWordPtr& word) { NIVORA_FORWARD(addNewParagraphForWord(word)); }
void EditingPanelArea::deleteParagraphForWord(const QBWordPtr& word) { NIVORA_FORWARD(deleteParagraphForWord(word)); }

#undef NIVORA_FORWARD

void EditingPanelArea::resumePlayback() {
  // Playback is a different controller, so this call has its own null test in place of the macro,
  // which is undefined by this point.
  if (controllers_.playback) controllers_.playback->resumePlayback();
}
