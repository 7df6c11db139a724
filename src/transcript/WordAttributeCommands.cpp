/*
 * Switches an attribute on or off for the selected words, or groups and ungroups them, and
 * registers each change for undo. A run picks the new state from the words as they stand, changes
 * the live words while collecting their earlier values, commits the records together, registers
 * its inverse and reloads the rows. Undo and redo come back through the same two toggle methods,
 * with a fixed status and the collected values. Verbatim only leaves the common path after the
 * commit, because it can also move caption pages.
 */
#include "transcript/WordAttributeCommands.h"

#include "app/state/AppState.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "transcript/WordEditingHost.h"
#include "transcript/WordRecordWriter.h"

#include <optional>

using wordattributes::WordFlag;

namespace {

// These flags share two rules: their buttons refuse overridden words, and a run of two or more
// words is selected again after the toggle.
bool reselectsRun(WordFlag flag) { return flag == WordFlag::Bold || flag == WordFlag::Italic || flag == WordFlag::Emphasis; }

}  // namespace

WordAttributeCommands::WordAttributeCommands(WordCommandContext context, Hooks hooks)
    : c_(std::move(context)), hooks_(std::move(hooks)) {}

WordAttributeCommands::~WordAttributeCommands() = default;

// The first word found under a Lyrics speaker decides. A word without a range or speaker counts as
// not lyrics, and an empty list gives false.
bool WordAttributeCommands::selectionInLyricsRange(const WordList& words) const {
  for (const QBWordPtr& word : words) {
    const QBSpeakerRangePtr range = c_.host.speakerRangeForWord(word);
    if (range && range->speaker() && range->speaker()->isLyrics()) return true;
  }
  return false;
}

void WordAttributeCommands::buttonPressedToggle(WordFlag flag) {
  const WordList words = c_.host.selectedWords();
  // Silent refusals: the refresh disables the same buttons for these selections.
  if (reselectsRun(flag) && wordattributes::wordsContainOverriddenWord(words)) return;
  if (flag == WordFlag::VerbatimOnly && selectionInLyricsRange(words)) return;
  toggleFlagForSelectedWords(flag, words, wordattributes::kToggle, {});
}

void WordAttributeCommands::buttonPressedToggleGroupWords() {
  toggleGroupWordsForSelectedWords(c_.host.selectedWords(), wordattributes::kToggle, {});
}

void WordAttributeCommands::toggleFlagForSelectedWords(WordFlag flag, const WordList& words, qint64 status,
                                                       const std::vector<bool>& originalWords) {
  if (words.empty()) return;
  UndoManager& undo = c_.undoManager;
  // Chosen before the loop, which overwrites the flags this reads. For bold values on, off, on,
  // kToggle gives on, and prior becomes true, false, true; undo then arrives with kClear, but the
  // loop takes those three values instead of the status.
  const bool on = wordattributes::newState(words, flag, status);
  const bool replaying = undo.isUndoing() || undo.isRedoing();
  // Only the user's press names the step; undo and redo keep the name it had.
  std::optional<UndoGroup> group;
  // The group object lives until the method returns, so the registrations below, including those
  // of finishVerbatimOnly, happen while it exists.
  if (status == wordattributes::kToggle) group.emplace(&undo, wordattributes::actionName(flag, on));

  std::vector<bool> prior;
  prior.reserve(words.size());
  const QString key = wordattributes::recordKey(flag);
  WordRecordWriter writer;
  for (size_t i = 0; i < words.size(); ++i) {
    QBWord& word = *words[i];
    prior.push_back(wordattributes::flagOf(word, flag));
    // Undo and redo give each word its own earlier value back, so a mixed selection comes back mixed.
    const bool value = replaying && i < originalWords.size() ? bool(originalWords[i]) : on;
    wordattributes::setFlag(word, flag, value);
    writer.writeFlag(word, key, value);
  }
  writer.commit(c_.records);

  // Verbatim only registers its own inverse, since the caption page restore has to be registered
  // ahead of it.
  if (flag == WordFlag::VerbatimOnly) return finishVerbatimOnly(words, on, std::move(prior));
  const qint64 inverse = wordattributes::inverseStatus(on);
  // The closure holds its own copies of the list and the earlier values, because `words` refers to
  // the caller's list. When undo runs it, this line registers the opposite step with the values
  // redo needs.
  undo.registerUndo(this, [this, flag, words, inverse, prior] {
    toggleFlagForSelectedWords(flag, words, inverse, prior);
  });
  redrawAfterFlag(flag, words);
  c_.stampFile();
}

void WordAttributeCommands::redrawAfterFlag(WordFlag flag, const WordList& words) {
  // Only emphasis in a file with open captions and at least one caption page affects the caption
  // statistics.
  if (flag == WordFlag::Emphasis && c_.ad.captionPages() && !c_.ad.captionPages()->empty() && wordattributes::isCaptionTypeOpen(c_.ad.currentFile()))
    c_.host.recalculateCaptionStats();
  c_.host.reloadRowsForWords(words);
  if (!reselectsRun(flag) || words.size() < 2) return locateAndRefresh(words);

  // The row reload has dropped the selection's highlight: the run is selected again once the
  // rows are drawn, which also locates the player and refreshes the buttons.
  const QBWordPtr first = words.front();
  const QBWordPtr last = words.back();
  // The two end words are captured by value, as the caller's list may be gone when the queue runs
  // this. The alive check has to come before any use of a member.
  MainQueue::post([this, alive = std::weak_ptr<int>(alive_), first, last] {
    if (alive.expired()) return;
    c_.ad.setSelectionWordStart(first);
    c_.ad.setSelectionWordEnd(last);
    c_.host.highlightFromWord(first, last, true);
  });
}

