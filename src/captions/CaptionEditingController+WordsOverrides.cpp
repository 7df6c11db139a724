// Words overrides: transcript words whose captions are replaced by custom pages of typed text.
// Their creation, edit and removal (one undo step each, the override's record beside its pages),
// the add, edit and remove actions of the override button and keys, and the reopening of an
// override's editor.
#include "CaptionEditingController.h"

#include "QBCaptionsManager.h"
#include "captions/CaptionDisplayView.h"
#include "captions/CaptionEditingHost.h"
#include "captions/CaptionEditorPresenter.h"
#include "captions/CaptionPageEditorText.h"
#include "captions/CaptionsLog.h"
#include "captions/ShotChangeRules.h"
#include "captions/WordsOverrideSpan.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"
#include "state/AppState.h"
#include "state/ViewingModes.h"
#include "state/WordSelection.h"

#include <QPointer>

#include <algorithm>

namespace {

// How many places beyond the override's pages the removal's relayout reaches: the pages that take
// freed words, their neighbours and the neighbours' next pages.
constexpr size_t kOverrideRelayoutReach = 4;

using wordsoverride::kNotFound;

// Pages are matched by pointer, so two page objects with the same content or uuid still count as
// different.
bool contains(const std::vector<QBCaptionPagePtr>& pages, const QBCaptionPagePtr& page) {
  return std::find(pages.begin(), pages.end(), page) != pages.end();
}

// The distinct pages of the words, in the order met.
std::vector<QBCaptionPagePtr> pagesOfWords(const WordList& words) {
  // Null words and words without a page are skipped, so the result can be shorter than expected or
  // empty.
  std::vector<QBCaptionPagePtr> pages;
  for (const QBWordPtr& word : words)
    if (const QBCaptionPagePtr page = word ? word->captionPage() : nullptr; page && !contains(pages, page))
      pages.push_back(page);
  return pages;
}

// Scans the whole list and gives -1 when the word is not in it. Callers test for that before using
// the result as an index.
int64_t indexOfWord(const std::vector<QBWordPtr>& words, const QBWordPtr& word) {
  const auto it = std::find(words.begin(), words.end(), word);
  return it == words.end() ? -1 : int64_t(it - words.begin());
}

// The first text without the editor's protected prefix: a first text shorter than it is empty.
QList<QBStyledText> withoutPrefix(QList<QBStyledText> texts, const QString& prefix) {
  if (prefix.isEmpty() || texts.isEmpty()) return texts;
  // Only lengths are compared, not the prefix's characters. With a prefix of 6 characters, a first
  // text of 10 keeps its last 4, and one of 5 becomes empty. Later texts never carry the prefix
  // and stay as they are.
  texts[0] = texts[0].text.size() < prefix.size() ? QBStyledText() : editortext::sliceFrom(texts[0], prefix.size());
  return texts;
}

// A null page counts as not set by hand, which lets callers pass null for an override that has no
// pages.
bool startSetByHand(const QBCaptionPagePtr& page) {
  return page && (page->manualTimingAdjustments() & QBManualTimingAdjustmentStart);
}
bool endSetByHand(const QBCaptionPagePtr& page) {
  return page && (page->manualTimingAdjustments() & QBManualTimingAdjustmentEnd);
}

}  // namespace

