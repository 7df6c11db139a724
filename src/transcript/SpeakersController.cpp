/*
 * Edits who speaks where in a transcript: it adds, reassigns and deletes speaker ranges, keeps the
 * set of speakers in step and feeds the menus and buttons for these edits. An edit is planned by a
 * speakerrangeedits function as a change set, which applyChangeSet carries out on the lists in
 * AppState and in the database. The inverse set goes to the undo manager, and replayChangeSet runs
 * it and registers the next inverse. A range added without automatic selection stays pending in
 * AppState until giveRangeToSpeaker completes it or cancelAddNewSpeakerRange takes it back. Views
 * follow through the host, often on a later main queue turn.
 */
#include "SpeakersController.h"

#include "state/AppState.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "cloud/TranscriptRecords.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "transcript/DeleteRangeButtons.h"
#include "transcript/EditGuards.h"
#include "transcript/SpeakersHost.h"

#include <QRandomGenerator>
#include <algorithm>
#include <limits>
#include <unordered_set>

namespace edits = speakerrangeedits;
namespace key = transcriptrecords::key;

namespace {

// These selector texts travel with an undo step. replayChangeSet passes them to isAddWordsReplay
// to tell added words from other changes, and clearCurrentTextView writes them to the debug trace,
// so a changed text can change how a step is replayed.
const char* const kAddSelector = "addSpeakerRangeAutoSelect:";
const char* const kUndoAddSelector = "undoAddSpeakerRange:originalPreviousWord:originalCurrentWord:";
// The delay after which a row's pending menu opens, and after which a closed menu with a range
// still pending cancels it (longer than the at most 50 ms a pick takes to be carried out).
constexpr int kOpenMenuDelayMs = 100;
constexpr int kCancelAfterMenuCloseMs = 200;
// A pick made right after a word edit was committed waits this long for the edit's writes.
constexpr int kChangeAfterCommitMs = 50;
const char* const kChangeSelector =
    "changeSpeakerRange:toSpeaker:restoreRanges:didAddSpeakerRange:originalPreviousWord:originalCurrentWord:"
    "originalLastWord:originalNextWord:addedParagraphBreakWords:clearedVerbatimOnlyWords:";
const char* const kDeleteSelector = "deleteSpeakerRange:";
const char* const kDeleteNewSpeakerSelector =
    "deleteNewSpeakerForRange:originalSpeaker:didAddSpeakerRange:originalPreviousWord:originalCurrentWord:"
    "originalLastWord:originalNextWord:";

// The open file's words and live ranges, empty before they are loaded.
const WordList& liveWords(const AppState& ad) {
  // Static, because the function returns a reference: an empty list made inside the call would be
  // gone before the caller could read it. What is returned for a loaded file points into AppState,
  // so code that replaces the list while working on it takes a copy first.
  static const WordList none;
  return ad.words() ? *ad.words() : none;
}
const std::vector<QBSpeakerRangePtr>& liveRanges(const AppState& ad) {
  static const std::vector<QBSpeakerRangePtr> none;
  return ad.speakerRanges() ? *ad.speakerRanges() : none;
}

}  // namespace

SpeakersController::SpeakersController(AppState& ad, UndoManager& undoManager, QBCaptionsManager& captionsManager,
                                       QObject* parent)
    : QObject(parent), ad_(ad), undoManager_(undoManager), captionsManager_(captionsManager) {
  // Gives a number from 0 up to but not including the bound, so it can index a list of that size
  // directly.
  random_ = [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); };
  newUUID_ = [] { return createUUID(); };
  // The engine hands over the pages it kept before a rename once it has laid them out again.
  captionsManager_.setRenamedSpeakerRestoreRegistrar(
      [this](const QBSpeakerPtr& speaker, const QString& previousName, const QBCaptionPageSnapshots& before) {
        registerCaptionPageRestoreForRenamedSpeaker(speaker, previousName, before);
      });
}

// The registrar set in the constructor captures this object, so it is taken out before the object
// goes and a later rename cannot call into it.
SpeakersController::~SpeakersController() { captionsManager_.setRenamedSpeakerRestoreRegistrar(nullptr); }

const WordList& SpeakersController::liveWordList() const { return liveWords(ad_); }
const std::vector<QBSpeakerRangePtr>& SpeakersController::liveRangeList() const { return liveRanges(ad_); }
QString SpeakersController::fileLanguage() const { return ad_.currentFile() ? ad_.currentFile()->language() : QString(); }

// --- Ranges ---

edits::AddPlan SpeakersController::planAddition(bool autoSelect, bool makeRange) const {
  // Gathers what the planner needs and changes nothing itself, so it can be called once to ask
  // whether an addition is possible and again to make it.
  edits::AddInputs in;
  in.words = &liveWords(ad_);
  in.ranges = &liveRanges(ad_);
  in.currentWord = ad_.currentWord();
  in.currentWordIndex = ad_.currentWordIndex();
  in.multipleWordsSelected = host_ && host_->hasMultipleWordsSelected();
  in.autoSelect = autoSelect;
  in.language = ad_.currentFile() ? ad_.currentFile()->language() : QString();
  // Without makeRange the planner gets no UUID source, which marks the call as a mere question
  // about the outcome.
  if (makeRange) in.newUUID = [this] { return newUUID_(); };
  return edits::planAddSpeakerRange(in);
}

void SpeakersController::addSpeakerRangeAutoSelect(bool autoSelect) {
  if (!EditGuards::fileIsEditable(ad_)) return;
  // Asked before the open word edit is finished, so a refused addition does not end the user's
  // editing.
  if (planAddition(autoSelect, false).outcome == edits::AddPlan::Outcome::Refused) return;
  if (host_) host_->finishEditingIfNecessary();
  // The committed edit may have changed the words: plan again on what is there now.
  const edits::AddPlan plan = planAddition(autoSelect, true);
  // Here the planner answers with a move instead of a new range: the start of the next range goes
  // to the current word. That move registers its own undo step, so this method leaves at once.
  if (plan.outcome == edits::AddPlan::Outcome::MoveNextRangeStart) {
    if (host_) host_->changeNextSpeakerRangeStartToCurrentWord();
    return;
  }
  if (plan.outcome != edits::AddPlan::Outcome::Added) return;

  const QString actionName = tr("Add Speaker Range");
  const bool captions = ad_.currentMode() == QBViewingModeCaptions && host_;
  {
    // The range, its words and (in captions mode) the pages it laid out are one undo step.
    const UndoGroup group(&undoManager_, actionName);
    // The snapshot and the player time have to be read before the change set is applied, as they
    // describe the state that undo returns to.
    const SpeakersHost::CaptionPagesSnapshot before = captions ? host_->snapshotsForAllCaptionPages() : nullptr;
    const qint64 seekTime = captions ? host_->playerCurrentTimeMilliseconds() : 0;
    applyChangeSet(plan.changes);
    resetAllDeleteSpeakerRangeButtonStates();
    // A pending range keeps the split range's speaker: its pages change once the speaker is picked.
    if (captions && plan.autoSelected) host_->relayoutCaptionPagesForSpeakerRange(plan.range);
    if (captions) host_->registerCaptionPageRestore(before, seekTime, actionName, true);
    // A pending range gets no inverse here. Its undo is registered by giveRangeToSpeaker once a
    // speaker is picked, and cancelling it takes the changes back without a step for them.
    if (plan.autoSelected) registerInverse(plan.changes, QString::fromLatin1(kUndoAddSelector));
  }

  const QBSpeakerRangePtr range = plan.range;
  const bool autoSelected = plan.autoSelected;
  const QBWordPtr previous = plan.originalPreviousWord;
  const QBWordPtr current = plan.originalCurrentWord;
  // The plan's results are copied into locals and captured by value, because the plan itself is
  // gone when this runs on a later turn. The pending range is recorded only then as well, so
  // hasPendingRange does not yet report it when addSpeakerRangeAutoSelect returns.
  MainQueue::post(this, [this, range, autoSelected, previous, current] {
    if (autoSelected) {
      ad_.setPendingOriginalPreviousWord(nullptr);
      ad_.setPendingOriginalCurrentWord(nullptr);
      ad_.setPendingOriginalLastWord(nullptr);
      ad_.setPendingOriginalNextWord(nullptr);
    } else {
      // The words as they were before the split are kept for pendingCancelChanges, which needs
      // them to plan the way back.
      ad_.setPendingOriginalPreviousWord(previous);
      ad_.setPendingOriginalCurrentWord(current);
      ad_.setPendingNewSpeakerRange(range);
      ad_.setPendingSpeakerMenuRange(range);
      // Tells giveRangeToSpeaker to name the undo step after adding a range, not after inserting
      // one.
      ad_.setPendingNewSpeakerRangesWereInserted(false);
    }
    ad_.setAutoScrollOnNextHighlightWord(true);
    clearCurrentTextView(QString::fromLatin1(kAddSelector));
    if (host_) host_->reloadTranscriptTable(range);
    refreshSpeakerRangeChangesAllowed();
    if (host_) {
      host_->reloadSpeakersTable();
      host_->updateCurrentFileTimestamp();
    }
  });
}

