/*
 * Replaces a run of transcript words by edited ones and keeps that step undoable. A new edit is
 * timed on plain values first; only if the timing succeeds are the live words, speaker ranges and
 * tombstones changed, the records committed and the caption pages homed. finishCommand then
 * registers the undo. undoEditWords and redoEditWords both work through reverse, which applies
 * saved data and hands back the data for the opposite direction, so the two can alternate. The
 * same word objects sit in the live list, the tombstones and the undo data, which is why a deleted
 * word can return as itself.
 */
#include "transcript/WordEditsController.h"

#include "state/AppState.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/WordEditingHost.h"
#include "transcript/WordEditsHoming.h"
#include "transcript/WordEditsTiming.h"
#include "transcript/WordEditsTypography.h"
#include "transcript/WordIndex.h"
#include "transcript/WordRecordWriter.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

// Names both the undo group and the caption page restore registered inside it.
const QString kEditWordsAction = QStringLiteral("Edit Words");

// Compares the pointers, so a copy with the same uuid does not count as contained. The search is
// linear and meant for the short lists of one edit.
bool contains(const WordList& list, const QBWordPtr& word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool startsBefore(const QBWordPtr& a, const QBWordPtr& b) { return a->start() < b->start(); }

// Stable, so words with the same start keep their order.
void sortByStart(WordList& words) { std::stable_sort(words.begin(), words.end(), startsBefore); }

// The transcript's words after a step: those from `firstAppended` on were added at the end. The
// order a stable sort of the whole list gives, at the cost of the few added words when the rest
// is still in order (a step rarely moves a word past its neighbours; the full sort covers that).
void sortByStartAfterAppending(WordList& words, size_t firstAppended) {
  // Clamped so that `mid` cannot pass the end of the list.
  const auto mid = words.begin() + std::ptrdiff_t(std::min(firstAppended, words.size()));
  if (!std::is_sorted(words.begin(), mid, startsBefore)) {
    sortByStart(words);
    return;
  }
  // Both halves must be sorted before the merge. With 1000 words in order and 2 appended, only
  // those 2 are sorted and then merged in; on equal starts the earlier word stays in front.
  std::stable_sort(mid, words.end(), startsBefore);
  std::inplace_merge(words.begin(), mid, words.end(), startsBefore);
}

// Live words are changed in place, so undo needs these separate copies of their values.
WordList copiesOf(const WordList& words) {
  WordList copies;
  copies.reserve(words.size());
  for (const QBWordPtr& word : words) copies.push_back(word->copy());
  return copies;
}

// The text with whitespace and punctuation trimmed at both ends, as a word keeps it beside its name.
QString strippedName(const QString& text) {
  // A throwaway word does the trimming, so a typed text is stripped by the same rule as the stored
  // name it is compared with.
  QBWord probe;
  probe.setName(text);
  return probe.nameWithoutPunctuation();
}

// `source` is the word's index in the list it was taken from: the old words, the new words or the
// live transcript. editWords needs it to find its way back from a timed value to the live word.
wordedits::TimedWord timedWord(const QBWord& word, bool isOld, qint64 source) {
  wordedits::TimedWord timed;
  timed.uuid = word.uuid();
  timed.start = word.start();
  timed.end = word.end();
  timed.name = word.name();
  timed.namePending = word.namePending();
  timed.nameWithoutPunctuation = word.nameWithoutPunctuation();
  timed.status = word.status();
  timed.lockTiming = word.lockTiming();
  timed.newParagraph = word.newParagraph();
  timed.newParagraphPendingChange = word.newParagraphPendingChange();
  timed.isOld = isOld;
  timed.source = source;
  return timed;
}

}  // namespace

// Each hook may be left empty, since every call to one tests it first.
WordEditsController::WordEditsController(AppState& ad, WordEditingHost& host, UndoManager& undoManager, Hooks hooks,
                                         QObject* parent)
    : QObject(parent), ad_(ad), host_(host), undoManager_(undoManager), hooks_(std::move(hooks)),
      records_(ad, host, undoManager) {}

std::optional<ProcessedEditedWords> WordEditsController::processEditedWords() {
  return wordedits::processEditedWords(ad_, host_);
}

// The null data marks a new edit. The closure registered by undoEditWords calls the longer
// overload with data instead.
qint64 WordEditsController::editWords(WordList selectedWords, WordList editedWords, bool extended) {
  return editWords(std::move(selectedWords), std::move(editedWords), extended, nullptr);
}

