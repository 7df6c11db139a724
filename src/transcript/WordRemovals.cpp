/*
 * Runs two changes over the whole file, each behind a warning. A public call only asks for the
 * sheet; the accepted answer runs the matching confirmed method, which changes the live words,
 * commits their new values in one update and ends in finish, where the table rebuild is queued.
 * The work that runs later holds a weak reference to a token owned by this object, so it does
 * nothing once the object is gone.
 */
#include "transcript/WordRemovals.h"

#include "app/state/AppState.h"
#include "cloud/TranscriptRecords.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "transcript/EditGuards.h"
#include "transcript/WordEditingHost.h"
#include "transcript/WordRecordWriter.h"

WordRemovals::WordRemovals(WordCommandContext context) : c_(std::move(context)) {}

WordRemovals::~WordRemovals() = default;

void WordRemovals::confirm(const wordattributes::RemovalWarning& warning, std::function<void()> remove) {
  if (!EditGuards::fileIsEditable(c_.ad) || !c_.ad.currentFile()) return;
  // The sheet is answered later: by then the file may have been closed, or be viewed only.
  const std::weak_ptr<QBFile> file = c_.ad.currentFile();
  c_.host.confirmFileWideRemoval(
      warning.message, warning.informativeText, warning.removeButton, warning.cancelButton,
      [this, alive = std::weak_ptr<int>(alive_), file, remove = std::move(remove)] {
        // The expired check on the file matters: with the file gone and none open, lock() and
        // currentFile() would both be null and compare equal.
        if (alive.expired() || file.expired() || file.lock() != c_.ad.currentFile()) return;
        if (!EditGuards::fileIsEditable(c_.ad)) return;
        remove();
      });
}

void WordRemovals::removeFavoriteRanges() {
  confirm(wordattributes::removeFavoriteRangesWarning(), [this] { removeFavoriteRangesConfirmed(); });
}

void WordRemovals::removePunctuation() {
  confirm(wordattributes::removePunctuationWarning(), [this] { removePunctuationConfirmed(); });
}

void WordRemovals::removeFavoriteRangesConfirmed() {
  WordRecordWriter writer;
  for (const QBWordPtr& word : wordattributes::favoriteWords(c_.ad.words().value_or(WordList{}))) {
    word->setFavorite(false);
    writer.writeFlag(*word, transcriptrecords::key::kFavorite, false);
  }
  writer.commit(c_.records);
  finish("removeFavoriteRanges:");
}

void WordRemovals::removePunctuationConfirmed() {
  // Gives the reference below a list to bind to when the file has no words.
  static const WordList kNoWords;
  const WordList& words = c_.ad.words() ? *c_.ad.words() : kNoWords;
  const auto rangeOf = [this](const QBWordPtr& word) { return c_.host.speakerRangeForWord(word); };
  // The changes are worked out from the unchanged texts, before the loop below renames the first
  // word.
  const std::vector<wordcase::NameChange> changes = wordattributes::punctuationRemovals(words, c_.language(), rangeOf);
  WordRecordWriter writer;
  WordList changed;
  changed.reserve(changes.size());
  for (const wordcase::NameChange& change : changes) {
    change.word->setName(change.after);
    writer.writeName(*change.word);
    changed.push_back(change.word);
  }
  writer.commit(c_.records);
  // Captions and their exports read the caption texts: they follow the new texts now rather than
  // at the next load. The pages keep their layout.
  if (c_.host.isModeCaptions() && !changed.empty()) {
    c_.host.updateNameCaptionForWords(changed);
    c_.host.reloadCaptionsDisplay();
  }
  finish("removePunctuation:");
}

// selector is kept as a bare pointer until the queued task runs, so it must outlive this call; the
// callers pass string literals.
void WordRemovals::finish(const char* selector) {
  c_.stampFile();
  c_.host.resetAllDeleteSpeakerRangeButtonStates();
  // Every row may have changed: the table is built from scratch once this event is done.
  MainQueue::post([this, alive = std::weak_ptr<int>(alive_), selector] {
    if (alive.expired()) return;
    // Cleared before the reload, so the rebuilt table does not start from heights kept for the
    // earlier texts.
    c_.ad.setRowHeights({});
    c_.ad.setCurrentTextView(nullptr);
    c_.ad.appendDebugCharacterEditing(
        QStringLiteral("*****\nin %1 self.currentTextView assigned to nil\n").arg(QLatin1String(selector)));
    c_.host.reloadTranscriptTable();
  });
}