// Plans the removal of the pending ranges from the state held in AppState without applying it.
// Cancelling applies the result directly, while giveRangeToSpeaker appends it to its undo, so both
// take back the same things. It has to be called before clearPendingState, which wipes the inputs.
edits::ChangeSet SpeakersController::pendingCancelChanges() const {
  edits::PendingInputs in;
  in.words = &liveWords(ad_);
  in.ranges = &liveRanges(ad_);
  in.newRange = ad_.pendingNewSpeakerRange();
  in.tailRange = ad_.pendingNewTailSpeakerRange();
  in.originalPreviousWord = ad_.pendingOriginalPreviousWord();
  in.originalCurrentWord = ad_.pendingOriginalCurrentWord();
  in.originalLastWord = ad_.pendingOriginalLastWord();
  in.originalNextWord = ad_.pendingOriginalNextWord();
  return edits::planCancelPending(in);
}

// An insertion can leave a tail range pending beside the new one, so either of them counts.
bool SpeakersController::hasPendingRange() const {
  return ad_.pendingNewSpeakerRange() || ad_.pendingNewTailSpeakerRange();
}

// Ends the pending state in one go. The eight fields belong together: a leftover range would let
// menuDidClose cancel an addition that is already complete, and leftover words would enter the
// next cancel plan.
void SpeakersController::clearPendingState() {
  ad_.setPendingOriginalPreviousWord(nullptr);
  ad_.setPendingOriginalCurrentWord(nullptr);
  ad_.setPendingOriginalLastWord(nullptr);
  ad_.setPendingOriginalNextWord(nullptr);
  ad_.setPendingNewSpeakerRange(nullptr);
  ad_.setPendingNewTailSpeakerRange(nullptr);
  ad_.setPendingSpeakerMenuRange(nullptr);
  ad_.setPendingNewSpeakerRangesWereInserted(false);
}

void SpeakersController::cancelAddNewSpeakerRange() {
  // The plan is read from the pending fields and applied before they are cleared on the next line.
  // No inverse is registered, so a cancelled range cannot be brought back by undo.
  applyChangeSet(pendingCancelChanges());
  clearPendingState();
  ad_.setCurrentSpeakerRangeIndex(-1);
  clearCurrentTextView(QStringLiteral("cancelAddNewSpeakerRange"));

  resetAllDeleteSpeakerRangeButtonStates();
  ad_.setAutoScrollOnNextHighlightWord(true);
  if (host_) host_->reloadTranscriptTable(nullptr);
  // Taking the range back lowers its speaker's count, so a speaker that has reached zero is
  // removed here.
  consolidateSpeakersWithAnimation(true);
  if (host_) {
    host_->updateCurrentFileTimestamp();
    host_->resetFocus();
  }
  refreshSpeakerRangeChangesAllowed();
}

// The single way a planned change reaches the data. The result tells the caller whether the
// current word was among the removed ones, so that it can have another word highlighted; an empty
// set changes and writes nothing.
bool SpeakersController::applyChangeSet(const edits::ChangeSet& changes) {
  if (changes.isEmpty()) return false;
  // Ranges go before words: applyWordChanges looks up which range holds a word in order to drop
  // its row height, and that lookup has to see the new range boundaries.
  applyRangeChanges(changes);
  const bool currentWordRemoved = applyWordChanges(changes);
  const clouddb::Reference transcript = ad_.speakerRangesMetadataRef().parent();
  // Words and ranges are written in one update on the node above the ranges, so the database does
  // not receive the two halves of an edit as separate writes.
  if (ad_.speakerRangesMetadataRef().isValid()) transcript.updateChildValues(changes.databaseValues(), ad_.saveCompletion());
  return currentWordRemoved;
}

// Works on copies of the live list and the deleted set and stores both at the end, so AppState
// never holds a half-changed list. The range objects themselves are shared and change at once.
// Besides the lists it keeps each speaker's rangeCount equal to the changes made, which
// consolidateSpeakersWithAnimation relies on.
void SpeakersController::applyRangeChanges(const edits::ChangeSet& changes) {
  if (changes.ranges.empty()) return;
  std::vector<QBSpeakerRangePtr> ranges = liveRanges(ad_);
  SpeakerRangeSet deleted = ad_.speakerRangesDeleted().value_or(SpeakerRangeSet{});
  // A row's height depends on where the next range starts: the range before a changed one is
  // measured again.
  auto dropHeightOfRangeBefore = [&](const QBSpeakerRangePtr& range) {
    // Looks in the working list as it stands at the moment of the call, so the caller chooses
    // whether the old or the new neighbour is meant. The first range has none before it and is
    // skipped.
    const qint64 index = edits::indexOfRange(ranges, range);
    if (index >= 1) ad_.removeRowHeight(ranges[size_t(index - 1)]->uuid());
  };
  auto countRange = [](const QBSpeakerRangePtr& range, int delta) {
    if (const QBSpeakerPtr& speaker = range->speaker()) speaker->setRangeCount(speaker->rangeCount() + delta);
  };

  std::vector<QBSpeakerRangePtr> madeLive;
  std::vector<QBSpeakerRangePtr> moved;
  std::vector<QBSpeakerPtr> taking;  // speakers that take a live range
  for (const edits::RangeChange& change : changes.ranges) {
    const QBSpeakerRangePtr& range = change.range;
    // Tested anew for each change against the working list, so a range created earlier in the same
    // set already counts as live. The test also makes repeated removals or revivals harmless to
    // the speaker counts.
    const bool live = edits::indexOfRange(ranges, range) >= 0;
    switch (change.kind) {
      case edits::RangeChange::Kind::Tombstone:
        if (!live) break;
        // Has to come before the erase, after which the range has no index and its neighbour could
        // not be found.
        dropHeightOfRangeBefore(range);
        countRange(range, -1);
        range->setDeleted(true);
        range->setTextView(nullptr);
        std::erase(ranges, range);
        deleted.insert(range);
        ad_.removeRowHeight(range->uuid());
        break;
      case edits::RangeChange::Kind::Move:
        if (!live) break;
        // Measures again the range that came before it at the old start. The one before it at the
        // new start is handled after the list has been sorted.
        dropHeightOfRangeBefore(range);
        range->setStart(change.startAfter);
        ad_.removeRowHeight(range->uuid());
        moved.push_back(range);
        break;
      case edits::RangeChange::Kind::Reassign:
        // Only live ranges are counted. If one of speaker A's three ranges goes to B, who has one,
        // A drops to 2 and B rises to 2. A range that is not live just changes its speaker and is
        // counted when it is created or revived.
        if (live) countRange(range, -1);
        range->setSpeaker(change.speakerAfter);
        if (live) {
          countRange(range, +1);
          taking.push_back(change.speakerAfter);
        }
        ad_.removeRowHeight(range->uuid());
        break;
      // Creating and reviving are the same step on the lists: the range joins the live ones and
      // leaves the deleted set, where a new range simply is not found. An already live range is
      // skipped, so it cannot enter the list twice.
      case edits::RangeChange::Kind::Create:
      case edits::RangeChange::Kind::Revive:
        if (live) break;
        countRange(range, +1);
        range->setDeleted(false);
        deleted.erase(range);
        ranges.push_back(range);
        madeLive.push_back(range);
        taking.push_back(range->speaker());
        ad_.removeRowHeight(range->uuid());
        break;
    }
  }
  // New ranges were appended at the end and moved ones kept their old place, so the order by start
  // is restored before neighbours are looked up again and the list is stored.
  edits::sortRangesByStart(ranges);
  for (const QBSpeakerRangePtr& range : madeLive) dropHeightOfRangeBefore(range);
  for (const QBSpeakerRangePtr& range : moved) dropHeightOfRangeBefore(range);
  ad_.setSpeakerRanges(std::move(ranges));
  ad_.setSpeakerRangesDeleted(std::move(deleted));
  // A speaker deleted when it lost its last range comes back with a range.
  for (const QBSpeakerPtr& speaker : taking)
    if (speaker && speaker->deleted()) restoreSpeaker(speaker);
}