// Collects, in frames, everything that can bound the new pages: the words' own times, hand-set
// edges, neighbouring words and pages, gap rules and shot changes. overrideSpan then weighs them.
// Nothing is changed here, and nullopt tells the caller that no pages can be placed.
std::optional<std::pair<int64_t, int64_t>> CaptionEditingController::wordsOverrideSpan(
    const WordList& words, const QBCaptionPagePtr& firstPage, const QBCaptionPagePtr& lastPage,
    const std::vector<QBCaptionPagePtr>& replacedPages) const {
  if (words.empty() || !ad_.words() || !ad_.captionPages()) return std::nullopt;
  wordsoverride::SpanInput in;
  in.firstWordStart = ad_.convertMillisecondsToFrames(words.front()->start());
  in.lastWordEnd = ad_.convertMillisecondsToFrames(words.back()->end());
  // Hand-set edges travel apart from the word times, so overrideSpan can tell the user's choice
  // from a derived time. Without one the field keeps its default.
  if (startSetByHand(firstPage)) in.handSetStart = firstPage->startFrame();
  if (endSetByHand(lastPage)) in.handSetEnd = lastPage->endFrame();

  const std::vector<QBWordPtr>& all = *ad_.words();
  const int64_t last = indexOfWord(all, words.back());
  // The neighbour is looked up in the full transcript, not in the passed words. When the last word
  // closes the transcript, or is not found at all, no next word bounds the span.
  if (last >= 0 && last + 1 < int64_t(all.size())) {
    const QBWordPtr& next = all[size_t(last + 1)];
    const int64_t start = ad_.convertMillisecondsToFrames(next->start());
    // An overridden neighbour has no transcript page of its own to stop at. The loop over the
    // pages below bounds the span on that side instead.
    if (!next->isOverridden() && start != kNotFound) {
      const QBCaptionPagePtr page = next->captionPage();
      // A word that opens its page is represented by the page's start, which can differ from the
      // word's. A word further inside a page gives its own start, since that page's start lies
      // before it.
      in.nextWordStart = page && page->firstWord() == next ? page->startFrame() : start;
    }
  }
  const int64_t first = indexOfWord(all, words.front());
  if (first > 0) {
    const QBWordPtr& previous = all[size_t(first - 1)];
    const int64_t end = ad_.convertMillisecondsToFrames(previous->end());
    if (!previous->isOverridden() && end != kNotFound) {
      const QBCaptionPagePtr page = previous->captionPage();
      // The later of the two ends counts. If the word ends at frame 240 but its page stays up
      // until 250, the span has to respect 250.
      in.previousWordEnd = page && page->lastWord() == previous ? std::max(end, page->endFrame()) : end;
    }
  }
  // Beside another override or a custom page there may be no word to stop at: the pages that stay
  // bound the span too, so the new pages never run into them.
  if (in.firstWordStart != kNotFound) {
    // This relies on the list being ordered by start frame: the last page before the first word
    // wins as the previous one, and the first page at or after it as the next. With pages starting
    // at 100, 200 and 400 and a first word at 300, the bounds come from the pages at 200 and 400.
    for (const QBCaptionPagePtr& page : *ad_.captionPages()) {
      // Pages about to be replaced must not bound their own replacement.
      if (contains(replacedPages, page)) continue;
      if (page->startFrame() < in.firstWordStart) in.previousPageEnd = page->endFrame();
      else if (in.nextPageStart == kNotFound) in.nextPageStart = page->startFrame();
    }
  }

  std::vector<int64_t> cuts;
  const QBFilePtr& file = ad_.currentFile();
  // Without a file or its settings the gap and boundary fields keep their defaults, and the span
  // is still worked out.
  if (const QBCaptionSettingsPtr settings = file ? file->captionSettings() : nullptr) {
    in.minGapFrames = ad_.convertFramesForHighFrameRate(settings->minGapFrames());
    in.shotChangeBoundaryFrames = ad_.convertFramesForHighFrameRate(settings->shotChangeBoundaryFrames());
  }
  // A file without shot changes gives an empty list of cuts, which is not an error.
  if (ad_.shotChangeFrames()) cuts.assign(ad_.shotChangeFrames()->begin(), ad_.shotChangeFrames()->end());
  in.cuts = shotchanges::cutsOf(cuts);
  const wordsoverride::Span span = wordsoverride::overrideSpan(in);
  if (!span.ok) return std::nullopt;
  return std::make_pair(span.start, span.end);
}

// Turns the editor's texts into pages over the words' span without touching the file's page list;
// inserting and saving them is the caller's work. An empty result means there was no span or no
// page came out of the texts, and both callers then return before they have changed anything.
std::vector<QBCaptionPagePtr> CaptionEditingController::buildWordsOverridePages(
    const WordList& words, const QList<QBStyledText>& texts, const QString& speakerNamePrefix,
    const QBCaptionPagePtr& firstPage, const QBCaptionPagePtr& lastPage,
    const std::vector<QBCaptionPagePtr>& replacedPages) const {
  const auto span = wordsOverrideSpan(words, firstPage, lastPage, replacedPages);
  if (!span) return {};
  // The speaker's name is cut from the first text and handed over separately, so it does not end
  // up in the custom text as well.
  std::vector<QBCaptionPagePtr> made = buildCustomCaptionPagesWithTexts(withoutPrefix(texts, speakerNamePrefix),
                                                                        span->first, span->second, speakerNamePrefix);
  if (made.empty()) return made;
  // The replaced pages' hand-set outer edges stay the user's on the new pages.
  if (startSetByHand(firstPage))
    made.front()->setManualTimingAdjustments(made.front()->manualTimingAdjustments() | QBManualTimingAdjustmentStart);
  // The flag is added to those the page already has. When only one page was made, front and back
  // are the same page and it can carry both flags.
  if (endSetByHand(lastPage))
    made.back()->setManualTimingAdjustments(made.back()->manualTimingAdjustments() | QBManualTimingAdjustmentEnd);
  return made;
}

