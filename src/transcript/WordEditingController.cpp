#include "WordEditingController.h"

#include "app/state/AppState.h"
#include "model/QBFile.h"
#include "platform/system/UndoManager.h"
#include "playback/PlaybackController.h"
#include "transcript/CustomWordsController.h"
#include "transcript/InPlaceWordEdit.h"

#include <QCoreApplication>

WordEditingController::WordEditingController(AppState& ad, UndoManager& undoManager, PlaybackController& playback,
                                             QObject* parent)
    : QObject(parent), ad_(ad), undoManager_(undoManager), playback_(playback) {}

WordEditingController::~WordEditingController() = default;

void WordEditingController::setEditHost(WordEditingHost& host, WordEditCommit& commit) {
  inPlace_ = std::make_unique<InPlaceWordEdit>(ad_, host, commit);
}

// Without a host no edit opens, so there is nothing to apply; a finish or cancel only clears the
// flag.
void WordEditingController::editWordsStartWithMode(qint64 mode, const QString& character) {
  if (inPlace_) inPlace_->editWordsStartWithMode(mode, character);
}

bool WordEditingController::willEditText(qint64 location, qint64 length, const QString& replacement) {
  return inPlace_ && inPlace_->willEditText(location, length, replacement);
}

void WordEditingController::editWordsFinishWithResumePlayback(bool resumePlayback) {
  if (inPlace_) return inPlace_->editWordsFinishWithResumePlayback(resumePlayback);
  ad_.setIsEditing(false);
  if (resumePlayback) playback_.resumePlayback();
}

void WordEditingController::editWordsCancel() {
  if (inPlace_) return inPlace_->editWordsCancel();
  ad_.setIsEditing(false);
}

bool WordEditingController::finishEditingIfNecessary() {
  if (!ad_.isEditing()) return false;
  editWordsFinishWithResumePlayback(false);
  return true;
}

void WordEditingController::insertStringIntoTextView(const QString& text) {
  if (inPlace_) inPlace_->insertStringIntoTextView(text);
}

void WordEditingController::editWordsToLowercase(const WordList&, bool) {}
void WordEditingController::editWordsToUppercaseAll(const WordList&, bool) {}
void WordEditingController::editWordsToUppercaseFirst(const WordList&, bool, bool) {}
bool WordEditingController::canLowercaseWords(const WordList&) const { return false; }
bool WordEditingController::canUppercaseAllWords(const WordList&) const { return false; }
bool WordEditingController::canUppercaseFirstWords(const WordList&) const { return false; }
bool WordEditingController::canDeletePunctuation(const WordList&) const { return false; }
bool WordEditingController::fileIsEnglish(const QBFilePtr& file) const {
  if (!file) return false;
  const QString& language = file->language();
  return language == QLatin1String("en-AU") || language == QLatin1String("en-GB") || language == QLatin1String("en-US");
}
void WordEditingController::editWords(const WordList&, const QString&) {}
void WordEditingController::joinWords(const WordList&, const QString&) {}
void WordEditingController::deletePunctuationForWords(const WordList&) {}
void WordEditingController::deleteWords(const WordList&) {}
void WordEditingController::addNewParagraphForWord(const QBWordPtr&) {}
void WordEditingController::deleteParagraphForWord(const QBWordPtr&) {}
void WordEditingController::wrapWordsInSingleQuotes(const WordList&) {}
void WordEditingController::wrapWordsInDoubleQuotes(const WordList&) {}
void WordEditingController::wrapWordsInParentheses(const WordList&) {}
void WordEditingController::wrapWordsInSquareBrackets(const WordList&) {}
void WordEditingController::wrapWordsInQuestionMarks(const WordList&) {}
void WordEditingController::wrapWordsInExclamationMarks(const WordList&) {}
void WordEditingController::toggleBold() {}
void WordEditingController::toggleItalic() {}
void WordEditingController::toggleEmphasis() {}
void WordEditingController::toggleFavorite() {}
void WordEditingController::toggleGroupWords() {}
void WordEditingController::toggleVerbatimOnly() {}
void WordEditingController::refreshWordAttributeButtons() { emit wordAttributeButtonsRefreshRequested(); }
void WordEditingController::copy() {}
void WordEditingController::copyWithMetadata() {}
void WordEditingController::removeFavoriteRanges() {}
void WordEditingController::removePunctuation() {}

bool WordEditingController::viewAccountWords() const { return customWords_ && customWords_->viewAccountWords(); }
bool WordEditingController::viewFileWords() const { return customWords_ && customWords_->viewFileWords(); }

void WordEditingController::showPasteLimitErrorMessage() {
  emit alertRequested(QCoreApplication::translate("AppDelegate", "Paste limit exceeded"),
                      QCoreApplication::translate("AppDelegate", "A maximum of 5 words can be pasted into a transcript."));
}
