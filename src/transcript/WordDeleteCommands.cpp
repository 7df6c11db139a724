/*
 * Carries out the deletion of words and of their punctuation on the shared state, the stored
 * records and the views. Each command asks the worddeletions functions what to do, changes the
 * word and range objects, collects the same changes in a WordRecordWriter and commits them once,
 * then redraws and registers its inverse. The inverse puts the kept objects and texts back and
 * registers the command itself again, so redo decides afresh from the restored state. Table
 * updates are posted to the main queue and run when the state already holds the new words and
 * ranges.
 */
#include "transcript/WordDeleteCommands.h"

#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/WordCapitals.h"
#include "transcript/WordCase.h"
#include "transcript/WordDeletions.h"
#include "transcript/WordEditingHost.h"
#include "transcript/WordRecordWriter.h"

#include <QCoreApplication>

#include <algorithm>
#include <unordered_set>

namespace {

namespace edits = speakerrangeedits;

// Qt gives the text itself back when this context has no translation for it.
QString actionName(const char* text) { return QCoreApplication::translate("WordDeleteCommands", text); }

WordList withNext(WordList words, const QBWordPtr& next) {
  if (next) words.push_back(next);
  return words;
}

// A range without a speaker changes no count. Deletion passes -1 and undo +1 for the same ranges,
// so the counts balance.
void countRange(const QBSpeakerRangePtr& range, int delta) {
  if (const QBSpeakerPtr& speaker = range->speaker()) speaker->setRangeCount(speaker->rangeCount() + delta);
}

}  // namespace

// Keeps the ranges in the order in which the words first meet them. Undo asks only after it has
// put both the words and the ranges back.
std::vector<QBSpeakerRangePtr> WordDeleteCommands::rangesHolding(const WordList& words) const {
  std::vector<QBSpeakerRangePtr> ranges;
  for (const QBWordPtr& word : words)
    if (const QBSpeakerRangePtr range = c_.host.speakerRangeForWord(word);
        range && std::find(ranges.begin(), ranges.end(), range) == ranges.end())
      ranges.push_back(range);
  return ranges;
}

// Looks for the word that takes the capital among the live words, so deleteWords calls this after
// the deleted words have left that list. The walk may come back without changes; the word is
// returned all the same, and undo then writes the text it already has.
QBWordPtr WordDeleteCommands::changeCapital(const QBWordPtr& next, worddeletions::NextWordCase change,
                                            WordRecordWriter& writer, QString& nameBefore) const {
  WordEditingHost& host = c_.host;
  const QBWordPtr taking = wordcapitals::wordTakingCapitalForWord(
      next, *c_.ad.words(), [&host](const QBWordPtr& w) { return host.speakerRangeForWord(w); }, c_.language());
  // Read before the loop below, which overwrites the text that undo needs.
  nameBefore = taking->name();
  // Anything but Lowercase raises the capital, so callers have to filter out Keep themselves.
  const wordcase::CaseWalk walk = change == worddeletions::NextWordCase::Lowercase
                                      ? wordcase::lowercaseWalk({taking}, c_.language())
                                      : wordcase::uppercaseFirstWalk({taking}, false, c_.language());
  for (const wordcase::NameChange& nameChange : walk.changes) {
    nameChange.word->setName(nameChange.after);
    writer.writeName(*nameChange.word);
  }
  return taking;
}