// The last two arguments say what undo does with the override's record: the uuid names one to
// remove, the data describes one to bring back. Creation passes only the uuid, removal only the
// data, an edit with a new number of pages both, and an edit that keeps the pages neither.
void CaptionEditingController::registerOverrideRestoreStep(const QString& actionName, const CaptionPageRestore& restore,
                                                           const QString& removeOverrideUUID,
                                                           const clouddb::Value& restoreOverrideData) {
  if (!undoManager_) return;
  const UndoGroup group(undoManager_, actionName);
  // The snapshots are captured by value, so later edits cannot alter them. The seek time is also
  // taken now, at the moment of the edit, not when the user undoes it.
  undoManager_->registerUndo(this, [this, restore, removeOverrideUUID, restoreOverrideData, seekTime = undoSeekTime(),
                                    actionName] {
    pageStore_.restoreCaptionPagesAndOverrideFromSnapshots(restore.records, restore.deletePageUUIDs,
                                                          restore.recreatePageUUIDs, removeOverrideUUID,
                                                          restoreOverrideData, seekTime, actionName);
  });
}

// The pages are built while the words still point at their old ones, because the span and the
// hand-set edges are read from there. Only when that has succeeded are the words marked, the lists
// changed and the records saved.
void CaptionEditingController::createWordsOverrideForWords(const WordList& words, const QList<QBStyledText>& texts,
                                                           const QString& speakerNamePrefix) {
  // Access can change while the editor is open: a viewing computer writes nothing.
  if (words.empty() || texts.isEmpty() || !ad_.captionPages() || ad_.isViewingOnly()) return;
  // Must be collected before the loop below clears the words' page pointers, or the replaced pages
  // could no longer be found.
  const std::vector<QBCaptionPagePtr> replaced = pagesOfWords(words);
  const std::vector<QBCaptionPagePtr> made = buildWordsOverridePages(
      words, texts, speakerNamePrefix, words.front()->captionPage(), words.back()->captionPage(), replaced);
  if (made.empty()) return;

  // The creation changes no page but the replaced ones and the new ones: only those are snapshot
  // and compared for the undo step.
  const QBCaptionPageSnapshots before = pageStore_.snapshotsForCaptionPages(replaced);
  // The marks also decide which old pages may go: the count further down treats a page as replaced
  // only when every word it holds is overridden.
  for (const QBWordPtr& word : words) {
    word->setIsOverridden(true);
    word->setCaptionPage(nullptr);
  }
  auto wordsOverride = std::make_shared<QBCaptionWordsOverride>();
  wordsOverride->setContext(captionsManager_.captionContext());
  wordsOverride->setUuid(createUUID());
  wordsOverride->setOverriddenWords(QList<QBWordPtr>(words.begin(), words.end()));
  // The link is kept in both directions: each page knows its override, and the override lists its
  // pages in text order. Code that opens the editor from a page or from a word depends on one or
  // the other.
  for (const QBCaptionPagePtr& page : made) {
    page->setWordsOverride(wordsOverride);
    wordsOverride->captionPages().append(page);
    insertCaptionPageAtCorrectPosition(page);
  }
  std::vector<QBCaptionWordsOverridePtr> overrides = ad_.captionWordsOverrides().value_or(std::vector<QBCaptionWordsOverridePtr>{});
  overrides.push_back(wordsOverride);
  ad_.setCaptionWordsOverrides(std::move(overrides));

  std::vector<QBCaptionPagePtr> removed;
  // Copied only now, after the new pages were inserted. A copy taken before that loop would drop
  // them again when it is set back.
  std::vector<QBCaptionPagePtr> pages = *ad_.captionPages();
  for (const QBCaptionPagePtr& page : replaced) {
    const QList<QBWordPtr> held = page->words();
    // A page of 7 words of which 5 are overridden has 2 kept, so it stays in the list and is not
    // reported as removed.
    const auto kept = std::count_if(held.begin(), held.end(), [](const QBWordPtr& w) { return !w->isOverridden(); });
    if (kept > 0) {
      qCWarning(lcCaptions).noquote()
          << QStringLiteral("override create: page keeps %1 non-overridden words, not removed (expected unreachable)")
                 .arg(kept);
      continue;
    }
    pageStore_.removeTimelineView(*page);
    std::erase(pages, page);
    removed.push_back(page);
  }
  ad_.setCaptionPages(std::move(pages));

  // Only the difference is saved: pages taken out and pages put in. The third list is empty
  // because no existing page was altered in place.
  saveCaptionPageChanges(removed, made, {});
  saveCaptionWordsOverride(wordsOverride);
  // The new pages stand where the replaced ones stood: theirs and the next page's marks change.
  captionsManager_.recalculateCaptionStatsForChangedPages(made);
  reloadCaptionsDisplay();
  captionsManager_.updateWordMoveIndicators();
  refreshCaptionButtons();
  window().reloadTranscriptRowsForWords(words);
  emit currentFileTimestampUpdateRequested();
  // The comparison needs both sets: the replaced pages so that undo can bring them back, the new
  // ones so that it can delete them.
  std::vector<QBCaptionPagePtr> changed = replaced;
  changed.insert(changed.end(), made.begin(), made.end());
  const CaptionPageRestore restore = pageStore_.captionPageRestoreSince(before, changed);
  refreshOverrideControls();
  window().refreshSpeakerRangeChangesAllowed();
  registerOverrideRestoreStep(tr("Override Words"), restore, wordsOverride->uuid(), clouddb::Value());
}