qint64 WordEditsController::replaceWords(WordList selectedWords, WordList editedWords, bool extended,
                                         std::unordered_map<QString, qint64> statusBefore) {
  // Held in a member only for the length of this call, because editWords reads it while preparing
  // the undo copies. Clearing it below keeps a later typed edit from picking up these statuses.
  replacedStatusBefore_ = std::move(statusBefore);
  const qint64 seekTime = editWords(std::move(selectedWords), std::move(editedWords), extended, nullptr);
  replacedStatusBefore_.clear();
  return seekTime;
}

void WordEditsController::deleteWords(const WordList& selectedWords) {
  if (hooks_.deleteWords) hooks_.deleteWords(selectedWords);
}

void WordEditsController::appendLog(const QString& text) {
  ad_.setDebugCharacterEditing(ad_.debugCharacterEditing() + text);
}

// Returns -1 on both paths, so that editWords can return it directly as "no time to seek to".
qint64 WordEditsController::cancelEdit(const QString& reason, const WordList& newWords) {
  // The locks this call set must not outlive it: a later retype would keep stale times. The paste
  // and custom-word replacements call in with no edit open, and then there is no edit to put back.
  for (const QBWordPtr& word : newWords) word->setLockTiming(false);
  if (!ad_.isEditing()) return -1;
  appendLog(reason);
  if (hooks_.editWordsCancel) hooks_.editWordsCancel();
  return -1;
}

// A copy, for callers that will change the list before handing it back to setWords.
WordList WordEditsController::liveWords() const { return ad_.words() ? *ad_.words() : WordList{}; }

// Avoids copying the whole transcript for reading. The static empty list gives the reference
// something to point to when there are no words.
const WordList& WordEditsController::liveWordsRef() const {
  static const WordList none;
  return ad_.words() ? *ad_.words() : none;
}

