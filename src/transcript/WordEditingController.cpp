/*
 * Forwards requests to change the open transcript's words to command objects that setEditHost
 * builds. Until that call their pointers are null, so a request does nothing, returns false or
 * takes a small fallback. The command objects work on the same application state, undo manager,
 * record store and timestamp callback, and two of them reach back through hooks for a join, a case
 * change, a button refresh or a new id. Results for the window leave as signals, so nothing here
 * draws anything. Questions about a list of words are answered by free functions and need no host.
 */
#include "WordEditingController.h"

#include "app/state/AppState.h"
#include "model/QBFile.h"
#include "platform/system/UndoManager.h"
#include "playback/PlaybackController.h"
#include "transcript/EditGuards.h"
#include "transcript/CustomWordsController.h"
#include "transcript/InPlaceWordEdit.h"
#include "transcript/WordBoundaryCommands.h"
#include "transcript/WordCapitals.h"
#include "transcript/WordCase.h"
#include "transcript/WordCaseCommands.h"
#include "transcript/WordDeleteCommands.h"
#include "transcript/WordPunctuationCommands.h"
#include "transcript/WordAttributeCommands.h"
#include "transcript/WordRecordStore.h"
#include "transcript/WordRemovals.h"
#include "model/QBTimeConversions.h"

#include <QCoreApplication>

// Only stores references, so the three objects must outlive the controller. No command object
// exists yet; setEditHost makes them.
WordEditingController::WordEditingController(AppState& ad, UndoManager& undoManager, PlaybackController& playback,
                                             QObject* parent)
    : QObject(parent), ad_(ad), undoManager_(undoManager), playback_(playback) {}

// Defined here because the header only forward-declares the command classes, and a unique_ptr
// needs the complete type to delete its object.
WordEditingController::~WordEditingController() = default;

// Keeps the addresses of `host` and `commit` without owning them, so both must live as long as the
// controller uses them. The order of construction matters: the store comes first, and the case
// commands come before the hook that uses them can run.
void WordEditingController::setEditHost(WordEditingHost& host, WordEditCommit& commit) {
  inPlace_ = std::make_unique<InPlaceWordEdit>(ad_, host, commit);
  host_ = &host;
  commit_ = &commit;
  // Tests the callback when the stamp is made, not when the lambda is built, so
  // setUpdateCurrentFileTimestamp may be called before or after this method.
  auto stamp = [this] {
    if (updateCurrentFileTimestamp_) updateCurrentFileTimestamp_();
  };
  // Must exist before the first context(), which dereferences records_.
  records_ = std::make_unique<WordRecordStore>(ad_, host, undoManager_);
  // Captures locals by reference, which holds because the lambda is only called inside this method
  // and is not kept.
  auto context = [&] { return WordCommandContext{ad_, host, undoManager_, stamp, *records_}; };
  caseCommands_ = std::make_unique<WordCaseCommands>(context());
  boundaryCommands_ = std::make_unique<WordBoundaryCommands>(context());
  WordPunctuationCommands::Hooks punctuationHooks;
  // A join wanted by a punctuation command goes through the controller's own joinWords, so it
  // passes the same editable check as a join asked for directly.
  punctuationHooks.joinWords = [this](const WordList& words, const QString& withString) { joinWords(words, withString); };
  // Hands on the caller's writer, so the changed capital of the next word can go out with the
  // caller's own records. There is no null test because caseCommands_ was built above.
  punctuationHooks.changeNextWordCase = [this](const QBWordPtr& next, wordcase::NextWordCase kind,
                                               WordRecordWriter& writer) {
    return caseCommands_->changeNextWordCase(next, kind, writer);
  };
  punctuation_ = std::make_unique<WordPunctuationCommands>(context(), std::move(punctuationHooks));
  deleteCommands_ = std::make_unique<WordDeleteCommands>(context());
  WordAttributeCommands::Hooks attributeHooks;
  attributeHooks.refreshWordAttributeButtons = [this] { refreshWordAttributeButtons(); };
  attributeHooks.createUUID = [] { return createUUID(); };
  attributes_ = std::make_unique<WordAttributeCommands>(context(), std::move(attributeHooks));
  removals_ = std::make_unique<WordRemovals>(context());
}

// Without a host no edit opens, so there is nothing to apply; a finish or cancel only clears the
// flag.
void WordEditingController::editWordsStartWithMode(qint64 mode, const QString& character) {
  if (inPlace_) inPlace_->editWordsStartWithMode(mode, character);
}