// Takes one of two paths. If the number of texts with lines equals the number of pages, the pages
// stay and only their lines change. Otherwise the pages are replaced by new ones, while the
// override keeps its uuid and its words.
void CaptionEditingController::updateWordsOverride(QBCaptionWordsOverridePtr wordsOverride,
                                                   const QList<QBStyledText>& texts, const QString& speakerNamePrefix) {
  if (!wordsOverride || !ad_.captionPages() || ad_.isViewingOnly()) return;
  // One entry per future page, each with at least one line. A text that yields no lines is
  // dropped, so three texts of which one is blank count as two pages.
  QList<QList<QBStyledText>> pageLines;
  for (const QBStyledText& text : withoutPrefix(texts, speakerNamePrefix))
    if (QList<QBStyledText> lines = editortext::lines(text); !lines.isEmpty()) pageLines.append(lines);
  // An editor emptied of text changes nothing.
  if (pageLines.isEmpty()) return;
  const QString name = tr("Edit Override");

  if (pageLines.size() == wordsOverride->captionPages().size()) {
    // The pages keep their uuids, frames and hand-set edges: only their lines change.
    const std::vector<QBCaptionPagePtr> pages(wordsOverride->captionPages().begin(), wordsOverride->captionPages().end());
    CaptionPageRestore restore;
    // Taken before the lines are replaced. The lists of pages to delete and to recreate stay
    // empty, because this path neither adds nor removes a page.
    restore.records = pageStore_.snapshotsForCaptionPages(pages);
    const QBCaptionContextPtr context = captionsManager_.captionContext();
    for (size_t i = 0; i < pages.size(); ++i) {
      QList<QBCaptionLinePtr> lines;
      for (const QBStyledText& text : pageLines[qsizetype(i)]) {
        auto line = std::make_shared<QBCaptionLine>(context);
        line->setUuid(createUUID());
        line->setCustomText(text);
        lines.append(line);
      }
      // The name belongs to the first line of the first page only. Entries without lines were left
      // out above, so there is a first line to set it on.
      if (i == 0 && !speakerNamePrefix.isEmpty()) lines.first()->setSpeakerName(speakerNamePrefix);
      pages[i]->setCaptionLines(lines);
      // Has to follow the new lines, since the speed depends on the text they hold.
      pages[i]->calculateReadingSpeed();
    }
    saveUpdatedCaptionPages(pages);
    captionsManager_.recalculateCaptionStats();
    reloadCaptionsDisplay();
    emit currentFileTimestampUpdateRequested();
    // No uuid and no data: the override's own record has not changed, so undo restores only the
    // pages.
    registerOverrideRestoreStep(name, restore, QString(), clouddb::Value());
    return;
  }

  // Another number of pages: they are built again over the override's words.
  const WordList words(wordsOverride->overriddenWords().begin(), wordsOverride->overriddenWords().end());
  // A copy, because the override's own list is cleared and refilled below while the old pages are
  // still needed for saving.
  const std::vector<QBCaptionPagePtr> old(wordsOverride->captionPages().begin(), wordsOverride->captionPages().end());
  // The old pages are passed as the replaced ones, so they do not limit the span of their
  // successors. The first and last of them supply the hand-set outer edges, or null if there are
  // none.
  const std::vector<QBCaptionPagePtr> made = buildWordsOverridePages(
      words, texts, speakerNamePrefix, old.empty() ? nullptr : old.front(), old.empty() ? nullptr : old.back(), old);
  if (made.empty()) return;

  const QBCaptionPageSnapshots before = pageStore_.snapshotsForAllCaptionPages();
  // Must be read before the override's page list is cleared, as undo needs the record as it was
  // with the old pages.
  const clouddb::Value restoreData = CaptionPageStore::restoreDataForWordsOverride(*wordsOverride);
  std::vector<QBCaptionPagePtr> pages = *ad_.captionPages();
  // The old pages are detached from the override, the timeline and the file's list before new ones
  // go in, so old and new never stand in the list together.
  for (const QBCaptionPagePtr& page : old) {
    page->setWordsOverride(nullptr);
    pageStore_.removeTimelineView(*page);
    std::erase(pages, page);
  }
  ad_.setCaptionPages(std::move(pages));
  wordsOverride->captionPages().clear();
  for (const QBCaptionPagePtr& page : made) {
    page->setWordsOverride(wordsOverride);
    wordsOverride->captionPages().append(page);
    insertCaptionPageAtCorrectPosition(page);
  }
  saveCaptionPageChanges(old, made, {});
  // The override is saved again although its uuid and words are the same, because it now refers to
  // other pages.
  saveCaptionWordsOverride(wordsOverride);
  captionsManager_.recalculateCaptionStats();
  reloadCaptionsDisplay();
  emit currentFileTimestampUpdateRequested();
  // Undo removes the override and makes it again, under its uuid, with its old pages.
  registerOverrideRestoreStep(name, pageStore_.captionPageRestoreSince(before), wordsOverride->uuid(), restoreData);
}