// Returns the time in milliseconds to seek to, or -1 for none. With `originalData` this is a redo
// and `newWords` is ignored. `extended` says that the selection also holds the word before the one
// the user edited.
qint64 WordEditsController::editWords(WordList oldWords, WordList newWords, bool extended,
                                      const QBWordEditUndoData* originalData) {
  if (originalData) return redoEditWords(std::move(oldWords), extended, *originalData);
  const bool captions = host_.isModeCaptions();

  // Locks: a kept word whose text changed only in punctuation or letter case keeps its times.
  QStringList newTexts;
  for (const QBWordPtr& word : newWords) {
    newTexts << word->namePending();
    if (ad_.disallowLockTimingOnEditedWords() || word->nameWithoutPunctuation().isNull()) continue;
    // For example, the stored "hello" and the typed "Hello," both come down to "hello", so the
    // word is locked. "Hallo" differs and may be timed anew.
    if (strippedName(word->namePending()).toLower() == word->nameWithoutPunctuation().toLower())
      word->setLockTiming(true);
  }

  const QString unchanged = QStringLiteral("\n\neditWordsCancel called from editWords:toNewWords because !anyWordHasChanged\n\n");
  bool pureTextChange = false;
  // With equal counts the lists are compared pair by pair. If every text matches and no paragraph
  // change is pending, there is nothing to save and no undo step is made.
  if (newWords.size() == oldWords.size()) {
    if (newWords.empty()) return cancelEdit(unchanged, newWords);
    bool anyChange = false;
    pureTextChange = true;
    for (size_t i = 0; i < newWords.size(); ++i) {
      if (oldWords[i]->name() != newWords[i]->namePending() || newWords[i]->newParagraphPendingChange() != 0)
        anyChange = true;
      // The same objects in the same places mean that only texts or paragraph flags changed, and
      // the times are then left alone further down. One replaced object is enough to end this.
      if (oldWords[i] != newWords[i]) pureTextChange = false;
    }
    if (!anyChange) return cancelEdit(unchanged, newWords);
  }
  // Two empty lists have returned above, so here old words exist without replacements. They are
  // kept: an empty result cancels the edit and does not delete.
  if (newTexts.isEmpty())
    return cancelEdit(QStringLiteral("\n\neditWordsCancel called from editWords:toNewWords because newWordsStrings.count == 0\n\n"),
                      newWords);

  // The live words as they stand before this call replaces the list (once, below; nothing reads
  // `words` after that).
  const WordList& words = liveWordsRef();
  auto indexOfWord = [&](const QBWordPtr& word) -> qint64 { return indexOfLiveWord(words, word); };

  // Set-up: the first word's range and whether it started it; the caption records.
  const QBSpeakerRangePtr firstRange = oldWords.empty() ? nullptr : host_.speakerRangeForWord(oldWords.front());
  const qint64 firstOldStart = oldWords.empty() ? -1 : oldWords.front()->start();
  // Holds the range's start only if the first old word begins that range, and -1 otherwise. It is
  // taken now because the word's own start may be overwritten below.
  const qint64 firstWordRangeStart = firstRange && firstRange->start() == firstOldStart ? firstOldStart : -1;
  // Page, times and index are noted before the edit changes them, since homing works from where
  // the words stood.
  std::vector<wordedits::CaptionRecord> records;
  if (captions)
    for (const QBWordPtr& word : oldWords)
      records.push_back({word->captionPage(), word->start(), word->end(), indexOfWord(word)});

  // Timing over plain values: the live words change only once it has succeeded.
  const std::vector<QBSpeakerRangePtr> ranges = ad_.speakerRanges().value_or(std::vector<QBSpeakerRangePtr>{});
  wordedits::TimingInput input;
  for (size_t i = 0; i < oldWords.size(); ++i) input.oldWords.push_back(timedWord(*oldWords[i], true, qint64(i)));
  // `isOld` separates kept words from added ones: a new word is old if the same object is among
  // the old words.
  for (size_t i = 0; i < newWords.size(); ++i)
    input.newWords.push_back(timedWord(*newWords[i], contains(oldWords, newWords[i]), qint64(i)));
  input.pureTextChange = pureTextChange;
  input.selectionExtendedToPreviousWord = extended;
  input.firstWordStartedRange = firstWordRangeStart != -1;
  // The rate is sampled from the words of the first word's speaker range. Without a range the
  // input keeps its default rate.
  if (firstRange)
    input.rate = wordedits::timePerCharacter(wordedits::rateSamples(
        words, firstRange->start(), speakerrangeedits::endTimeForSpeakerRange(firstRange, ranges)));
  input.duration = host_.currentFileDuration();
  input.captionsMode = captions;
  for (const QBSpeakerRangePtr& range : ranges) input.rangeStarts.push_back(range->start());
  // The neighbours of the selection, or -1 where there is none. In a transcript of 10 words, a
  // selection from 4 to 6 gives 3 and 7; one that ends at 9 has no word after it.
  if (!oldWords.empty()) {
    const qint64 first = indexOfWord(oldWords.front());
    const qint64 last = indexOfWord(oldWords.back());
    input.beforeIndex = first > 0 ? first - 1 : -1;
    input.afterIndex = last >= 0 && last + 1 < qint64(words.size()) ? last + 1 : -1;
  }
  // Lets the timing look at further words without a copy of the transcript. Their `source` is a
  // live index, unlike that of the old and new words, and an index outside the list gives nothing.
  input.transcriptWord = [&words](qint64 index) -> std::optional<wordedits::TimedWord> {
    if (index < 0 || index >= qint64(words.size())) return std::nullopt;
    return timedWord(*words[size_t(index)], false, index);
  };
  const wordedits::TimingResult timing = hooks_.timing ? hooks_.timing(input) : wordedits::timeEditedWords(input);

  // The final check has its own failure path, taken whatever `fits` says. Both returns come before
  // the first change to a live word's text or times.
  if (!timing.fits && !timing.finalCheckFailed) return failNoFit(timing, newWords);
  if (timing.finalCheckFailed) return failFinalCheck(timing, oldWords, newWords);

  // The sets as the timing widened them, as live words.
  auto liveWordOf = [&](const wordedits::TimedWord& timed, const WordList& from) -> QBWordPtr {
    // A taken-in word with source 3 is words[3], while an edited one with source 3 is from[3]. An
    // index out of range gives null, and the loops below leave that word out.
    if (timed.takenIn) return timed.source >= 0 && timed.source < qint64(words.size()) ? words[size_t(timed.source)] : nullptr;
    return timed.source >= 0 && timed.source < qint64(from.size()) ? from[size_t(timed.source)] : nullptr;
  };
  WordList widenedOld;
  for (const wordedits::TimedWord& timed : timing.oldWords)
    if (QBWordPtr word = liveWordOf(timed, oldWords)) widenedOld.push_back(word);
  WordList widenedNew;
  for (const wordedits::TimedWord& timed : timing.newWords)
    if (QBWordPtr word = liveWordOf(timed, newWords)) widenedNew.push_back(word);
  const qint64 takenInBefore = timing.takenInBefore;
  // Words the timing took in are homed too, so their pages before the edit join the records: those
  // taken in before the edit in front, those after it at the back, in transcript order.
  if (captions) {
    std::vector<wordedits::CaptionRecord> before;
    for (size_t i = 0; i < timing.oldWords.size(); ++i) {
      const wordedits::TimedWord& timed = timing.oldWords[i];
      if (!timed.takenIn) continue;
      const QBWordPtr word = liveWordOf(timed, oldWords);
      if (!word) continue;
      // The live words still have their old times here, so this records the state before the edit.
      const wordedits::CaptionRecord record{word->captionPage(), word->start(), word->end(), timed.source};
      if (qint64(i) < takenInBefore)
        before.push_back(record);
      else
        records.push_back(record);
    }
    records.insert(records.begin(), before.begin(), before.end());
  }

  // In an extended selection word 0 is the one in front, so the edited text begins at word 1.
  QBWordPtr seekWord = extended && newWords.size() >= 2 ? newWords[1] : nullptr;
  if (timing.seekWordIndex >= 0 && timing.seekWordIndex < qint64(widenedNew.size()))
    seekWord = widenedNew[size_t(timing.seekWordIndex)];
  // With no word in front of the user's selection, the seek time is settled at the end by
  // comparing the first starts.
  if (!extended && takenInBefore == 0) seekWord = nullptr;

  // `edited` begins as the old words, loses the deleted ones and gains the added ones. The copies
  // must be made before the loops below change the words.
  WordList edited = widenedOld;
  WordList copies = copiesOf(widenedOld);
  // Typing has already marked the kept words changed: undo gives back the status from before the
  // edit, which the open edit's cancel copies hold.
  // A replacement without an edit marked them before the call and says what they were.
  std::unordered_map<QString, qint64> statusBefore = replacedStatusBefore_;
  // emplace keeps an entry that is already there, so a status handed in by replaceWords wins over
  // the one in the open edit's copies.
  if (ad_.isEditing())
    for (const QBWordPtr& saved : ad_.wordsEditingOriginalData()) statusBefore.emplace(saved->uuid(), saved->status());
  for (const QBWordPtr& copy : copies)
    if (const auto at = statusBefore.find(copy->uuid()); at != statusBefore.end()) copy->setStatus(at->second);
  // Only groups with a member among these words can shrink through the edit, so only they are
  // checked later.
  std::set<QString> groupIds;
  for (const QBWordPtr& copy : copies)
    if (!copy->groupId().isEmpty()) groupIds.insert(copy->groupId());

  // Gathers the record changes; they reach the store in one commit after the live state has been
  // replaced.
  WordRecordWriter writer;
  WordSet added;
  WordSet deleted;
  WordList live = words;
  WordSet tombstones = ad_.wordsDeleted().value_or(WordSet{});

  // Deletions.
  for (const QBWordPtr& word : widenedOld) {
    // An old word missing from the new list is deleted, and that includes a word the timing took
    // in. Such a word must therefore stand in both lists to survive.
    if (contains(widenedNew, word)) continue;
    word->setDeleted(true);
    word->setLockTiming(false);
    std::erase(live, word);
    std::erase(edited, word);
    // The tombstone set keeps the object itself. Undo puts this same object back among the live
    // words, so other holders of the pointer stay valid.
    tombstones.insert(word);
    deleted.insert(word);
    writer.writeDeleted(*word, true);
  }

  // Texts, paragraph flags, statuses and times as the timing placed them.
  for (size_t i = 0; i < widenedNew.size() && i < timing.newWords.size(); ++i) {
    // Pairs live and timed words by index, which holds as long as no word was left out when
    // widenedNew was filled.
    const QBWordPtr& word = widenedNew[i];
    const wordedits::TimedWord& timed = timing.newWords[i];
    // A null name means that the timing gave none, and the typed text is used.
    word->setName(timed.name.isNull() ? timed.namePending : timed.name);
    if (captions) word->setNameCaption(word->name());
    word->setNewParagraph(timed.newParagraph);
    word->setNewParagraphPendingChange(0);
    word->setStatus(timed.status);
    // Even if the timing reports other values, a pure text change keeps the times as they were.
    if (!pureTextChange) {
      word->setStart(timed.start);
      word->setEnd(timed.end);
    }
  }

  // Range starts follow their first word.
  std::vector<ModifiedSpeakerRange> modifiedRanges;
  auto moveRangeStart = [&](const QBSpeakerRangePtr& range, qint64 start) {
    // The old start is saved before it is overwritten; reverse puts it back from this entry.
    modifiedRanges.push_back({range, range->start()});
    range->setStart(start);
    writer.writeRangeStart(*range);
  };
  if (takenInBefore == 0) {
    // The range is looked up by its old start, which it still has. If it began at 5000 with this
    // word and the word now starts at 5200, the range moves to 5200 and 5000 goes into the undo
    // data.
    if (firstWordRangeStart != -1 && !widenedNew.empty() && widenedNew.front()->start() != firstWordRangeStart)
      if (QBSpeakerRangePtr range = speakerrangeedits::speakerRangeAtTime(ranges, firstWordRangeStart))
        moveRangeStart(range, widenedNew.front()->start());
  } else {
    QBSpeakerRangePtr seen;
    // Walks back from the first word after those taken in. Where the range changes between i and i
    // + 1, word i + 1 is the first of its range and gives it its start. With two words taken in, i
    // runs 2, 1, 0; if word 1 belongs to another range than word 2, the range of word 2 takes that
    // word's start.
    for (qint64 i = std::min<qint64>(takenInBefore, qint64(widenedNew.size()) - 1); i >= 0; --i) {
      const QBSpeakerRangePtr range = host_.speakerRangeForWord(widenedNew[size_t(i)]);
      if (i + 1 < qint64(widenedNew.size()) && seen && range != seen &&
          widenedNew[size_t(i + 1)]->start() != seen->start())
        moveRangeStart(seen, widenedNew[size_t(i + 1)]->start());
      seen = range;
    }
  }

  // The records of the new words; added words join the transcript.
  const size_t firstAdded = live.size();
  for (const QBWordPtr& word : widenedNew) {
    if (!contains(widenedOld, word)) {
      // An added word starts without the verbatim flag, without a group and not deleted, whatever
      // it carried before.
      word->setVerbatimOnly(false);
      word->setGroupId(QString());
      word->setDeleted(false);
      live.push_back(word);
      edited.push_back(word);
      added.insert(word);
    }
    writer.writeEditedWord(*word);
    // The lock is only meant for the timing of this one edit, so it is released once that edit is
    // written.
    word->setLockTiming(false);
  }
  sortByStartAfterAppending(live, firstAdded);

  // A group the edit left with one member is no group.
  if (!groupIds.empty()) {
    // Relies on the sort above: a word with no neighbour of the same group stands alone in it. If
    // words 4 and 5 formed a group and 5 was deleted, word 4 loses its group id.
    for (size_t i = 0; i < live.size(); ++i) {
      const QBWordPtr& word = live[i];
      if (word->groupId().isEmpty() || !groupIds.count(word->groupId())) continue;
      const bool before = i > 0 && live[i - 1]->groupId() == word->groupId();
      const bool after = i + 1 < live.size() && live[i + 1]->groupId() == word->groupId();
      if (before || after) continue;
      if (!contains(edited, word)) {
        edited.push_back(word);
        // Copied before the id is cleared, so undo can restore it. It is appended because
        // firstSelectedWordOffset counts from the front of this list.
        copies.push_back(word->copy());
      }
      word->setGroupId(QString());
      writer.writeGroupId(*word);
    }
  }

  QBWordEditUndoData undoData;
  undoData.addedWords = added;
  undoData.deletedWords = deleted;
  // Index of the copy whose start an undo seeks to. Two words taken in before give 2; none gives 1
  // for an extended selection and 0 otherwise.
  undoData.firstSelectedWordOffset = takenInBefore == 0 && extended ? 1 : takenInBefore;
  undoData.modifiedSpeakerRanges = modifiedRanges;
  undoData.originalWordsAsCopy = copies;
  sortByStart(edited);

  // `words` must not be read after this. finishCommand fetches the list again and needs the new
  // one, so it has to come later.
  ad_.setWords(std::move(live));
  ad_.setWordsDeleted(std::move(tombstones));
  writer.commit(records_);

  // Touched words for the caption pages: the edited set, then the old and new words as widened.
  WordList touched = edited;
  // Deleted words have left `edited` but their pages may still need a new layout, so they join
  // again through the old list.
  for (const WordList* list : {&widenedOld, &widenedNew})
    for (const QBWordPtr& word : *list)
      if (!contains(touched, word)) touched.push_back(word);
  // An empty list outside captions mode makes finishCommand skip the caption pages.
  const bool pagesChanged = finishCommand(edited, extended, undoData, records, captions ? touched : WordList{});

  const WordList redrawn = widenedOld;
  host_.reloadRowsForWords(redrawn);
  if (pagesChanged) host_.reloadCaptionsDisplay();
  // Without a seek word there is a time only if the edit now begins earlier. If the deleted first
  // word began at 3000 and its replacement begins at 2800, the result is 2800. When both lists
  // begin with the same word the starts are equal and it stays -1.
  qint64 result = -1;
  if (seekWord)
    result = seekWord->start();
  else if (!widenedNew.empty() && !widenedOld.empty() && widenedNew.front()->start() < widenedOld.front()->start())
    result = widenedNew.front()->start();
  if (hooks_.updateCurrentFileTimestamp) hooks_.updateCurrentFileTimestamp();
  return result;
}