// Without a host the answer is false, which refuses the change to the row's text.
bool WordEditingController::willEditText(qint64 location, qint64 length, const QString& replacement) {
  return inPlace_ && inPlace_->willEditText(location, length, replacement);
}

void WordEditingController::editWordsFinishWithResumePlayback(bool resumePlayback) {
  // With a host the in-place edit takes over completely, including the playback decision; the two
  // lines below serve only the time before setEditHost.
  if (inPlace_) return inPlace_->editWordsFinishWithResumePlayback(resumePlayback);
  ad_.setIsEditing(false);
  if (resumePlayback) playback_.resumePlayback();
}

void WordEditingController::editWordsCancel() {
  if (inPlace_) return inPlace_->editWordsCancel();
  ad_.setIsEditing(false);
}

// Reads the flag before finishing, since finishing may clear it. True means that an edit was open
// on entry and not that its text was saved.
bool WordEditingController::finishEditingIfNecessary() {
  if (!ad_.isEditing()) return false;
  editWordsFinishWithResumePlayback(false);
  return true;
}

void WordEditingController::insertStringIntoTextView(const QString& text) {
  if (inPlace_) inPlace_->insertStringIntoTextView(text);
}

// Every command that writes the transcript first passes the view-only guard.
void WordEditingController::editWordsToLowercase(const WordList& words, bool shouldReloadRow) {
  if (caseCommands_ && EditGuards::fileIsEditable(ad_)) caseCommands_->editWordsToLowercase(words, shouldReloadRow);
}
void WordEditingController::editWordsToUppercaseAll(const WordList& words, bool shouldReloadRow) {
  if (caseCommands_ && EditGuards::fileIsEditable(ad_)) caseCommands_->editWordsToUppercaseAll(words, shouldReloadRow);
}
// False has several causes: no host yet, a file that may not be edited, or no word that changed.
// The null test stands first because && stops there.
bool WordEditingController::editWordsToUppercaseFirst(const WordList& words, bool shouldReloadRow,
                                                      bool lowercasingRemainder) {
  return caseCommands_ && EditGuards::fileIsEditable(ad_) &&
         caseCommands_->editWordsToUppercaseFirst(words, shouldReloadRow, lowercasingRemainder);
}
// This and the other can... questions look at the passed words alone, so they also answer for a
// view-only file and before a host is set.
bool WordEditingController::canLowercaseWords(const WordList& words) const { return wordcase::canLowercaseWords(words); }
bool WordEditingController::canUppercaseAllWords(const WordList& words) const {
  return wordcase::canUppercaseAllWords(words);
}
bool WordEditingController::canUppercaseFirstWords(const WordList& words) const {
  return wordcapitals::canUppercaseFirstWords(words);
}
bool WordEditingController::canDeletePunctuation(const WordList& words) const {
  return wordcase::canDeletePunctuation(words);
}
// No file counts as not English; otherwise the file's language string decides.
bool WordEditingController::fileIsEnglish(const QBFilePtr& file) const {
  return file && wordcase::fileIsEnglish(file->language());
}
// Passes straight on; this level tests only that the punctuation commands exist. The wrap methods
// below do the same and differ only in the Wrap value.
void WordEditingController::editWords(const WordList& words, const QString& withPunctuation) {
  if (punctuation_) punctuation_->editWords(words, withPunctuation);
}
void WordEditingController::joinWords(const WordList& words, const QString& withString) {
  if (boundaryCommands_ && EditGuards::fileIsEditable(ad_)) boundaryCommands_->joinWords(words, withString);
}
void WordEditingController::deletePunctuationForWords(const WordList& words) {
  if (deleteCommands_ && EditGuards::fileIsEditable(ad_)) deleteCommands_->deletePunctuationForWords(words);
}
void WordEditingController::deleteWords(const WordList& words) {
  if (deleteCommands_ && EditGuards::fileIsEditable(ad_)) deleteCommands_->deleteWords(words);
}
void WordEditingController::addNewParagraphForWord(const QBWordPtr& word) {
  if (boundaryCommands_ && EditGuards::fileIsEditable(ad_)) boundaryCommands_->addNewParagraphForWord(word);
}
void WordEditingController::deleteParagraphForWord(const QBWordPtr& word) {
  if (boundaryCommands_ && EditGuards::fileIsEditable(ad_)) boundaryCommands_->deleteParagraphForWord(word);
}
void WordEditingController::wrapWordsInSingleQuotes(const WordList& words) {
  if (punctuation_) punctuation_->wrapWords(wordpunctuation::Wrap::SingleQuotes, words);
}
void WordEditingController::wrapWordsInDoubleQuotes(const WordList& words) {
  if (punctuation_) punctuation_->wrapWords(wordpunctuation::Wrap::DoubleQuotes, words);
}
void WordEditingController::wrapWordsInParentheses(const WordList& words) {
  if (punctuation_) punctuation_->wrapWords(wordpunctuation::Wrap::Parentheses, words);
}
void WordEditingController::wrapWordsInSquareBrackets(const WordList& words) {
  if (punctuation_) punctuation_->wrapWords(wordpunctuation::Wrap::SquareBrackets, words);
}
void WordEditingController::wrapWordsInQuestionMarks(const WordList& words) {
  if (punctuation_) punctuation_->wrapWords(wordpunctuation::Wrap::QuestionMarks, words);
}
void WordEditingController::wrapWordsInExclamationMarks(const WordList& words) {
  if (punctuation_) punctuation_->wrapWords(wordpunctuation::Wrap::ExclamationMarks, words);
}
// The toggles pass a flag and no words, so the attribute commands find the words to change
// themselves.
void WordEditingController::toggleBold() {
  if (attributes_ && EditGuards::fileIsEditable(ad_)) attributes_->buttonPressedToggle(wordattributes::WordFlag::Bold);
}
void WordEditingController::toggleItalic() {
  if (attributes_ && EditGuards::fileIsEditable(ad_)) attributes_->buttonPressedToggle(wordattributes::WordFlag::Italic);
}
void WordEditingController::toggleEmphasis() {
  if (attributes_ && EditGuards::fileIsEditable(ad_)) attributes_->buttonPressedToggle(wordattributes::WordFlag::Emphasis);
}
void WordEditingController::toggleFavorite() {
  if (attributes_ && EditGuards::fileIsEditable(ad_)) attributes_->buttonPressedToggle(wordattributes::WordFlag::Favorite);
}
// Grouping has its own command instead of a WordFlag, because membership is a shared group id and
// not a yes or no on one word.
void WordEditingController::toggleGroupWords() {
  if (attributes_ && EditGuards::fileIsEditable(ad_)) attributes_->buttonPressedToggleGroupWords();
}
void WordEditingController::toggleVerbatimOnly() {
  if (attributes_ && EditGuards::fileIsEditable(ad_)) attributes_->buttonPressedToggle(wordattributes::WordFlag::VerbatimOnly);
}
void WordEditingController::refreshWordAttributeButtons() {
  // The signal returns void, so the return just ends the method here and keeps the fallback below
  // from emitting a second time.
  if (attributes_) return emit wordAttributeButtonsRefreshRequested(attributes_->attributeButtons());
  // Without the application around it there is no selection.
  wordattributes::ButtonFacts facts;
  // Just these facts can be read from the application state; the others keep the defaults of
  // ButtonFacts.
  facts.captionEditorPopoverOpen = ad_.captionEditorPopoverOpen();
  facts.isViewingOnly = ad_.isViewingOnly();
  facts.captionTypeOpen = wordattributes::isCaptionTypeOpen(ad_.currentFile());
  emit wordAttributeButtonsRefreshRequested(wordattributes::attributeButtons(facts));
}
// The editable check runs when the action arrives, before the removal object is involved.
// removePunctuation follows the same path.
void WordEditingController::removeFavoriteRanges() {
  if (removals_ && EditGuards::fileIsEditable(ad_)) removals_->removeFavoriteRanges();
}
void WordEditingController::removePunctuation() {
  if (removals_ && EditGuards::fileIsEditable(ad_)) removals_->removePunctuation();
}

// Replacing words by text, copy and paste: WordReplaceCommands.cpp.
bool WordEditingController::viewAccountWords() const { return customWords_ && customWords_->viewAccountWords(); }
// The panel is not owned, and setCustomWords may set it back to null, after which the answer is
// false again.
bool WordEditingController::viewFileWords() const { return customWords_ && customWords_->viewFileWords(); }

// The number 5 is part of the text, so a change of the paste limit must change this string too.
// "AppDelegate" is the translation context: with another context or source text Qt no longer finds
// the translation and shows the source text.
void WordEditingController::showPasteLimitErrorMessage() {
  emit alertRequested(QCoreApplication::translate("AppDelegate", "Paste limit exceeded"),
                      QCoreApplication::translate("AppDelegate", "A maximum of 5 words can be pasted into a transcript."));
}