// Frees the words and lets the relayout build ordinary pages for them. The override itself is
// dropped only after the relayout has accepted, so a refusal can be rolled back by marking the
// words again. Snapshots, restore data and the list of pages are all taken before the first
// change.
void CaptionEditingController::deleteWordsOverride(QBCaptionWordsOverridePtr wordsOverride) {
  if (!wordsOverride || !ad_.captionPages() || ad_.isViewingOnly()) return;
  const std::vector<QBWordPtr> words(wordsOverride->overriddenWords().begin(), wordsOverride->overriddenWords().end());
  const std::vector<QBCaptionPagePtr> old(wordsOverride->captionPages().begin(), wordsOverride->captionPages().end());
  // The relayout changes the pages that take the freed words and their neighbours, all close to
  // the override's pages: those are snapshot, not the whole file. It writes every page it
  // changes; those and the override's own pages are all the undo step has to compare, and a page
  // it wrote beyond the snapshot is compared with the store's last record of it.
  const QBCaptionPageSnapshots before = pageStore_.snapshotsForCaptionPagesAround(old, kOverrideRelayoutReach);
  // Records which pages were in the list before the relayout alters it. The undo comparison at the
  // end uses this beside the snapshots, which cover only the surroundings of the override.
  std::vector<const QBCaptionPage*> listedBefore;
  listedBefore.reserve(ad_.captionPages()->size());
  for (const QBCaptionPagePtr& page : *ad_.captionPages()) listedBefore.push_back(page.get());
  // From here the store notes the pages it writes. Both ways out below call takeWrittenPages, so
  // the collection does not run on into later edits.
  pageStore_.beginCollectingWrittenPages();
  const clouddb::Value restoreData = CaptionPageStore::restoreDataForWordsOverride(*wordsOverride);
  // Done before the relayout, which is to treat these words as ordinary ones again.
  for (const QBWordPtr& word : words) word->setIsOverridden(false);
  // The freed words' new pages start and end where the override's pages were set by hand.
  const QBCaptionPagePtr first = old.empty() ? nullptr : old.front();
  const QBCaptionPagePtr last = old.empty() ? nullptr : old.back();
  // An edge that was not set by hand is passed as kNotFound, so each edge carries over
  // independently. If only the start was set, the end is left to the relayout.
  captionsManager_.seedManualTimingCarryForFreedWords(words, startSetByHand(first) ? first->startFrame() : kNotFound,
                                                      endSetByHand(last) ? last->endFrame() : kNotFound);
  if (!captionsManager_.relayoutCaptionPagesForEditedWords(words, old)) {
    for (const QBWordPtr& word : words) word->setIsOverridden(true);
    // Nothing was laid out: the carry must not reach the next relayout's pages.
    captionsManager_.clearManualTimingCarry();
    // The result is dropped on purpose; the call is made to end the collecting.
    pageStore_.takeWrittenPages();
    qCWarning(lcCaptions).noquote()
        << QStringLiteral("override delete: relayout declined, override left intact (expected unreachable)");
    return;
  }
  // Reached only after a successful relayout. Until then the old pages keep their link, so the
  // refusal above leaves them intact.
  for (const QBCaptionPagePtr& page : old) page->setWordsOverride(nullptr);
  std::vector<QBCaptionWordsOverridePtr> overrides = ad_.captionWordsOverrides().value_or(std::vector<QBCaptionWordsOverridePtr>{});
  std::erase(overrides, wordsOverride);
  ad_.setCaptionWordsOverrides(std::move(overrides));
  pageStore_.removeCaptionWordsOverride(wordsOverride->uuid());
  // The relayout has refreshed the statistics and issue marks of the pages it changed.
  reloadCaptionsDisplay();
  window().reloadTranscriptRowsForWords(words);
  emit currentFileTimestampUpdateRequested();
  // Every page counts as written when the store was handed them all.
  std::vector<QBCaptionPagePtr> written = pageStore_.takeWrittenPages().value_or(*ad_.captionPages());
  // The override's own pages are added because undo has to recreate them, whether or not the store
  // counted them as written.
  written.insert(written.end(), old.begin(), old.end());
  const CaptionPageRestore restore = pageStore_.captionPageRestoreSince(before, written, listedBefore);
  refreshOverrideControls();
  window().refreshSpeakerRangeChangesAllowed();
  // Undo has an override to bring back but none to remove, so the uuid is empty and the data was
  // read before anything changed.
  registerOverrideRestoreStep(tr("Remove Override"), restore, QString(), restoreData);
}