// Removes and restores words first, then applies the text and flag changes to whatever is live
// afterwards. It reports whether the current word was removed.
bool SpeakersController::applyWordChanges(const edits::ChangeSet& changes) {
  bool currentWordRemoved = false;
  if (!changes.removedWords.empty() || !changes.restoredWords.empty()) {
    WordList words = liveWords(ad_);
    WordSet deleted = ad_.wordsDeleted().value_or(WordSet{});
    if (!changes.removedWords.empty()) {
      // Collecting the leaving words in a hash set lets one pass over the list drop them all, with
      // no search of the list for each word.
      std::unordered_set<const QBWord*> leaving;
      for (const QBWordPtr& word : changes.removedWords) {
        word->setDeleted(true);
        deleted.insert(word);
        leaving.insert(word.get());
      }
      std::erase_if(words, [&](const QBWordPtr& word) { return leaving.count(word.get()) != 0; });
      currentWordRemoved = ad_.currentWord() && leaving.count(ad_.currentWord().get()) != 0;
    }
    if (!changes.restoredWords.empty()) {
      // Marks where the remaining words end and the restored ones begin, which is the boundary the
      // merge below needs.
      const auto before = qint64(words.size());
      for (const QBWordPtr& word : changes.restoredWords) {
        // A word that is not marked deleted is already in the list, so adding it again would make
        // a duplicate.
        if (!word->deleted()) continue;
        word->setDeleted(false);
        deleted.erase(word);
        words.push_back(word);
      }
      // Both parts are in time order: one merge keeps the words sorted by start.
      std::inplace_merge(words.begin(), words.begin() + before, words.end(),
                         [](const QBWordPtr& a, const QBWordPtr& b) { return a->start() < b->start(); });
    }
    ad_.setWords(std::move(words));
    ad_.setWordsDeleted(std::move(deleted));
    // The current word must not stay set once it has left the list, so word, index and highlight
    // timing are reset together. The callers use the returned flag to have the host highlight the
    // word at the player's time.
    if (currentWordRemoved) {
      ad_.setCurrentWord(nullptr);
      ad_.setCurrentWordIndex(-1);
      ad_.resetWordFastHighlightTiming();
    } else if (const QBWordPtr& current = ad_.currentWord()) {
      // Words before it left or came back: its index follows.
      const WordList& now = liveWords(ad_);
      // Narrows the search to words starting in the same millisecond: for a word at 5000 the
      // window runs from 5000 to 5001. Several words can share a start, so the loop then compares
      // the pointers.
      const auto [first, last] = edits::wordIndexesInTimes(now, current->start(), current->start() + 1);
      for (size_t i = first; i < last; ++i)
        if (now[i] == current) ad_.setCurrentWordIndex(qint64(i));
    }
    // The range that now holds the place of the words is measured again.
    const WordList& moved = changes.removedWords.empty() ? changes.restoredWords : changes.removedWords;
    // The first word stands for the whole group. The lookup goes by time, so it also works for
    // words that have just left the list.
    if (const QBSpeakerRangePtr holder = edits::speakerRangeAtTime(liveRanges(ad_), moved.front()->start()))
      ad_.removeRowHeight(holder->uuid());
  }

  const WordList& words = liveWords(ad_);
  for (const edits::WordChange& change : changes.words) {
    // Matched by UUID and not by pointer, as a word change carries only the identifier. A word
    // that is not live at this point is passed over.
    const auto at = std::find_if(words.begin(), words.end(),
                                 [&](const QBWordPtr& word) { return word->uuid() == change.uuid; });
    if (at == words.end()) continue;
    (*at)->setName(change.nameAfter);
    (*at)->setNewParagraph(change.newParagraphAfter);
    // Changes that leave the flag alone carry false both ways.
    if (change.verbatimOnlyAfter != change.verbatimOnlyBefore) (*at)->setVerbatimOnly(change.verbatimOnlyAfter);
    if (const QBSpeakerRangePtr holder = edits::speakerRangeAtTime(liveRanges(ad_), (*at)->start()))
      ad_.removeRowHeight(holder->uuid());
  }
  return currentWordRemoved;
}

// Registers the way back for a change set that has just been applied. Where undo has to do more
// than reverse the set, giveRangeToSpeaker builds its own and calls registerReplay.
void SpeakersController::registerInverse(const edits::ChangeSet& changes, const QString& selector) {
  registerReplay(changes.inverse(), selector);
}

void SpeakersController::registerReplay(const edits::ChangeSet& changes, const QString& selector) {
  // The change set and selector are captured by value, since the step can run long after the plan
  // that made them has gone.
  undoManager_.registerUndo(this, [this, changes, selector] { replayChangeSet(changes, selector); });
}

// Serves undo and redo alike. It applies the given set, brings the display into line and registers
// the inverse, so each run prepares the one in the opposite direction.
void SpeakersController::replayChangeSet(const edits::ChangeSet& changes, const QString& selector) {
  const bool currentWordRemoved = applyChangeSet(changes);
  // Redone added words get their pages again before the display follows; the restore is
  // registered ahead of the replay, so the next undo takes the words out first, as after the add.
  if (isAddWordsReplay(selector) && !changes.restoredWords.empty()) relayoutCaptionPagesForAddedWords(changes.restoredWords);
  ad_.setCurrentSpeakerRangeIndex(-1);
  ad_.setAutoScrollOnNextHighlightWord(true);
  resetAllDeleteSpeakerRangeButtonStates();
  const bool captions = ad_.currentMode() == QBViewingModeCaptions;
  // A reassignment to or from Lyrics counts, whichever side it is on, because undoing such a
  // change turns the two speakers round.
  const bool lyricsTransition = std::any_of(changes.ranges.begin(), changes.ranges.end(), [](const edits::RangeChange& c) {
    return c.kind == edits::RangeChange::Kind::Reassign &&
           ((c.speakerBefore && c.speakerBefore->isLyrics()) || (c.speakerAfter && c.speakerAfter->isLyrics()));
  });
  if (host_) {
    // The pages themselves come back through the restore registered next to the change.
    // Added words keep the caption text they were laid out with; the display refresh below gives
    // every word its caption text again, as after the add.
    if (captions && !changes.restoredWords.empty() && !isAddWordsReplay(selector))
      host_->updateNameCaptionForWords(liveWords(ad_));
    if (captions && lyricsTransition) {
      MainQueue::post(this, [this] {
        if (!host_) return;
        host_->refreshCaptionDisplayAfterSpeakerChange();
        host_->reloadCaptionsDisplay();
      });
    } else {
      host_->refreshCaptionDisplayAfterSpeakerChange();
    }
    // The table reload waits until the player has been located, and then for one more main queue
    // turn. Speakers are consolidated there too, after the ranges they lost or regained have been
    // counted.
    auto afterLocate = [this, selector, currentWordRemoved] {
      MainQueue::post(this, [this, selector, currentWordRemoved] {
        clearCurrentTextView(selector);
        if (host_) host_->reloadTranscriptTable(nullptr);
        consolidateSpeakersWithAnimation(true);
        if (host_) host_->clearSelection();
        if (host_ && currentWordRemoved) host_->highlightWordAtPlayerTime();
        refreshSpeakerRangeChangesAllowed();
      });
    };
    // If the player already stands at the target, for instance 12000 with locateTo 12000, the seek
    // is skipped and the follow-up runs directly. Without the flag the player is located in every
    // case.
    if (changes.locateOnlyWhenElsewhere && host_->playerCurrentTimeMilliseconds() == changes.locateTo) {
      afterLocate();
    } else {
      host_->locateMediaFileToMilliseconds(changes.locateTo, afterLocate);
    }
  }
  // Registered while undoing, this lands on the redo stack, and the other way round.
  registerInverse(changes, selector);
  if (host_) host_->updateCurrentFileTimestamp();
}