// Ends both a new edit and a redo: it homes the caption pages and registers the undo. The live
// list must already be the new one. Returns whether a page changed, so that the caller knows
// whether to reload the captions.
bool WordEditsController::finishCommand(const WordList& edited, bool extended, const QBWordEditUndoData& undoData,
                                        const std::vector<wordedits::CaptionRecord>& records, const WordList& touched) {
  // The caption pages: homing, the snapshot the undo restores them from, the relayout.
  wordedits::HomingOutcome homing;
  // When skipped, `homing` keeps its null snapshot, for which the restore below registers nothing.
  if (!touched.empty()) {
    const WordList& words = liveWordsRef();
    wordedits::HomingCalls calls;
    calls.snapshot = [this] { return host_.snapshotsForAllCaptionPages(); };
    calls.relayout = [this](const WordList& words) { return host_.relayoutCaptionPagesForEditedWords(words); };
    // Gives -1 for a null page, for a file without pages and for a page that is no longer in the
    // list.
    calls.pageIndex = [this](const QBCaptionPagePtr& page) -> qint64 {
      const auto& pages = ad_.captionPages();
      if (!page || !pages) return -1;
      const auto at = std::find(pages->begin(), pages->end(), page);
      return at == pages->end() ? -1 : qint64(at - pages->begin());
    };
    // These calls refer to the local `words` and must not be kept beyond this block. They give
    // indexes after the edit, while `records` holds those from before it.
    calls.wordIndex = [&words](const QBWordPtr& word) { return indexOfLiveWord(words, word); };
    calls.startsParagraph = [&words](qint64 index) {
      return index >= 0 && index < qint64(words.size()) && words[size_t(index)]->newParagraph();
    };
    homing = wordedits::homeAndRelayout(touched, records, calls);
  }

  // One step: the page restore first, so undoing runs the words' inverse before the pages come back.
  const UndoGroup group(&undoManager_, kEditWordsAction);
  host_.registerCaptionPageRestore(homing.snapshot, -1, kEditWordsAction, false);
  // The closure owns its copies of the lists and the undo data, so the pointer to `undoData` stays
  // valid whenever the undo runs. The word pointers inside still lead to the shared objects.
  undoManager_.registerUndo(this, [this, edited, extended, undoData] {
    undoEditWords(edited, extended, &undoData, true);
  });
  return homing.pagesChanged;
}