// Plans first, then applies the plan in steps: paragraph breaks, ranges, words, the next word's
// capital, one commit, and last the views and undo. The planner sees the state as it was before
// any of these changes.
void WordDeleteCommands::deleteWords(const WordList& words) {
  AppState& ad = c_.ad;
  WordEditingHost& host = c_.host;
  UndoManager& undo = c_.undoManager;
  const WordList noWords;
  const std::vector<QBSpeakerRangePtr> noRanges;
  // A missing list is passed as an empty one instead of null. With no live words the first deleted
  // word is not found, so the plan cannot reach Delete.
  const worddeletions::DeleteWordsPlan plan = worddeletions::planDeleteWords(
      {ad.words() ? &*ad.words() : &noWords, ad.speakerRanges() ? &*ad.speakerRanges() : &noRanges, words,
       c_.language()});
  using Outcome = worddeletions::DeleteWordsPlan::Outcome;
  // The three other outcomes leave before the undo group opens, so this command registers no step
  // of its own for them.
  switch (plan.outcome) {
    case Outcome::Nothing: return;
    case Outcome::ReopenOverride: return host.reopenWordsOverrideForWord(plan.overriddenWord);
    case Outcome::DeleteSpeakerRange: return host.deleteSpeakerRange(plan.range);
    case Outcome::Delete: break;
  }

  const QString name = actionName("Delete Word(s)");
  // Stays open to the end of the method, so that the page restore and the inverse registered below
  // both fall into it.
  const UndoGroup group(&undo, name);
  WordRecordWriter writer;
  Deletion deletion;
  deletion.words = words;

  for (const QBWordPtr& word : plan.paragraphBreakWords) {
    word->setNewParagraph(true);
    writer.writeNewParagraph(*word);
  }
  // The planner lists only words that had no break, so undo can clear the flag on them without a
  // record of its old value.
  deletion.paragraphBreakWords = plan.paragraphBreakWords;

  // -1 means that the start stays, while 0 is a real start. A plan never has both a moved start
  // and removed ranges.
  if (plan.newRangeStart >= 0) {
    plan.range->setStart(plan.newRangeStart);
    writer.writeRangeStart(*plan.range);
    deletion.movedRange = plan.range;
    deletion.originalStart = plan.originalRangeStart;
  }
  if (!plan.removedRanges.empty()) {
    std::vector<QBSpeakerRangePtr> live = ad.speakerRanges().value_or(std::vector<QBSpeakerRangePtr>{});
    SpeakerRangeSet tombstones = ad.speakerRangesDeleted().value_or(SpeakerRangeSet{});
    for (const QBSpeakerRangePtr& range : plan.removedRanges) {
      countRange(range, -1);
      range->setDeleted(true);
      // The tombstone outlives its table row, so it lets go of the text view.
      range->setTextView(nullptr);
      std::erase(live, range);
      tombstones.insert(range);
      writer.writeRangeDeleted(*range, true);
    }
    ad.setSpeakerRanges(std::move(live));
    ad.setSpeakerRangesDeleted(std::move(tombstones));
    deletion.removedRanges = plan.removedRanges;
    // Runs after this command, before the rows are redrawn.
    MainQueue::post(&lifetime_, [&host] { host.consolidateSpeakersWithAnimation(true); });
  }

  // Tombstones: out of the live words (keeping their order), into the deleted ones.
  const bool currentWordDeleted = std::find(words.begin(), words.end(), ad.currentWord()) != words.end();
  {
    // With the pointers in a hash set, the pass over all live words needs one lookup per word
    // instead of a search through the deleted ones.
    std::unordered_set<const QBWord*> gone;
    for (const QBWordPtr& word : words) gone.insert(word.get());
    WordList live = ad.words().value_or(WordList{});
    std::erase_if(live, [&gone](const QBWordPtr& w) { return gone.count(w.get()) > 0; });
    WordSet tombstones = ad.wordsDeleted().value_or(WordSet{});
    for (const QBWordPtr& word : words) {
      word->setDeleted(true);
      tombstones.insert(word);
      writer.writeDeleted(*word, true);
    }
    ad.setWords(std::move(live));
    ad.setWordsDeleted(std::move(tombstones));
  }
  // The current word must not stay a tombstone. It is cleared here, and the queued block below
  // asks for a new highlight at the player's time.
  if (currentWordDeleted) {
    ad.setCurrentWord(nullptr);
    ad.setCurrentWordIndex(-1);
    host.resetWordFastHighlightTiming();
  }

  // The capital of the next word (or of the word after it that takes it) follows the new sentence.
  if (plan.next && plan.nextCase != worddeletions::NextWordCase::Keep)
    deletion.next = changeCapital(plan.next, plan.nextCase, writer, deletion.nextOriginalName);
  // The capital is changed before this point so that it goes into the same update as the words and
  // ranges.
  writer.commit(c_.records);
  host.clearSelection();

  // The snapshot is taken before the relayout, because undo needs the pages as they were with the
  // deleted words.
  WordEditingHost::CaptionPagesSnapshot snapshot;
  bool pagesChanged = false;
  if (host.isModeCaptions()) {
    snapshot = host.snapshotsForAllCaptionPages();
    pagesChanged = host.relayoutCaptionPagesForEditedWords(words);
  }

  // Cached heights belong to the old text, so they are dropped before the queued block reloads the
  // rows.
  for (const QBSpeakerRangePtr& range : plan.rowHeightsToDrop) ad.removeRowHeight(range->uuid());
  host.resetDeleteSpeakerRangeButtonStateForRowIndexes(plan.rowsToRemove);
  // The row lists are copied into the block because the plan no longer exists when it runs.
  MainQueue::post(&lifetime_, [&host, rowsToReload = plan.rowsToReload, rowsToRemove = plan.rowsToRemove,
                               pagesChanged, currentWordDeleted] {
    if (!rowsToReload.empty()) host.reloadRowsForTableViewIndexes(rowsToReload);
    if (!rowsToRemove.empty()) host.removeTableRows(rowsToRemove);
    if (pagesChanged) host.reloadCaptionsDisplay();
    if (currentWordDeleted) host.highlightWordAtPlayerTime();
  });
  // A redo jumps to where the deleted words began; a first deletion lets playback go on.
  if (undo.isRedoing())
    host.locateMediaFileToMilliseconds(words.front()->start(), nullptr);
  else
    host.resumePlayback();

  // Undo runs the inverse first, then the page restore.
  host.registerCaptionPageRestore(snapshot, -1, name, false);
  // The closure owns the deletion record, and with it the pointers to the words and ranges that
  // undo puts back.
  undo.registerUndo(this, [this, deletion = std::move(deletion)] { undoDeleteWords(deletion); });
  c_.stampFile();
}