// Searches the overrides' word lists and ignores the word's own overridden mark. The result is
// null for a null word, for a file without overrides and for a word outside all of them, so
// callers need only one test.
QBCaptionWordsOverridePtr CaptionEditingController::wordsOverrideForWord(const QBWordPtr& word) const {
  if (!word || !ad_.captionWordsOverrides()) return nullptr;
  for (const QBCaptionWordsOverridePtr& wordsOverride : *ad_.captionWordsOverrides())
    if (wordsOverride->overriddenWords().contains(word)) return wordsOverride;
  return nullptr;
}

// --- The button and the keys ---

namespace {

// Gathers what the add action and the button's state are decided from. The word must not be null.
overridecontrols::WordFacts factsOf(const QBWordPtr& word, const QBCaptionsManager& manager,
                                    const std::optional<std::vector<QBSpeakerRangePtr>>& ranges) {
  overridecontrols::WordFacts facts;
  facts.overridden = word->isOverridden();
  facts.hasPage = word->captionPage() != nullptr;
  const QBSpeakerRangePtr range = manager.speakerRangeAtTime(word->start());
  // A range counts only if it is also in the passed list. The lyrics test below looks at the range
  // found at that time alone, whether listed or not.
  facts.hasRange = range && ranges && std::find(ranges->begin(), ranges->end(), range) != ranges->end();
  facts.inLyricsRange = range && range->speaker() && range->speaker()->isLyrics();
  return facts;
}

}  // namespace