// Nothing has been applied to the live words' texts or times yet, so it is enough to cancel the
// open edit. The measurements are appended before the upload so that the uploaded log contains
// them.
qint64 WordEditsController::failNoFit(const wordedits::TimingResult& timing, const WordList& newWords) {
  host_.showWordEditingError(QStringLiteral(
      "Word editing could not be saved because the new words will not fit into the available time."));
  cancelEdit(QStringLiteral("\n\neditWordsCancel called from editWords:toNewWords because word editing could not be "
                            "saved (showErrorAndCancel)\n\n"),
             newWords);
  appendLog(QStringLiteral("*****\ncannot extend selection to increase available gap\n"
                           "availableTimeStart = %1\navailableTimeEnd = %2\navailableGap = %3\ntotalCharacters = %4\n*****\n")
                .arg(timing.availableTimeStart)
                .arg(timing.availableTimeEnd)
                .arg(timing.availableGap)
                .arg(timing.totalCharacters));
  if (hooks_.uploadDebugCharacterEditing) hooks_.uploadDebugCharacterEditing();
  return -1;
}

qint64 WordEditsController::failFinalCheck(const wordedits::TimingResult& timing, const WordList& oldWords,
                                           const WordList& newWords) {
  // Checked before anything is written or changed: the edit the user is told was not saved leaves
  // no trace in the store, and the live words keep their texts and times.
  QString log = QStringLiteral("*****\nword(s) below minimum duration found on final check\nORIGINAL WORDS:\n");
  // Lists the words with the times that failed the check, which the live words never received.
  for (const wordedits::TimedWord& timed : timing.newWords)
    log += QStringLiteral("name: %1 | start: %2 | end: %3\n")
               .arg(timed.name.isNull() ? timed.namePending : timed.name)
               .arg(timed.start)
               .arg(timed.end);
  log += QStringLiteral("fitAllWordsToSelectionTime = %1 | timePerCharacterMed = %2\n*****\n")
             .arg(timing.usedFitAll ? 1 : 0)
             .arg(timing.rate);
  appendLog(log);
  if (hooks_.uploadDebugCharacterEditing) hooks_.uploadDebugCharacterEditing();
  host_.showWordEditingError(QStringLiteral(
      "Word editing could not be saved because the new words will not fit into the available time."));
  // This path does not go through cancelEdit, so it has to release the timing locks itself.
  for (const QBWordPtr& word : newWords) word->setLockTiming(false);
  for (const QBWordPtr& word : oldWords) word->setLockTiming(false);
  // Draws the rows again from the stored words, which still have their former texts.
  host_.reloadRowsForWords(oldWords);
  return -1;
}

