// Replacing words by a text given whole, and copy and paste of words: the application's side of
// the word editing controller.

#include "transcript/WordEditingController.h"

#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "playback/PlaybackController.h"
#include "transcript/EditGuards.h"
#include "transcript/WordEditCommit.h"
#include "transcript/WordEditingHost.h"
#include "transcript/WordReplaceText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// The general pasteboard; none in a process without a GUI application.
QClipboard* clipboard() {
  // Qt's clipboard needs a QGuiApplication. The cast gives null under a plain QCoreApplication or
  // with no application at all, and the callers treat null as having no clipboard.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

}  // namespace

// Gathers the live state the text replacement needs, lets it work out the new words, then hands
// the result to the commit. Does nothing without words, a host or a commit object, or when the
// current speaker range index is out of bounds.
void WordEditingController::editWordsToNewString(const WordList& oldWords, const QString& text) {
  if (oldWords.empty() || !host_ || !commit_) return;
  const qint64 rangeIndex = ad_.currentSpeakerRangeIndex();
  const qint64 rangeCount = ad_.speakerRanges() ? qint64(ad_.speakerRanges()->size()) : 0;
  // With no ranges the count is 0, so the last valid index is -1 and even index 0 is turned down.
  if (rangeIndex < 0 || rangeIndex > rangeCount - 1) return;

  wordreplace::ReplaceInput input;
  input.oldWords = oldWords;
  input.text = text;
  input.words = ad_.words() ? &*ad_.words() : nullptr;
  input.fileLanguage = ad_.currentFile() ? ad_.currentFile()->language() : QString();
  WordEditingHost& host = *host_;
  // The host is captured by reference, so this function must not be kept beyond the call.
  input.speakerRangeForWord = [&host](const QBWordPtr& word) { return host.speakerRangeForWord(word); };
  wordreplace::ReplaceResult result = wordreplace::replaceWordsWithText(input);
  ad_.setWordsEditingStartsWithNewParagraph(result.startsWithNewParagraph);
  // The result can hold more old words than were passed in, since a neighbour may have been taken
  // into the run.
  commit_->replaceWords(std::move(result.oldWords), std::move(result.newWords), result.selectionExtendedToPreviousWord,
                        std::move(result.statusBefore));
}

void WordEditingController::replaceWordsWithCustomWord(const QString& customWord) {
  if (host_) {
    const WordList selected = host_->selectedWords();
    editWordsToNewString(selected, wordreplace::customWordReplacement(selected, customWord));
  }
  resume();
}

void WordEditingController::resume() {
  if (host_)
    host_->resumePlayback();
  else
    playback_.resumePlayback();
}

void WordEditingController::copy() {
  if (!host_) return;
  if (QClipboard* board = clipboard())
    board->setText(wordreplace::copiedWordsText(host_->selectedWords(), ad_.currentWord()));
}

void WordEditingController::copyWithMetadata() {
  if (!host_) return;
  QClipboard* board = clipboard();
  if (!board) return;
  board->clear();
  const WordList selected = host_->selectedWords();
  // With several words selected, the time and speaker come from the start of the selection,
  // otherwise from the current word. When that word is null, the placeholder time stays and no
  // name is given.
  const QBWordPtr startWord = host_->hasMultipleWordsSelected() ? ad_.selectionWordStart() : ad_.currentWord();
  QString speakerName;
  QString time = QStringLiteral("--:--:--");
  if (startWord) {
    const std::vector<QBSpeakerRangePtr> none;
    const QBSpeakerRangePtr range =
        wordreplace::speakerRangeInEffectAt(ad_.speakerRanges() ? *ad_.speakerRanges() : none, startWord->start());
    if (range && range->speaker()) speakerName = range->speaker()->name();
    const QBFilePtr& file = ad_.currentFile();
    const bool useTimecode = file && QBTimecodeFields::of(*file).start.isValid();
    // A timescale of 1000 reads the start as milliseconds: 65000 is 65 seconds.
    time = ad_.timeAsHMSTextFromCMTime(MediaTime::make(startWord->start(), 1000), useTimecode);
  }
  board->setText(wordreplace::copiedWordsWithMetadataText(speakerName, time,
                                                          wordreplace::copiedWordsText(selected, ad_.currentWord())));
}

void WordEditingController::paste() {
  // A view-only file takes no words.
  if (!EditGuards::fileIsEditable(ad_)) return;
  QClipboard* board = clipboard();
  const QMimeData* data = board ? board->mimeData() : nullptr;
  if (!data || !data->hasText()) {
    // Playback goes on although there was nothing to paste.
    resume();
    return;
  }
  const QString text = wordreplace::normalisedPasteText(data->text());
  if (wordreplace::pasteExceedsLimit(text)) {
    // A text over the limit is refused whole, not cut to the limit, and the selected words stay as
    // they are.
    if (host_) host_->beep();
    showPasteLimitErrorMessage();
    return;
  }
  if (host_) editWordsToNewString(host_->selectedWords(), text);
  resume();
}