// Prepares the editor for a new override: it checks the selection, turns the pages it touches into
// editable texts and widens the selection to those whole pages. No caption is changed here, so
// closing the editor leaves nothing to undo.
void CaptionEditingController::overrideAdd() {
  const WordList selected = wordselection::selectedWords(ad_);
  QList<overridecontrols::WordFacts> facts;
  for (const QBWordPtr& word : selected) facts.append(factsOf(word, captionsManager_, ad_.speakerRanges()));
  const overridecontrols::AddRefusal refusal = overridecontrols::addRefusal(
      ad_.currentMode() == QBViewingModeCaptions, ad_.isViewingOnly(), ad_.captionPages().has_value(), facts);
  if (refusal != overridecontrols::AddRefusal::None) {
    qCInfo(lcCaptions).noquote() << overridecontrols::logLine(refusal);
    return;
  }

  std::vector<QBCaptionPagePtr> pages = pagesOfWords(selected);
  // The pages come in the order of the selected words. Sorting by start makes the first card the
  // earliest page, on which the prefix and the covered range below depend.
  std::stable_sort(pages.begin(), pages.end(),
                   [](const QBCaptionPagePtr& a, const QBCaptionPagePtr& b) { return a->startFrame() < b->startFrame(); });
  // One card per page: its lines, its words' caption texts with their bold and italics.
  QList<QBStyledText> cards;
  WordList covered;
  for (const QBCaptionPagePtr& page : pages) {
    QBStyledText card;
    for (const QBCaptionLinePtr& line : page->captionLines()) {
      // Lines are joined by a line break and words by a space: a page with the lines "we went" and
      // "home" becomes "we went", a break, then "home". The check keeps a break from opening the
      // card.
      if (!card.text.isEmpty()) card = editortext::concat(card, QBStyledText("\n"));
      bool firstWord = true;
      for (const QBWordPtr& word : line->words()) {
        if (!firstWord) card = editortext::concat(card, QBStyledText(" "));
        firstWord = false;
        const QString text = word->nameCaption();
        QBStyledText piece(text);
        // The style run spans the whole word, counted from the word's own start. Plain or empty
        // words get no run.
        if (!text.isEmpty() && (word->bold() || word->italic())) piece.runs.append({0, text.size(), word->bold(), word->italic()});
        card = editortext::concat(card, piece);
        // Every word of a touched page is covered, not just the selected ones. Selecting one word
        // of a six-word page covers all six.
        covered.push_back(word);
      }
    }
    cards.append(card);
  }
  // The override covers every transcript word from the first page's first word to the last page's
  // last word.
  if (!covered.empty() && ad_.words()) {
    const int64_t from = indexOfWord(*ad_.words(), covered.front());
    const int64_t to = indexOfWord(*ad_.words(), covered.back());
    // The end of the range is exclusive, hence the extra 1: positions 10 to 14 give five words.
    // This also takes in words between the pages that have no page themselves. If either end is
    // not in the transcript, the words gathered from the pages are kept.
    if (from >= 0 && to >= 0 && from < to) covered.assign(ad_.words()->begin() + from, ad_.words()->begin() + to + 1);
  }
  if (covered.empty()) return;
  const QBCaptionLinePtr firstLine = pages.front()->captionLines().isEmpty() ? nullptr : pages.front()->captionLines().first();
  const QString prefix = firstLine ? firstLine->speakerName() : QString();
  // The speaker's name is put in front of the first card for display. withoutPrefix takes it off
  // again by its length when the text is saved, so the same prefix has to go along with the cards.
  if (!prefix.isEmpty() && !cards.isEmpty()) cards[0] = editortext::concat(QBStyledText(prefix), cards[0]);

  // The selection now matches what the override will cover, which may be more than the user had
  // selected.
  ad_.setSelectionWordStart(covered.front());
  ad_.setSelectionWordEnd(covered.back());
  window().selectAndHighlightWords(covered.front(), covered.back());
  window().refreshSpeakerRangeChangesAllowed();
  if (editorPresenter_) editorPresenter_->presentWordsOverridePopoverForWords(covered, cards, prefix);
}

// Finds the override at the current word, or at the first selected word if there is no current
// one, and asks before removing it. Removal happens only in the answer's callback.
void CaptionEditingController::overrideDelete() {
  if (ad_.currentMode() != QBViewingModeCaptions || !ad_.captionPages()) return;
  if (ad_.isViewingOnly()) {
    qCInfo(lcCaptions).noquote() << QStringLiteral("override delete: file is view-only");
    return;
  }
  QBWordPtr word = ad_.currentWord();
  if (!word) {
    const WordList selected = wordselection::selectedWords(ad_);
    if (!selected.empty()) word = selected.front();
  }
  if (!word) {
    qCInfo(lcCaptions).noquote() << QStringLiteral("override delete: no current word");
    return;
  }
  const QBCaptionWordsOverridePtr wordsOverride = wordsOverrideForWord(word);
  if (!wordsOverride) {
    qCInfo(lcCaptions).noquote() << QStringLiteral("override delete: current word is not within an override");
    return;
  }
  // The answer may come after the controller or the override has gone, so the callback holds
  // neither of them alive and checks both.
  window().askToRemoveCaptionOverride(
      tr("Remove caption override?"),
      tr("The custom caption text will be discarded and captions for these words will be re-derived from the "
         "transcript."),
      tr("Cancel"), tr("Remove Override"),
      [self = QPointer<CaptionEditingController>(this), weak = std::weak_ptr<QBCaptionWordsOverride>(wordsOverride)](
          bool confirmed) {
        // Gives null once nothing else owns the override, for instance after it was removed while
        // the question was open. deleteWordsOverride tests for view-only access again, as that can
        // change in the meantime.
        const QBCaptionWordsOverridePtr target = weak.lock();
        if (confirmed && self && target) self->deleteWordsOverride(target);
      });
}