// Turns one step back, for undo as well as redo: words it added go to the tombstones, words it
// deleted return, and the remaining ones get the values of their copies. The result holds what the
// opposite step needs.
WordEditsController::Reversal WordEditsController::reverse(WordList words, const QBWordEditUndoData& data,
                                                          bool nameCaptionFromName) {
  Reversal out;
  out.working = std::move(words);
  // Taken before anything changes, as these are the values the next reversal restores.
  out.nextCopies = copiesOf(out.working);
  const bool captions = host_.isModeCaptions();
  WordRecordWriter writer;

  for (const ModifiedSpeakerRange& entry : data.modifiedSpeakerRanges) {
    // Swaps the two starts. If the edit moved a range from 5000 to 5200, undo notes 5200 and sets
    // 5000, and redo does the opposite.
    out.ranges.push_back({entry.speakerRange, entry.speakerRange->start()});
    entry.speakerRange->setStart(entry.originalStartTime);
    writer.writeRangeStart(*entry.speakerRange);
  }
  const WordList& copies = data.originalWordsAsCopy;
  // The start comes from the copy, so it is the time the word has after the reversal. An offset
  // outside the list gives -1, meaning no seek.
  out.seekTime = data.firstSelectedWordOffset >= 0 && data.firstSelectedWordOffset < qint64(copies.size())
                     ? copies[size_t(data.firstSelectedWordOffset)]->start()
                     : -1;

  WordList live = liveWords();
  WordSet tombstones = ad_.wordsDeleted().value_or(WordSet{});
  // Each word stays in exactly one of the live words and the tombstones.
  for (const QBWordPtr& word : data.addedWords) {
    word->setDeleted(true);
    out.removed.insert(word);
    std::erase(live, word);
    std::erase(out.working, word);
    tombstones.insert(word);
    writer.writeDeleted(*word, true);
  }
  // Counted after the removals, because it marks where the returned words begin in the shortened
  // list.
  const size_t firstReturned = live.size();
  for (const QBWordPtr& word : data.deletedWords) {
    word->setDeleted(false);
    out.returned.insert(word);
    // The test keeps a word that is already live from being listed twice.
    if (!contains(live, word)) live.push_back(word);
    if (!contains(out.working, word)) out.working.push_back(word);
    tombstones.erase(word);
    writer.writeDeleted(*word, false);
  }

  // The live words the copies name: one pass over the transcript against the copies' few uuids.
  std::unordered_set<QString> wanted;
  for (const QBWordPtr& copy : copies) wanted.insert(copy->uuid());
  std::unordered_map<QString, QBWordPtr> byUuid;
  for (const QBWordPtr& word : live)
    if (wanted.count(word->uuid())) byUuid.emplace(word->uuid(), word);
  for (const QBWordPtr& copy : copies) {
    const auto at = byUuid.find(copy->uuid());
    // A copied word that is no longer live is passed over.
    if (at == byUuid.end()) continue;
    const QBWordPtr& word = at->second;
    // Words the step added or deleted only change sides between live and deleted; their own values
    // are not overwritten.
    if (data.addedWords.count(word) || data.deletedWords.count(word)) continue;
    word->setEnd(copy->end());
    word->setName(copy->name());
    // Undo restores the caption text as it was copied, whereas redo sets it from the name, as
    // editWords does.
    if (captions) word->setNameCaption(nameCaptionFromName ? copy->name() : copy->nameCaption());
    word->setNewParagraph(copy->newParagraph());
    word->setStart(copy->start());
    word->setStatus(copy->status());
    word->setGroupId(copy->groupId());
    word->setVerbatimOnly(copy->verbatimOnly());
    writer.writeRestoredWord(*word);
  }
  sortByStartAfterAppending(live, firstReturned);
  sortByStart(out.working);
  ad_.setWords(std::move(live));
  ad_.setWordsDeleted(std::move(tombstones));
  writer.commit(records_);
  return out;
}