// Drops the reference to the text view in use, because the table reload that follows such an edit
// can replace the row it belongs to. The selector is appended to the trace to show which edit did
// it.
void SpeakersController::clearCurrentTextView(const QString& selector) {
  ad_.setCurrentTextView(nullptr);
  ad_.setDebugCharacterEditing(ad_.debugCharacterEditing() +
                               QStringLiteral("*****\nin %1 self.currentTextView assigned to nil\n").arg(selector));
}

void SpeakersController::buttonPressedAddSpeakerRange() {
  if (!EditGuards::fileIsEditable(ad_)) return;
  // The state was computed by refreshSpeakerRangeChangesAllowed: 1 adds, 2 inserts and 3 lets the
  // user choose from a menu. Any other value means that the button has nothing to do.
  switch (ad_.speakerRangeAddButtonState()) {
    case 1: return addSpeakerRangeAutoSelect(false);
    case 2: return insertSpeakerRangesAutoSelect(false);
    case 3: return showAddOrInsertSpeakerRangeMenu();
    default: return;
  }
}

void SpeakersController::showAddOrInsertSpeakerRangeMenu() {
  if (!EditGuards::fileIsEditable(ad_)) return;
  // The items with the previous speaker need a range before the one of the first selected word
  // (the current word without a selection of several words), with a speaker other than Lyrics.
  const WordList selected = host_ ? host_->getSelectedWords() : WordList{};
  const QBWordPtr first = selected.size() >= 2 ? selected.front() : ad_.currentWord();
  const std::vector<QBSpeakerRangePtr>& ranges = liveRanges(ad_);
  const qint64 index = edits::indexOfRange(ranges, speakerRangeForWord(first));
  // An index of 0 has no range before it and a negative one means that the word lies in no live
  // range. Both leave the previous speaker null, and the menu is built without the items for it.
  const QBSpeakerPtr previous = index >= 1 ? ranges[size_t(index - 1)]->speaker() : nullptr;
  emit addOrInsertSpeakerRangeMenuRequested(speakermenus::addOrInsertMenuItems(previous && !previous->isLyrics()));
}

void SpeakersController::selectedSpeakerRangeMenuItem(int tag) {
  if (!EditGuards::fileIsEditable(ad_)) return;
  // Tags 1 and 2 add a range at the current word, 3 and 4 insert ranges. The even tag of each pair
  // selects the speaker automatically, so no pending range waits for a pick.
  switch (tag) {
    case 1: return addSpeakerRangeAutoSelect(false);
    case 2: return addSpeakerRangeAutoSelect(true);
    case 3: return insertSpeakerRangesAutoSelect(false);
    case 4: return insertSpeakerRangesAutoSelect(true);
    default: return;
  }
}

// Closing the menu does not say whether a speaker was picked. The check is therefore repeated
// after 200 ms: a pick, delayed by 50 ms at most, has by then cleared the pending state through
// giveRangeToSpeaker, and only an addition without a pick is cancelled.
void SpeakersController::menuDidClose() {
  if (!ad_.pendingNewSpeakerRange() && !ad_.pendingNewTailSpeakerRange()) return;
  MainQueue::after(kCancelAfterMenuCloseMs, this, [this] {
    // The Lyrics alert's answer completes or cancels the range itself.
    if (lyricsAlertOpen_) return;
    if (hasPendingRange()) cancelAddNewSpeakerRange();
  });
}

void SpeakersController::showSpeakerMenuForCurrentRange() {
  if (!EditGuards::fileIsEditable(ad_)) return;
  const qint64 index = edits::indexOfRange(liveRanges(ad_), speakerRangeForWord(ad_.currentWord()));
  if (index < 0) return;
  MainQueue::post(this, [this, index] {
    if (host_) host_->openSpeakerMenuAtRangeIndex(index);
  });
}

// The row menu's toggle of the range's name in captions: caption editing changes the flag, lays
// out the range's pages again and registers the undo.
void SpeakersController::toggleHideInCaptions(const QBSpeakerRangePtr& range) {
  if (!range || !host_) return;
  host_->changeSpeakerRangeCaptionVisibility(range, !range->hideInCaptions());
}

// --- Changing a range's speaker ---

bool SpeakersController::isLiveRange(const QBSpeakerRangePtr& range) const {
  // Work that was posted or waited for an alert asks this before it uses a range again. A pointer
  // keeps the range alive in memory even after it has left the live list.
  return range && !range->deleted() && edits::indexOfRange(liveRanges(ad_), range) >= 0;
}

// Turns a pick in a row's speaker menu into a change type and, for a named speaker, a target.
// Hiding the name in captions and merging two speakers are handled apart, as they do not give the
// range another speaker.
void SpeakersController::changedSpeakerPopup(const QBSpeakerRangePtr& range, int tag, const QBSpeakerPtr& speaker) {
  if (!EditGuards::fileIsEditable(ad_) || !range) return;
  if (tag == speakermenus::kTagHideInCaptions) return toggleHideInCaptions(range);
  // A word edit still open is committed first; the change then waits for its writes to settle.
  const bool committed = ad_.isEditing();
  if (host_) host_->finishEditingIfNecessary();
  if (tag == speakermenus::kTagMerge) return mergeSpeakerIntoSpeaker(range->speaker(), speaker);
  int changeType = kChangeToSpeaker;
  QBSpeakerPtr target;
  switch (tag) {
    case speakermenus::kTagNewSpeaker: changeType = kChangeToNewSpeaker; break;
    case speakermenus::kTagPreviousSpeaker: changeType = kChangeToPrevious; break;
    case speakermenus::kTagNextSpeaker: changeType = kChangeToNext; break;
    case speakermenus::kTagLyrics: changeType = kChangeToLyrics; break;
    case speakermenus::kTagSpeaker: target = speaker; break;
    // An unknown tag keeps the type kChangeToSpeaker with no target, a combination that
    // changeSpeakerRange turns away.
    default: break;
  }
  changeSpeakerRange(range, target, changeType, committed);
}

// The usual step is one range. With a pending range at index 4, the previous speaker comes from
// index 2 and the next from index 6, because both direct neighbours may still carry the split
// range's speaker. Null means that there is no such neighbour or that the range is not live.
QBSpeakerRangePtr SpeakersController::neighbourRange(const QBSpeakerRangePtr& range, int direction) const {
  const std::vector<QBSpeakerRangePtr>& ranges = liveRanges(ad_);
  const qint64 index = edits::indexOfRange(ranges, range);
  if (index < 0) return nullptr;
  // A pending range still has the speaker of the range it split: the neighbours lie one further.
  const qint64 at = index + direction * (ad_.pendingNewSpeakerRange() ? 2 : 1);
  return at >= 0 && at < qint64(ranges.size()) ? ranges[size_t(at)] : nullptr;
}