// Works from the kept record and does not plan again. The words and ranges have to be live again
// before the rows are worked out, since row numbers come from the range indexes.
void WordDeleteCommands::undoDeleteWords(const Deletion& deletion) {
  AppState& ad = c_.ad;
  WordEditingHost& host = c_.host;
  const WordList& words = deletion.words;
  WordRecordWriter writer;

  for (const QBWordPtr& word : deletion.paragraphBreakWords) {
    word->setNewParagraph(false);
    writer.writeNewParagraph(*word);
  }

  {
    WordList live = ad.words().value_or(WordList{});
    WordSet tombstones = ad.wordsDeleted().value_or(WordSet{});
    // The words (in start order) are merged back in place, after any live word starting at the
    // same time.
    const auto middle = live.insert(live.end(), words.begin(), words.end());
    // Both halves must already be sorted. Live starts 0 and 900 with returning words at 300 and
    // 600 form 0, 900, 300, 600 and merge to 0, 300, 600, 900.
    std::inplace_merge(live.begin(), middle, live.end(),
                       [](const QBWordPtr& a, const QBWordPtr& b) { return a->start() < b->start(); });
    for (const QBWordPtr& word : words) {
      word->setDeleted(false);
      tombstones.erase(word);
      writer.writeDeleted(*word, false);
    }
    ad.setWords(std::move(live));
    ad.setWordsDeleted(std::move(tombstones));
  }

  // Null when the plan kept the capital as it was.
  if (deletion.next) {
    deletion.next->setName(deletion.nextOriginalName);
    writer.writeName(*deletion.next);
  }
  // A start moves only when its range keeps some words, so with removed ranges there is no start
  // to put back.
  if (deletion.removedRanges.empty() && deletion.movedRange && deletion.originalStart >= 0) {
    deletion.movedRange->setStart(deletion.originalStart);
    writer.writeRangeStart(*deletion.movedRange);
  }

  std::vector<qint64> rowsToInsert;
  std::vector<qint64> rowsToReload;
  if (!deletion.removedRanges.empty()) {
    std::vector<QBSpeakerRangePtr> live = ad.speakerRanges().value_or(std::vector<QBSpeakerRangePtr>{});
    SpeakerRangeSet tombstones = ad.speakerRangesDeleted().value_or(SpeakerRangeSet{});
    for (const QBSpeakerRangePtr& range : deletion.removedRanges) {
      countRange(range, +1);
      range->setDeleted(false);
      tombstones.erase(range);
      live.push_back(range);
      writer.writeRangeDeleted(*range, false);
      // The speaker itself may have been deleted since; a live range needs it back.
      if (const QBSpeakerPtr& speaker = range->speaker(); speaker && speaker->deleted()) host.restoreSpeaker(speaker);
      ad.removeRowHeight(range->uuid());
    }
    // The ranges were appended at the end, and the indexes taken below depend on start order.
    edits::sortRangesByStart(live);
    ad.setSpeakerRanges(live);
    ad.setSpeakerRangesDeleted(std::move(tombstones));
    // Indexes are taken only when all ranges are back: two ranges returning at 3 and 4 give rows
    // 6, 7, 8 and 9.
    for (const QBSpeakerRangePtr& range : deletion.removedRanges) {
      const qint64 k = edits::indexOfRange(live, range);
      rowsToInsert.push_back(2 * k);
      rowsToInsert.push_back(2 * k + 1);
    }
    std::sort(rowsToInsert.begin(), rowsToInsert.end());
    if (deletion.removedRanges.size() == 2) {
      // The range before took the later range's words: it gives them back.
      const qint64 k = edits::indexOfRange(live, deletion.removedRanges.front());
      // The words row of the range before: for k = 3 this is row 5, which belongs to range 2 and
      // lies ahead of the inserted rows.
      rowsToReload.push_back(2 * k - 1);
      if (k >= 1) ad.removeRowHeight(live[size_t(k - 1)]->uuid());
    }
    MainQueue::post(&lifetime_, [&host] { host.refreshSpeakersWithAnimation(); });
  }
  writer.commit(c_.records);

  host.clearSelection();
  if (host.isModeCaptions()) host.updateNameCaptionForWords(*ad.words());

  // The words rows of the ranges that hold the words again (those that came back are inserted).
  const std::vector<QBSpeakerRangePtr>& ranges = *ad.speakerRanges();
  for (const QBSpeakerRangePtr& range : rangesHolding(words)) {
    if (std::find(deletion.removedRanges.begin(), deletion.removedRanges.end(), range) != deletion.removedRanges.end())
      continue;
    rowsToReload.push_back(2 * edits::indexOfRange(ranges, range) + 1);
    ad.removeRowHeight(range->uuid());
  }

  ad.setAutoScrollOnNextHighlightWord(true);
  MainQueue::post(&lifetime_, [&host, rowsToReload, rowsToInsert] {
    if (!rowsToReload.empty()) host.reloadRowsForTableViewIndexes(rowsToReload);
    if (!rowsToInsert.empty()) host.insertTableRows(rowsToInsert);
  });
  host.resetWordFastHighlightTiming();
  host.locateMediaFileToWord(words.front());
  // The words are copied into the closure, because the reference points into the deletion record
  // of the undo step that is running now.
  c_.undoManager.registerUndo(this, [this, words] { deleteWords(words); });
  c_.stampFile();
}