// Needs a non-empty list, which the toggles ensure by returning early on an empty one. The player
// goes to the start of the first word; an unset refresh hook is skipped.
void WordAttributeCommands::locateAndRefresh(const WordList& words) {
  c_.host.locateMediaFileToMilliseconds(words.front()->start(), {});
  if (hooks_.refreshWordAttributeButtons) hooks_.refreshWordAttributeButtons();
}

void WordAttributeCommands::finishVerbatimOnly(const WordList& words, bool on, std::vector<bool> prior) {
  UndoManager& undo = c_.undoManager;
  WordEditingHost& host = c_.host;
  const QString name = wordattributes::actionName(WordFlag::VerbatimOnly, on);

  // Verbatim-only words leave the clean captions: their pages are laid out again (undo takes the
  // pages back through the restore and only needs the caption texts).
  WordEditingHost::CaptionPagesSnapshot snapshot;
  // Outside captions mode with clean words, and while undoing, the snapshot stays empty and is
  // registered like that.
  bool reloadCaptions = false;
  const QBFilePtr& file = c_.ad.currentFile();
  if (host.isModeCaptions() && file && file->wordsMode() == QLatin1String("clean")) {
    // Redo is not undoing, so it takes the other branch: it captures the pages afresh and lays
    // them out again.
    if (undo.isUndoing()) {
      host.updateNameCaptionForWords(c_.ad.words().value_or(WordList{}));
      reloadCaptions = true;
    } else {
      // Taken before the layout below, which may change the pages that undo has to bring back.
      snapshot = host.snapshotsForAllCaptionPages();
      reloadCaptions = host.relayoutCaptionPagesForEditedWords(words);
    }
  }
  // Registered before the inverse, so that undoing puts the flags back before the pages.
  host.registerCaptionPageRestore(snapshot, -1, name, false);
  const qint64 inverse = wordattributes::inverseStatus(on);
  undo.registerUndo(this, [this, words, inverse, prior = std::move(prior)] {
    toggleFlagForSelectedWords(WordFlag::VerbatimOnly, words, inverse, prior);
  });

  host.reloadRowsForWords(words);
  if (reloadCaptions) host.reloadCaptionsDisplay();
  locateAndRefresh(words);
  host.refreshOverrideControls();
  c_.stampFile();
}

void WordAttributeCommands::toggleGroupWordsForSelectedWords(const WordList& words, qint64 status,
                                                             const std::vector<QString>& originalWords) {
  if (words.empty()) return;
  UndoManager& undo = c_.undoManager;
  WordEditingHost& host = c_.host;
  const bool replaying = undo.isUndoing() || undo.isRedoing();
  static const WordList kNoWords;
  const WordList& fileWords = c_.ad.words() ? *c_.ad.words() : kNoWords;
  // The plan reads the words' present group ids, so it has to be complete before the loop replaces
  // them.
  const wordattributes::GroupPlan plan = wordattributes::groupPlan(words, status, fileWords, hooks_.createUUID);
  std::optional<UndoGroup> group;
  if (status == wordattributes::kToggle) group.emplace(&undo, plan.actionName);

  const WordList& affected = plan.affected;
  std::vector<QString> prior;
  prior.reserve(affected.size());
  WordRecordWriter writer;
  for (size_t i = 0; i < affected.size(); ++i) {
    QBWord& word = *affected[i];
    prior.push_back(word.groupId());
    word.setGroupId(replaying && i < originalWords.size() ? originalWords[i] : plan.newGroupId);
    // The writer is given only the word, not the id, so the new id must already be set on it.
    writer.writeGroupId(word);
  }
  writer.commit(c_.records);

  const qint64 inverse = plan.grouping ? wordattributes::kClear : wordattributes::kSet;
  // The inverse covers the affected words, not just the selected ones. Ungrouping B from a group
  // g1 of A, B and C changes all three and keeps g1 three times; undo comes with kSet, and
  // although the plan then makes a fresh id, the loop writes g1 back to each.
  undo.registerUndo(this, [this, affected, inverse, prior] { toggleGroupWordsForSelectedWords(affected, inverse, prior); });

  // A group keeps its words on one caption line: two or more changed words may move pages.
  if (affected.size() < 2) {
    host.reloadRowsForWords(affected);
  } else {
    // The pages are laid out before the rows reload, and only in captions mode; unlike verbatim
    // only, this does not depend on the file's words mode.
    const bool pagesChanged = host.isModeCaptions() && host.relayoutCaptionPagesForEditedWords(affected);
    host.reloadRowsForWords(affected);
    if (pagesChanged) host.reloadCaptionsDisplay();
  }
  // Uses the selected words, so the player goes to the selection even when the dissolved group
  // starts earlier in the file.
  locateAndRefresh(words);
  c_.stampFile();
}

wordattributes::AttributeButtons WordAttributeCommands::attributeButtons() const {
  wordattributes::ButtonFacts facts;
  facts.selection = c_.host.selectedWords();
  facts.captionEditorPopoverOpen = c_.ad.captionEditorPopoverOpen();
  facts.isViewingOnly = c_.ad.isViewingOnly();
  // Reads the selection stored above, so that assignment has to come first. The lyrics test needs
  // the host and is answered here, which keeps the button rules free of it.
  facts.selectionInLyricsRange = selectionInLyricsRange(facts.selection);
  facts.captionTypeOpen = wordattributes::isCaptionTypeOpen(c_.ad.currentFile());
  return wordattributes::attributeButtons(facts);
}