// Settles who the target is, asks about caption overrides if that is Lyrics, and then hands the
// change to the main queue. The pending state is left in place until the deferred step completes
// or cancels the addition.
void SpeakersController::changeSpeakerRange(const QBSpeakerRangePtr& range, const QBSpeakerPtr& speaker,
                                            int changeType, bool withDelay) {
  if (!EditGuards::fileIsEditable(ad_)) return;
  // A missing speaker matters only for the type that names one. The others find or create their
  // own.
  if (!range || (changeType == kChangeToSpeaker && !speaker)) return;
  QBSpeakerPtr target;
  switch (changeType) {
    case kChangeToSpeaker: target = speaker; break;
    case kChangeToLyrics:
      // Lyrics becomes an ordinary target from here on, so the rest of the method needs no case of
      // its own for it.
      target = lyricsSpeakerFindOrCreate();
      if (!target) return;
      changeType = kChangeToSpeaker;
      break;
    case kChangeToPrevious:
    case kChangeToNext:
      // The neighbour's speaker is looked up here only for the Lyrics question below. The deferred
      // step looks the neighbour up again, since the ranges may have changed by then.
      if (const QBSpeakerRangePtr neighbour = neighbourRange(range, changeType == kChangeToPrevious ? -1 : +1))
        target = neighbour->speaker();
      break;
    default: break;
  }

  if (target && target->isLyrics() && host_) {
    const std::vector<QBCaptionWordsOverridePtr> overrides = wordsOverridesIntersectingSpeakerRange(range);
    if (!overrides.empty()) {
      // While the alert is up, a closed menu does not cancel the pending range: the answer decides.
      lyricsAlertOpen_ = true;
      host_->showAlert(QStringLiteral("removeCaptionOverridesAlert"), tr("Remove caption overrides?"),
                       tr("Assigning this range to Lyrics will remove the caption overrides it contains"),
                       {tr("Assign to Lyrics"), tr("Cancel")}, [this, range, target, overrides](int button) {
                         // Reset before the answer is acted on, so a menu closed later is again
                         // able to cancel a pending range.
                         lyricsAlertOpen_ = false;
                         // Button 0 is the first in the list, "Assign to Lyrics". Every other
                         // answer cancels, which also takes back a range that was still pending.
                         if (button != 0) return cancelAddNewSpeakerRange();
                         // The range may have gone while the alert was up: nothing is left to assign.
                         if (!isLiveRange(range) || !EditGuards::fileIsEditable(ad_)) return;
                         // The overrides go first, so that the page layout done by the
                         // reassignment no longer meets them.
                         if (host_)
                           for (const QBCaptionWordsOverridePtr& override : overrides) host_->deleteWordsOverride(override);
                         changeSpeakerRangeToSpeaker(range, target);
                       });
      return;
    }
  }

  auto run = [this, range, target, changeType] {
    switch (changeType) {
      case kChangeToNewSpeaker: return addNewSpeakerForRange(range);
      case kChangeToPrevious: return changeSpeakerToPreviousOnSpeakerRange(range);
      case kChangeToNext: return changeSpeakerToNextOnSpeakerRange(range);
      case kChangeToSpeaker:
        // Picking the speaker the range already has changes nothing, so for a pending range it
        // amounts to giving up the split.
        if (target != range->speaker()) return changeSpeakerRangeToSpeaker(range, target);
        return cancelAddNewSpeakerRange();
      default: return;
    }
  };
  // The delay applies if a word edit was open when the pick was made. Otherwise the next main
  // queue turn is enough, which lets the menu's own handling finish first.
  if (withDelay) {
    MainQueue::after(kChangeAfterCommitMs, this, run);
  } else {
    MainQueue::post(this, run);
  }
}

void SpeakersController::changeSpeakerToPreviousOnSpeakerRange(const QBSpeakerRangePtr& range) {
  if (const QBSpeakerRangePtr neighbour = neighbourRange(range, -1)) changeSpeakerRangeToSpeaker(range, neighbour->speaker());
}

void SpeakersController::changeSpeakerToNextOnSpeakerRange(const QBSpeakerRangePtr& range) {
  if (const QBSpeakerRangePtr neighbour = neighbourRange(range, +1)) changeSpeakerRangeToSpeaker(range, neighbour->speaker());
}

void SpeakersController::changeSpeakerRangeToSpeaker(const QBSpeakerRangePtr& range, const QBSpeakerPtr& speaker) {
  giveRangeToSpeaker(range, speaker, tr("Change Speaker"), false);
}

// The common end of a speaker change, for existing, new and pending ranges. It plans the change,
// builds the undo while the old state is still there, applies the change, lays out the pages and
// clears the pending state. False means that the plan was refused and nothing was done, which
// addNewSpeakerForRange uses to remove its unused speaker.
bool SpeakersController::giveRangeToSpeaker(const QBSpeakerRangePtr& range, const QBSpeakerPtr& speaker,
                                            const QString& changeName, bool newSpeaker) {
  const QBSpeakerPtr old = range ? range->speaker() : nullptr;
  const edits::SpeakerChangePlan plan = edits::planChangeSpeaker({&liveWords(ad_), &liveRanges(ad_), range, speaker});
  // The lines below dereference both the old and the new speaker, so they depend on the planner
  // refusing a change in which either is missing.
  if (plan.refused) return false;
  // Read before anything is applied, because clearPendingState below makes the answer false.
  const bool didAdd = hasPendingRange();
  const QString actionName = !didAdd                                      ? changeName
                             : ad_.pendingNewSpeakerRangesWereInserted() ? tr("Insert Speaker Range")
                                                                         : tr("Add Speaker Range");
  // Completing a pending range: its undo takes back exactly the ranges the addition made and the
  // texts it changed, as cancelling it would have.
  edits::ChangeSet undo = plan.changes.inverse();
  // The order matters: undo first gives the range its former speaker back and then removes the
  // pending ranges. The cancel plan is made now, on the lists as they are before the change, which
  // is the state the first half of the undo returns to.
  if (didAdd) undo.append(pendingCancelChanges());
  // A new speaker's undo leaves a player standing at the range's start where it is.
  if (newSpeaker) undo.locateOnlyWhenElsewhere = true;
  const QBSpeakerRangePtr tail = ad_.pendingNewTailSpeakerRange();
  const bool captions = ad_.currentMode() == QBViewingModeCaptions && host_;
  const bool lyricsTransition = old->isLyrics() || speaker->isLyrics();
  {
    const UndoGroup group(&undoManager_, actionName);
    const SpeakersHost::CaptionPagesSnapshot before = captions ? host_->snapshotsForAllCaptionPages() : nullptr;
    const qint64 seekTime = captions ? host_->playerCurrentTimeMilliseconds() : 0;
    applyChangeSet(plan.changes);
    if (host_) {
      // The planner names the range that remains after the change, as it may not be the one passed
      // in. A pending tail is laid out too, unless it has gone or is that same range.
      std::vector<QBSpeakerRangePtr> relayout{plan.surviving};
      if (tail && isLiveRange(tail) && tail != plan.surviving) relayout.push_back(tail);
      for (const QBSpeakerRangePtr& laidOut : relayout) {
        if (captions && lyricsTransition) {
          host_->relayoutCaptionPagesForLyricsTransitionWithRangeWords(
              edits::wordsInSpeakerRange(liveWords(ad_), laidOut, liveRanges(ad_)));
        } else {
          host_->relayoutCaptionPagesForSpeakerRange(laidOut);
        }
      }
    }
    if (captions) host_->registerCaptionPageRestore(before, seekTime, didAdd ? tr("Add Speaker Range") : changeName, true);
    // The undo is registered with registerReplay and not with registerInverse, since for a
    // completed addition it holds more than the reverse of the plan.
    registerReplay(undo, QString::fromLatin1(newSpeaker ? kDeleteNewSpeakerSelector : kChangeSelector));
  }
  // From here the addition counts as complete, and the delayed check in menuDidClose finds nothing
  // left to cancel.
  clearPendingState();

  ad_.setCurrentSpeakerRangeIndex(-1);
  clearCurrentTextView(QString::fromLatin1(kChangeSelector));
  resetAllDeleteSpeakerRangeButtonStates();
  ad_.setAutoScrollOnNextHighlightWord(true);
  if (host_) host_->reloadTranscriptTable(nullptr);
  // The former speaker may have lost its last range to this change and is then removed; a later
  // undo that gives the range back restores it in applyRangeChanges.
  consolidateSpeakersWithAnimation(true);
  refreshSpeakerRangeChangesAllowed();
  if (host_) host_->updateCurrentFileTimestamp();
  return true;
}