// Outside caption mode only the table rows are drawn again. A null `next` adds nothing to the
// words handed to the caption calls.
void WordDeleteCommands::redrawTexts(const WordList& words, const QBWordPtr& next) {
  WordEditingHost& host = c_.host;
  bool pagesChanged = false;
  if (host.isModeCaptions()) {
    // Captions show the words' caption texts: they follow the new texts before the layout.
    host.updateNameCaptionForWords(withNext(words, next));
    pagesChanged = host.relayoutCaptionPagesForEditedWords(withNext(words, next));
  }
  host.reloadRowsForWords(words);
  if (pagesChanged) host.reloadCaptionsDisplay();
}

// Empty or null input, and words with nothing to strip, end the command before an undo step is
// registered. The word after the last one is changed only when it loses its capital.
void WordDeleteCommands::deletePunctuationForWords(const WordList& words) {
  if (words.empty() || std::any_of(words.begin(), words.end(), [](const QBWordPtr& w) { return !w; })) return;
  WordEditingHost& host = c_.host;
  UndoManager& undo = c_.undoManager;

  // Whether the word after the last one may lose its capital is read before any text changes.
  const QBWordPtr& last = words.back();
  QBWordPtr next;
  if (c_.ad.words()) {
    const WordList& all = *c_.ad.words();
    // Several words can share a start, so the search by start only gives the place from which to
    // look for the object itself. If it is not found from there, the whole list is searched.
    const auto at = std::lower_bound(all.begin(), all.end(), last->start(),
                                     [](const QBWordPtr& w, qint64 start) { return w->start() < start; });
    auto found = std::find(at, all.end(), last);
    if (found == all.end()) found = std::find(all.begin(), all.end(), last);
    if (found != all.end() && std::next(found) != all.end()) next = *std::next(found);
  }
  // With "Done." before "Then" the last word still ends a sentence here; once its text is "Done"
  // the same test would fail.
  const bool nextLosesCapital =
      next && worddeletions::nextWordLosesCapital(
                  last, next, host.speakerRangeForWord(next) == host.speakerRangeForWord(last), c_.language());

  const worddeletions::PunctuationDeletion walk = worddeletions::deletePunctuation(words);
  if (!walk.changed()) return;

  const UndoGroup group(&undo, actionName("Delete Punctuation"));
  WordRecordWriter writer;
  for (const auto& change : walk.changes) {
    change.word->setName(change.after);
    writer.writeName(*change.word);
  }
  QBWordPtr taking;
  QString takingName;
  // `taking` stays null when no capital is lowered, and undo then touches no further word.
  if (nextLosesCapital) taking = changeCapital(next, worddeletions::NextWordCase::Lowercase, writer, takingName);
  writer.commit(c_.records);
  redrawTexts(words, taking);
  undo.registerUndo(this, [this, words, originalNames = walk.originalNames, taking, takingName] {
    undoDeletePunctuation(words, originalNames, taking, takingName);
  });
  c_.stampFile();
  if (!undo.isRedoing()) host.resumePlayback();
}

// `originalNames` runs parallel to `words`. An entry without a value marks a word the command left
// alone, which is neither set nor written.
void WordDeleteCommands::undoDeletePunctuation(const WordList& words,
                                               const std::vector<std::optional<QString>>& originalNames,
                                               const QBWordPtr& next, const QString& nextOriginalName) {
  WordRecordWriter writer;
  for (size_t i = 0; i < words.size() && i < originalNames.size(); ++i) {
    if (!originalNames[i]) continue;
    words[i]->setName(*originalNames[i]);
    writer.writeName(*words[i]);
  }
  if (next) {
    next->setName(nextOriginalName);
    writer.writeName(*next);
  }
  writer.commit(c_.records);
  redrawTexts(words, next);
  c_.host.locateMediaFileToWord(words.front());
  // Redo tests the next word's capital again, which works because the punctuation is back by then.
  c_.undoManager.registerUndo(this, [this, words] { deletePunctuationForWords(words); });
  c_.stampFile();
}