// Also usable outside the undo manager: `replaying` tells the two cases apart. `createRedo`
// decides whether the opposite step is registered.
void WordEditsController::undoEditWords(WordList words, bool extended, const QBWordEditUndoData* data,
                                        bool createRedo) {
  if (!data) return;
  const bool captions = host_.isModeCaptions();
  const bool replaying = undoManager_.isUndoing() || undoManager_.isRedoing();
  Reversal reversal = reverse(std::move(words), *data, false);

  host_.resetWordFastHighlightTiming();
  if (replaying && captions) host_.updateNameCaptionForWords(liveWords());
  const WordList working = reversal.working;
  // Captures by value because the host may run it later, once the player has arrived, when the
  // undo manager no longer reports an undo.
  auto redraw = [this, working, captions, replaying] {
    bool pagesChanged = false;
    // In a replay the caption pages come back through the restore registered in the same undo
    // group, so a layout is only computed for a direct call.
    if (!replaying && captions && !working.empty()) pagesChanged = host_.relayoutCaptionPagesForEditedWords(working);
    host_.reloadRowsForWords(working);
    if (captions && (replaying || pagesChanged)) host_.reloadCaptionsDisplay();
  };
  if (reversal.seekTime >= 0)
    host_.locateMediaFileToMilliseconds(reversal.seekTime, redraw);
  else
    redraw();

  if (createRedo) {
    QBWordEditUndoData redo;
    // The sets change roles. If the edit replaced a by b, it added b and deleted a; the undo
    // removes b and returns a. The redo data therefore lists a as added and b as deleted, so
    // reverse removes a and brings b back.
    redo.addedWords = reversal.returned;
    redo.deletedWords = reversal.removed;
    redo.firstSelectedWordOffset = data->firstSelectedWordOffset;
    redo.modifiedSpeakerRanges = reversal.ranges;
    redo.originalWordsAsCopy = reversal.nextCopies;
    // The new words are empty on purpose: with `redo` given, editWords goes to redoEditWords and
    // does not look at them.
    undoManager_.registerUndo(this, [this, working, extended, redo] { editWords(working, {}, extended, &redo); });
  }
  if (hooks_.updateCurrentFileTimestamp) hooks_.updateCurrentFileTimestamp();
}