// --- Deleting ranges ---

void SpeakersController::deleteSpeakerRange(const QBSpeakerRangePtr& range) {
  if (!EditGuards::fileIsEditable(ad_)) return;
  // The plan holds the whole effect of the deletion, including the words that need new caption
  // pages, and is made before anything changes. A refused plan leaves the undo stack untouched.
  const edits::DeleteRangePlan plan = edits::planDeleteSpeakerRange({&liveWords(ad_), &liveRanges(ad_), range});
  if (plan.refused) return;
  const QString actionName = tr("Delete Speaker Range");
  const bool captions = ad_.currentMode() == QBViewingModeCaptions && host_;
  bool currentWordRemoved = false;
  bool pagesChanged = false;
  {
    const UndoGroup group(&undoManager_, actionName);
    const SpeakersHost::CaptionPagesSnapshot before = captions ? host_->snapshotsForAllCaptionPages() : nullptr;
    // The result is kept for the posted step, which has the word at the player's time highlighted
    // only after the table has been loaded again.
    currentWordRemoved = applyChangeSet(plan.changes);
    if (host_) host_->clearSelection();
    // The layout runs between the snapshot and its registration, so that the restore can tell the
    // old pages from those made here.
    if (captions) pagesChanged = host_->relayoutCaptionPagesForEditedWords(plan.words);
    resetAllDeleteSpeakerRangeButtonStates();
    // Redo replays the deletion without a second layout: the restore gives the pages back both ways.
    if (captions) host_->registerCaptionPageRestore(before, -1, actionName, true);
    registerInverse(plan.changes, QString::fromLatin1(kDeleteSelector));
  }
  // Speakers left without ranges go first, then the views follow, each on its own turn.
  MainQueue::post(this, [this] { consolidateSpeakersWithAnimation(true); });
  MainQueue::post(this, [this, pagesChanged, currentWordRemoved] {
    clearCurrentTextView(QString::fromLatin1(kDeleteSelector));
    if (!host_) return;
    host_->reloadTranscriptTable(nullptr);
    if (pagesChanged) host_->reloadCaptionsDisplay();
    if (currentWordRemoved) host_->highlightWordAtPlayerTime();
  });
  refreshSpeakerRangeChangesAllowed();
  if (host_) host_->updateCurrentFileTimestamp();
}

void SpeakersController::removeSpeakerRanges() {
  // One range is the least a file with ranges can show, so with fewer than two there is nothing to
  // remove. The alert needs a host, and without one nothing is removed unasked.
  if (!EditGuards::fileIsEditable(ad_) || liveRanges(ad_).size() < 2 || !host_) return;
  host_->showAlert(QStringLiteral("removeSpeakerRangesAlert"),
                   tr("Are you sure you want to remove all speaker ranges on this file?"),
                   tr("You cannot undo this action."), {tr("Remove"), tr("Cancel")}, [this](int button) {
                     if (button == 0) removeSpeakerRangesConfirmed();
                   });
}

void SpeakersController::removeSpeakerRangesConfirmed() {
  // The file may have become view-only, or lost its ranges, while the alert was up.
  const std::vector<QBSpeakerRangePtr> ranges = liveRanges(ad_);
  if (!EditGuards::fileIsEditable(ad_) || ranges.size() < 2) return;
  // No inverse is registered, in line with the warning in the alert. The undo stack is emptied
  // below because its older steps refer to ranges and pages that this removal has done away with.
  applyChangeSet(edits::planRemoveSpeakerRanges(ranges));
  ad_.removeRowHeight(ranges.front()->uuid());
  clearCurrentTextView(QStringLiteral("removeSpeakerRanges:"));
  resetAllDeleteSpeakerRangeButtonStates();
  ad_.setAutoScrollOnNextHighlightWord(true);
  ad_.setCurrentSpeakerRangeIndex(-1);
  if (host_) host_->reloadTranscriptTable(nullptr);
  consolidateSpeakersWithAnimation(false);
  // Pages are laid out again only where captions exist: a file never captioned gets none (and no
  // caption type with them). Either way nothing before this can be undone any more.
  const bool hasCaptions = (ad_.captionPages() && !ad_.captionPages()->empty()) ||
                           (ad_.currentFile() && !ad_.currentFile()->captionType().isEmpty());
  if (hasCaptions && host_) host_->rebuildAllCaptionPages();
  undoManager_.removeAllActions();
  refreshSpeakerRangeChangesAllowed();
  if (host_) host_->updateCurrentFileTimestamp();
}

QBSpeakerRangePtr SpeakersController::speakerRangeForWord(const QBWordPtr& word) const {
  if (!word) return nullptr;
  // The range is found by the word's start time, as words hold no link to their range. A word
  // therefore changes range when a boundary moves past it, without being written itself.
  return captionsManager_.speakerRangeAtTime(word->start());
}

qint64 SpeakersController::getEndTimeForSpeakerRange(const QBSpeakerRangePtr& range,
                                                     const std::vector<QBSpeakerRangePtr>& ranges) const {
  return edits::endTimeForSpeakerRange(range, ranges);
}

std::vector<QBCaptionWordsOverridePtr> SpeakersController::wordsOverridesIntersectingSpeakerRange(
    const QBSpeakerRangePtr& range) const {
  std::vector<QBCaptionWordsOverridePtr> found;
  if (!range || !ad_.captionWordsOverrides()) return found;
  // The range covers its start but not its end. If it starts at 1000 and the next at 4000, a word
  // at 1000 belongs to it and one at 4000 does not.
  const qint64 end = edits::endTimeForSpeakerRange(range, liveRanges(ad_));
  for (const QBCaptionWordsOverridePtr& override : *ad_.captionWordsOverrides()) {
    const QList<QBWordPtr>& words = override->overriddenWords();
    // One word inside the range is enough, so an override that reaches across a boundary is found
    // for the ranges on both sides.
    if (std::any_of(words.begin(), words.end(), [&](const QBWordPtr& w) {
          return w && w->start() >= range->start() && w->start() < end;
        }))
      found.push_back(override);
  }
  return found;
}

// --- Speakers ---

QString SpeakersController::defaultNewSpeakerName() const {
  const qsizetype index =
      ad_.currentFile() ? ad_.availableLanguagesCodes().indexOf(ad_.currentFile()->language()) : qsizetype(-1);
  // The lists of language codes and of names are matched by position. A language that is not in
  // the list, no open file or a names list that is too short all lead to the English name.
  if (index < 0 || index >= ad_.availableLanguagesNewSpeakerNames().size()) return QStringLiteral("New Speaker");
  return ad_.availableLanguagesNewSpeakerNames().at(index);
}

// Picks a palette colour for a new speaker and marks it as used. An empty palette gives an empty
// name, which is not recorded.
QString SpeakersController::chooseRandomColorName() {
  const auto& palette = ad_.speakerColorPalette();
  if (palette.empty()) return QString();
  std::vector<QString> names;
  for (const auto& entry : palette) names.push_back(entry.first);
  // Used names are counted, not matched against the palette: a stored colour outside it counts too.
  const bool retry = size_t(ad_.speakerColorUsed().size()) < names.size();
  // Drawing again is allowed only while fewer names are used than the palette has, so at least one
  // is free and the loop can end. With 8 colours and 7 used, it draws until it hits a free one;
  // with 8 used, the first draw stands and a colour repeats.
  QString name = names[size_t(random_(int(names.size())))];
  while (retry && ad_.speakerColorUsed().contains(name)) name = names[size_t(random_(int(names.size())))];
  ad_.addSpeakerColorUsed(name);
  return name;
}