void CaptionEditingController::overrideEdit() {
  if (ad_.currentMode() != QBViewingModeCaptions || !ad_.captionPages() || ad_.isViewingOnly()) return;
  QBWordPtr word = ad_.currentWord();
  if (!word) {
    const WordList selected = wordselection::selectedWords(ad_);
    if (!selected.empty()) word = selected.front();
  }
  // A null word finds no override, so the return below also ensures that the word can be used in
  // the loop.
  const QBCaptionWordsOverridePtr wordsOverride = wordsOverrideForWord(word);
  if (!wordsOverride || !editorPresenter_) return;
  // The editor opens at the page showing the word. Start is inclusive and end exclusive: with
  // pages of 0 to 2 s and 2 to 4 s, a word starting at 2 s picks index 1. If no page contains the
  // word's start, the first page is used.
  int64_t active = 0;
  const QList<QBCaptionPagePtr>& pages = wordsOverride->captionPages();
  for (qsizetype i = 0; i < pages.size(); ++i) {
    if (pages[i]->start() <= word->start() && word->start() < pages[i]->end()) {
      active = i;
      break;
    }
  }
  editorPresenter_->reopenWordsOverridePopover(wordsOverride, active);
}

void CaptionEditingController::reopenWordsOverrideForPage(const QBCaptionPagePtr& page) {
  const QBCaptionWordsOverridePtr wordsOverride = page ? page->wordsOverride() : nullptr;
  if (!wordsOverride || !editorPresenter_ || ad_.isViewingOnly()) return;
  const qsizetype index = wordsOverride->captionPages().indexOf(page);
  // A page that points to the override but is missing from its list opens the editor at the first
  // page.
  editorPresenter_->reopenWordsOverridePopover(wordsOverride, index < 0 ? 0 : index);
}

// Unlike overrideEdit, this does not look for the page under the word and opens at the first one.
void CaptionEditingController::reopenWordsOverrideForWord(const QBWordPtr& word) {
  const QBCaptionWordsOverridePtr wordsOverride = wordsOverrideForWord(word);
  if (!wordsOverride || !editorPresenter_ || ad_.isViewingOnly()) return;
  editorPresenter_->reopenWordsOverridePopover(wordsOverride, 0);
}

void CaptionEditingController::reopenCustomCaptionPage(const QBCaptionPagePtr& page) {
  if (!page || !editorPresenter_ || ad_.isViewingOnly() || !captionsManager_.isCustomCaptionPage(page)) return;
  // A page made by a words override is custom too, but its text is edited together with the
  // override's other pages, so it must not reach the editor for single custom pages.
  if (page->wordsOverride()) return reopenWordsOverrideForPage(page);
  editorPresenter_->reopenCustomCaptionPopoverForPage(page);
}

// Collects the state behind the override button afresh on each call and keeps none of it. The word
// facts come from the same factsOf as in overrideAdd, so the button and the action judge a word
// alike.
overridecontrols::Form CaptionEditingController::overrideControlsForm() const {
  overridecontrols::RefreshInput in;
  in.captionsMode = ad_.currentMode() == QBViewingModeCaptions;
  // Having no player counts as stopped.
  in.playerStopped = !captionsManager_.displayPlayer() || captionsManager_.displayPlayer()->rate() == 0;
  in.beforeFirstWord = ad_.isBeforeFirstWord();
  in.editingWord = ad_.isEditing();
  in.captionTypeOpen = captionsManager_.isCaptionTypeOpen();
  in.viewOnly = ad_.isViewingOnly();
  for (const QBWordPtr& word : wordselection::selectedWords(ad_))
    in.words.append(factsOf(word, captionsManager_, ad_.speakerRanges()));
  return overridecontrols::form(in);
}