qint64 WordEditsController::redoEditWords(WordList words, bool extended, const QBWordEditUndoData& data) {
  const bool captions = host_.isModeCaptions();
  std::vector<wordedits::CaptionRecord> records;
  if (captions) {
    const WordList& live = liveWordsRef();
    // Read before reverse moves the words. Words deleted at this point have no place in the live
    // list and are left out.
    for (const QBWordPtr& word : words)
      if (!word->deleted())
        records.push_back({word->captionPage(), word->start(), word->end(), indexOfLiveWord(live, word)});
  }
  // Kept because `words` is moved away on the next line, while the rows to redraw are those of the
  // words as passed in.
  const WordList given = words;
  Reversal reversal = reverse(std::move(words), data, true);

  // Data for undoing this redo, which finishCommand registers; this is how undo and redo can go on
  // alternating.
  QBWordEditUndoData next;
  next.addedWords = reversal.returned;
  next.deletedWords = reversal.removed;
  next.firstSelectedWordOffset = data.firstSelectedWordOffset;
  next.modifiedSpeakerRanges = reversal.ranges;
  next.originalWordsAsCopy = reversal.nextCopies;

  const bool pagesChanged =
      finishCommand(reversal.working, extended, next, records, captions ? reversal.working : WordList{});
  auto redraw = [this, given, pagesChanged] {
    host_.reloadRowsForWords(given);
    if (pagesChanged) host_.reloadCaptionsDisplay();
  };
  // A redo without a seek time redraws at once, as the undo does.
  if (reversal.seekTime >= 0)
    host_.locateMediaFileToMilliseconds(reversal.seekTime, redraw);
  else
    redraw();
  if (hooks_.updateCurrentFileTimestamp) hooks_.updateCurrentFileTimestamp();
  // The redo has already moved the player where needed, so the caller gets no time to seek to.
  return -1;
}

#include "moc_WordEditsController.cpp"