// Frees a colour only when no live speaker has it; used colours are a set, not a tally. The caller
// must first have given the speaker its new colour or taken it out of the live set, or the speaker
// itself would keep the name in use.
void SpeakersController::decrementUseOfSpeakerColor(const QString& colorName) {
  if (ad_.speakers())
    for (const QBSpeakerPtr& speaker : *ad_.speakers())
      if (speaker->color() == colorName) return;
  QSet<QString> used = ad_.speakerColorUsed();
  used.remove(colorName);
  ad_.setSpeakerColorUsed(std::move(used));
}

std::optional<QBColor> SpeakersController::colorForColorName(const QString& name) const {
  // The Lyrics speaker has a fixed grey outside the palette, so chooseRandomColorName can draw it
  // for another speaker only if the palette holds an entry of that name.
  if (name == QLatin1String("lyrics")) return QBColor{0.5, 0.5, 0.5, 1.0};
  const auto& palette = ad_.speakerColorPalette();
  const auto found = palette.find(name);
  if (found == palette.end()) return std::nullopt;
  return found->second;
}

// Joins membership in the live set with observation by the captions manager, so that a live
// speaker's name changes reach the caption pages and a removed speaker's do not.
void SpeakersController::setLiveSpeaker(const QBSpeakerPtr& speaker, bool live) {
  SpeakerSet speakers = ad_.speakers().value_or(SpeakerSet{});
  if (live) {
    speakers.insert(speaker);
    captionsManager_.observeSpeaker(speaker);
  } else {
    captionsManager_.unobserveSpeaker(speaker);
    speakers.erase(speaker);
  }
  ad_.setSpeakers(std::move(speakers));
}

void SpeakersController::writeSpeaker(const QBSpeakerPtr& speaker, const std::map<QString, clouddb::Value>& values,
                                      bool wholeNode) {
  if (!ad_.speakersMetadataRef().isValid()) return;
  const clouddb::Reference node = ad_.speakersMetadataRef().child(speaker->uuid());
  // A new speaker is written as a complete node. For an existing one only the given keys are sent,
  // so marking it deleted leaves its stored name and colour in place for a later restore.
  if (wholeNode) {
    node.setValue(clouddb::Value(clouddb::Value::Object(values.begin(), values.end())), ad_.saveCompletion());
  } else {
    node.updateChildValues(values, ad_.saveCompletion());
  }
}

// Makes a live, stored speaker with a free colour and the default name for the file's language.
// The caller has to give it a range; one whose count is zero is removed by the next consolidation.
QBSpeakerPtr SpeakersController::createNewSpeaker() {
  auto speaker = std::make_shared<QBSpeaker>();
  speaker->setColor(chooseRandomColorName());
  speaker->setName(defaultNewSpeakerName());
  // The caller gives it a range at once.
  speaker->setRangeCount(1);
  // The UUID is the speaker's key in the database, so it is set before the speaker joins the live
  // set and is written.
  speaker->setUuid(createUUID());
  setLiveSpeaker(speaker, true);
  setPendingNewSpeaker(speaker);
  writeSpeaker(speaker, {{key::kColor, speaker->color()}, {key::kName, speaker->name()}}, true);
  return speaker;
}

QBSpeakerPtr SpeakersController::lyricsSpeakerFindOrCreate() {
  auto find = [](const std::optional<SpeakerSet>& set) -> QBSpeakerPtr {
    if (!set) return nullptr;
    const auto at = std::find_if(set->begin(), set->end(), [](const QBSpeakerPtr& s) { return s->isLyrics(); });
    return at == set->end() ? nullptr : *at;
  };
  // Live speakers are searched first, then deleted ones, and only then is one made. This keeps a
  // file to one Lyrics speaker, and a restored one keeps the name it had.
  if (QBSpeakerPtr live = find(ad_.speakers())) return live;
  if (QBSpeakerPtr deleted = find(ad_.speakersDeleted())) {
    restoreSpeaker(deleted);
    return deleted;
  }
  auto speaker = std::make_shared<QBSpeaker>();
  // A fixed identifier takes the place of a random one, so the Lyrics speaker is stored under the
  // same key whenever it is made.
  speaker->setUuid(QBSpeaker::lyricsUUID());
  speaker->setColor(QStringLiteral("lyrics"));
  speaker->setName(captionsManager_.defaultLyricsSpeakerName());
  setLiveSpeaker(speaker, true);
  writeSpeaker(speaker, {{key::kColor, speaker->color()}, {key::kName, speaker->name()}}, true);
  return speaker;
}

// Reverses deleteSpeaker, including the claim on the colour. The range count is left alone, since
// applyRangeChanges has already counted the range that brings the speaker back.
void SpeakersController::restoreSpeaker(const QBSpeakerPtr& speaker) {
  if (!speaker) return;
  speaker->setDeleted(false);
  SpeakerSet deleted = ad_.speakersDeleted().value_or(SpeakerSet{});
  deleted.erase(speaker);
  ad_.setSpeakersDeleted(std::move(deleted));
  setLiveSpeaker(speaker, true);
  ad_.addSpeakerColorUsed(speaker->color());
  writeSpeaker(speaker, {{key::kDeleted, false}}, false);
}

// Switches a speaker between live and deleted, for both directions of a step. Unlike deleteSpeaker
// and restoreSpeaker, it leaves the deleted set and the used colours as they are.
void SpeakersController::setAddedSpeaker(const QBSpeakerPtr& speaker, bool deleted) {
  if (!speaker) return;
  speaker->setDeleted(deleted);
  setLiveSpeaker(speaker, !deleted);
  writeSpeaker(speaker, {{key::kDeleted, deleted}}, false);
}

void SpeakersController::deleteSpeaker(const QBSpeakerPtr& speaker) {
  if (!speaker) return;
  speaker->setDeleted(true);
  SpeakerSet deleted = ad_.speakersDeleted().value_or(SpeakerSet{});
  deleted.insert(speaker);
  ad_.setSpeakersDeleted(std::move(deleted));
  setLiveSpeaker(speaker, false);
  // Comes after the speaker has left the live set, as its own colour would otherwise still be
  // found there and never be freed.
  decrementUseOfSpeakerColor(speaker->color());
  writeSpeaker(speaker, {{key::kDeleted, true}}, false);
}

// Removes the speakers that no live range refers to, going by rangeCount alone. It must therefore
// run after a change set has been applied in full: between two halves of an edit, a speaker could
// stand at zero for a moment.
void SpeakersController::consolidateSpeakersWithAnimation(bool animated) {
  // Collected first: deleting changes the set.
  std::vector<QBSpeakerPtr> unused;
  if (ad_.speakers())
    for (const QBSpeakerPtr& speaker : *ad_.speakers())
      if (speaker->rangeCount() == 0) unused.push_back(speaker);
  for (const QBSpeakerPtr& speaker : unused) deleteSpeaker(speaker);
  if (!unused.empty() && host_) host_->updateCurrentFileTimestamp();
  // Rebuilt even if nobody was removed, because names may have changed or speakers been added
  // since the last time.
  buildSpeakersList();
  if (!host_) return;
  if (animated) {
    host_->refreshSpeakersWithAnimation();
  } else {
    host_->reloadSpeakersTable();
    host_->rebuildSearchSpeakerMenu();
  }
}

// Works out again which range commands the current word and selection allow. It is called after an
// edit has settled, because the answer depends on the ranges, the words and the editing state
// together.
void SpeakersController::refreshSpeakerRangeChangesAllowed() {
  speakerrangecontrols::Inputs in;
  in.words = &liveWords(ad_);
  in.ranges = &liveRanges(ad_);
  in.currentWord = ad_.currentWord();
  in.viewingOnly = !EditGuards::fileIsEditable(ad_);
  in.beforeFirstWord = ad_.isBeforeFirstWord();
  in.editing = ad_.isEditing();
  // The selection is asked for only when there is a current word, and the selected words are
  // fetched only when there are several; otherwise the inputs keep their defaults.
  if (host_ && in.currentWord) {
    in.multipleSelected = host_->hasMultipleWordsSelected();
    if (in.multipleSelected) in.selectedWords = host_->getSelectedWords();
  }
  controls_ = speakerrangecontrols::computeControls(in);
  // The new state is stored before the signal goes out, so listeners and
  // buttonPressedAddSpeakerRange read the same value.
  ad_.setSpeakerRangeAddButtonState(controls_.addState);
  emit speakerRangeChangesAllowedRefreshRequested();
}

namespace {

// The three sets are read as one value, changed by a deleterangebuttons function and put back by
// storeButtonSets, so that they move together from one state to the next.
deleterangebuttons::ButtonSets buttonSetsOf(const AppState& ad) {
  return {ad.deleteSpeakerRangeButtonsVisible(), ad.deleteSpeakerRangeButtonsFadingIn(),
          ad.deleteSpeakerRangeButtonsFadingOut()};
}

void storeButtonSets(AppState& ad, deleterangebuttons::ButtonSets sets) {
  ad.setDeleteSpeakerRangeButtonsVisible(std::move(sets.visible));
  ad.setDeleteSpeakerRangeButtonsFadingIn(std::move(sets.fadingIn));
  ad.setDeleteSpeakerRangeButtonsFadingOut(std::move(sets.fadingOut));
}

}  // namespace

// Collects what the fade logic needs to know about the table and lets it decide which buttons fade
// in or out. The lambdas refer to the lists in AppState and are used only during this call.
void SpeakersController::makeDeleteSpeakerRangeButtonVisibleForIndex(qint64 row) {
  const std::vector<QBSpeakerRangePtr>& ranges = liveRanges(ad_);
  const WordList& words = liveWords(ad_);
  deleterangebuttons::Table table;
  table.rowCount = host_ ? host_->transcriptRowCount() : 0;
  table.isLoaded = [this](qint64 r) { return host_ && host_->isTranscriptRowLoaded(r); };
  table.rangeCount = qint64(ranges.size());
  table.editable = EditGuards::fileIsEditable(ad_);
  table.rangeHasOverriddenWord = [&](qint64 index) {
    const QBSpeakerRangePtr& range = ranges[size_t(index)];
    const qint64 end = edits::endTimeForSpeakerRange(range, ranges);
    // The words are sorted by start, so the search jumps to the first one in the range and the
    // loop stops at the first one at or past its end. Only the range's own words are looked at.
    auto word = std::lower_bound(words.begin(), words.end(), range->start(),
                                 [](const QBWordPtr& w, qint64 t) { return w->start() < t; });
    for (; word != words.end() && (*word)->start() < end; ++word)
      if ((*word)->isOverridden()) return true;
    return false;
  };
  deleterangebuttons::ButtonSets sets = buttonSetsOf(ad_);
  const std::vector<deleterangebuttons::Fade> fades = deleterangebuttons::makeVisibleForIndex(sets, row, table);
  // Stored before the signals are emitted: a listener that reports a finished fade at once then
  // works on the new sets, and its result is not overwritten.
  storeButtonSets(ad_, std::move(sets));
  for (const deleterangebuttons::Fade& fade : fades) emit deleteSpeakerRangeButtonFadeRequested(fade.row, fade.in);
}

void SpeakersController::deleteSpeakerRangeButtonFadeFinished(qint64 row, bool fadedIn) {
  deleterangebuttons::ButtonSets sets = buttonSetsOf(ad_);
  // The button is hidden only when the fade logic says so, as the end of a fade may no longer
  // match what is wanted for that row by now.
  const bool hide = deleterangebuttons::fadeFinished(sets, {row, fadedIn});
  storeButtonSets(ad_, std::move(sets));
  if (hide) emit deleteSpeakerRangeButtonHideRequested(row);
}

void SpeakersController::resetDeleteSpeakerRangeButtonStateForRowIndexes(const std::vector<qint64>& rows) {
  deleterangebuttons::ButtonSets sets = buttonSetsOf(ad_);
  deleterangebuttons::resetRows(sets, rows);
  storeButtonSets(ad_, std::move(sets));
}

// Forgets the state of all rows after an edit, since rows are numbered by position and adding or
// removing a range shifts them. The one signal stands in for separate fades.
void SpeakersController::resetAllDeleteSpeakerRangeButtonStates() {
  ad_.setDeleteSpeakerRangeButtonsVisible({});
  ad_.setDeleteSpeakerRangeButtonsFadingIn({});
  ad_.setDeleteSpeakerRangeButtonsFadingOut({});
  emit deleteSpeakerRangeButtonsChanged();
}

void SpeakersController::setRelativePositionOfNextHighlightWord(qint64 points) {
  ad_.setRelativePositionOfNextHighlightWord(points);
}

void SpeakersController::updateSpeakerPopupsEnabledState() { emit speakerPopupsEnabledStateRefreshRequested(); }

// The list is kept for the row menus, which read it instead of the speaker set. A change to the
// set shows in them only after this has run again.
void SpeakersController::buildSpeakersList() {
  speakersList_ = speakermenus::buildSpeakersList(ad_.speakers().value_or(SpeakerSet{}));
}

// --- The speaker menu of a row ---

speakermenus::SpeakerRangeMenu SpeakersController::speakerRangeMenuForDataRow(qint64 index) const {
  speakermenus::SpeakerRangeMenuInputs in;
  // Null marks ranges that are not loaded yet, as distinct from a loaded but empty list.
  in.ranges = ad_.speakerRanges() ? &*ad_.speakerRanges() : nullptr;
  in.speakersList = &speakersList_;
  in.index = index;
  in.rangePending = ad_.pendingNewSpeakerRange() != nullptr;
  in.captionsMode = ad_.currentMode() == QBViewingModeCaptions;
  in.captionsSpeakerMode = ad_.currentFile() ? ad_.currentFile()->captionsSpeakerMode() : QString();
  in.captionTypeOpen = captionsManager_.isCaptionTypeOpen();
  return speakermenus::buildSpeakerRangeMenu(in);
}

SpeakersController::SpeakerRangePopup SpeakersController::buildSpeakerRangePopupForDataRow(qint64 index,
                                                                                            bool showMenu) const {
  SpeakerRangePopup popup;
  popup.menu = speakerRangeMenuForDataRow(index);
  // A menu that was not built leaves the popup at its defaults. It also guards the access by index
  // further down, which needs loaded ranges and a row that exists.
  if (!popup.menu.built) return popup;
  popup.enabled = EditGuards::fileIsEditable(ad_);
  if (popup.menu.selected >= 0) {
    // The closed popup needs just the title of the selected item, so it is the only entry and has
    // index 0. The full list stays in the menu and is shown when that opens.
    popup.titles = {popup.menu.items[size_t(popup.menu.selected)].title};
    popup.selected = 0;
  }
  const QBSpeakerPtr& speaker = ad_.speakerRanges()->at(size_t(index))->speaker();
  if (speaker) popup.color = colorForColorName(speaker->color());
  // The row is placed before its menu is opened.
  if (showMenu && popup.enabled) {
    // The queue and the later call need a non-const object, although building the popup changes
    // nothing in the controller. The host is checked again when the delay is over, as it may have
    // been taken away by then.
    auto* self = const_cast<SpeakersController*>(this);
    MainQueue::after(kOpenMenuDelayMs, self, [self, index] {
      if (self->host_) self->host_->openSpeakerMenuAtRangeIndex(index);
    });
  }
  return popup;
}

#include "moc_SpeakersController.cpp"
