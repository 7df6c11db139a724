// Custom caption pages: pages of typed text built over a span, their creation, edit and deletion
// (one undo step each), the preview of the text being typed over the video and its reading speed.
#include "CaptionEditingController.h"

#include "QBCaptionsManager.h"
#include "captions/CaptionDisplayView.h"
#include "captions/CaptionPageEditorText.h"
#include "captions/CaptionPageOrder.h"
#include "captions/CustomCaptionPages.h"
#include "captions/CustomTextRuns.h"
#include "captions/QBCaptionLayer.h"
#include "captions/ShotChangeRules.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBTimeConversions.h"
#include "state/AppState.h"

#include <algorithm>

namespace {

// The uuid is left out for the preview over the video, whose page is only shown and never saved.
QBCaptionLinePtr customLine(const QBCaptionContextPtr& context, const QBStyledText& text, bool withUUID) {
  auto line = std::make_shared<QBCaptionLine>(context);
  if (withUUID) line->setUuid(createUUID());
  line->setCustomText(text);
  return line;
}

// Compares page objects, not uuids: a page that has been taken out of the loaded list is not live,
// even if another object with the same uuid stands in its place.
bool isLivePage(const AppState& ad, const QBCaptionPagePtr& page) {
  if (!page || !ad.captionPages()) return false;
  const std::vector<QBCaptionPagePtr>& pages = *ad.captionPages();
  return std::find(pages.begin(), pages.end(), page) != pages.end();
}

// The texts with the editor's protected prefix cut from the first: a first text shorter than the
// prefix becomes empty.
QStringList withoutPrefix(QStringList texts, const QString& prefix) {
  if (prefix.isEmpty() || texts.isEmpty()) return texts;
  // The cut goes by length alone and does not compare characters. With the prefix "ANNA: " (6
  // characters), "ANNA: Hi" becomes "Hi" and "ANN" becomes empty.
  texts[0] = texts[0].size() < prefix.size() ? QString() : texts[0].mid(prefix.size());
  return texts;
}

}  // namespace

// Turns typed texts into finished pages by letting the planner choose edges and lines, then
// wrapping each planned page in a model object. It neither adds the pages to the loaded list nor
// saves them, so creation and the live reading speed can share it. The result can be empty, and
// callers check for that.
std::vector<QBCaptionPagePtr> CaptionEditingController::buildCustomCaptionPagesWithTexts(
    const QList<QBStyledText>& texts, int64_t startFrame, int64_t endFrame, const QString& speakerNamePrefix) const {
  customcaptions::PlanInput input;
  input.texts = texts;
  input.startFrame = startFrame;
  input.endFrame = endFrame;
  input.prefixLength = speakerNamePrefix.size();
  const QBFilePtr& file = ad_.currentFile();
  if (const QBCaptionSettingsPtr settings = file ? file->captionSettings() : nullptr) {
    // Both distances go through the high frame rate conversion before they reach the planner.
    // Without a file or its settings they keep the planner input's own defaults.
    input.minGapFrames = ad_.convertFramesForHighFrameRate(settings->minGapFrames());
    input.shotChangeBoundaryFrames = ad_.convertFramesForHighFrameRate(settings->shotChangeBoundaryFrames());
  }
  // Has to follow the settings above: shot changes are handed over only when the boundary distance
  // read there is above zero.
  if (ad_.shotChangeFrames() && input.shotChangeBoundaryFrames > 0) {
    const std::vector<int64_t> all(ad_.shotChangeFrames()->begin(), ad_.shotChangeFrames()->end());
    const std::span<const int64_t> cuts = shotchanges::cutsOf(all);  // without the "none found" marker
    input.shotChanges.assign(cuts.begin(), cuts.end());
  }

  const QBCaptionContextPtr context = captionsManager_.captionContext();
  std::vector<QBCaptionPagePtr> pages;
  for (customcaptions::PlannedPage& planned : customcaptions::planPages(input)) {
    auto page = std::make_shared<QBCaptionPage>(context);
    page->setUuid(createUUID());
    page->setStartFrame(planned.startFrame);
    page->setEndFrame(planned.endFrame);
    page->setPosition(QBCaptionPositionBottomCenter);
    for (const QBStyledText& text : planned.lines) page->captionLines().append(customLine(context, text, true));
    // The list is still empty only on the first pass, because a page is pushed at the end of the
    // loop, so the name lands on the first line of the first page alone. Taking that line relies
    // on the planner giving the page at least one.
    if (pages.empty() && !speakerNamePrefix.isEmpty()) page->captionLines().first()->setSpeakerName(speakerNamePrefix);
    // Comes last because the speed is worked out from the page's own state, so edges, lines and
    // speaker name must already be set.
    page->calculateReadingSpeed();
    pages.push_back(std::move(page));
  }
  return pages;
}

void CaptionEditingController::createCustomCaptionPagesWithTexts(const QList<QBStyledText>& texts, int64_t startFrame,
                                                                 int64_t endFrame) {
  // Access can change while the editor is open: a viewing computer writes nothing.
  if (ad_.isViewingOnly() || !ad_.captionPages()) return;
  // The empty prefix means that nothing is counted for a speaker and no name is put on the pages.
  const std::vector<QBCaptionPagePtr> pages = buildCustomCaptionPagesWithTexts(texts, startFrame, endFrame, QString());
  if (pages.empty()) return;
  // The typed span's outer edges are the user's: relayouts around the pages keep them.
  pages.front()->setManualTimingAdjustments(pages.front()->manualTimingAdjustments() | QBManualTimingAdjustmentStart);
  // The flags are added to those already set, so a single page, being both front and back, ends up
  // with both. Of three pages, the first gets the start flag, the last the end flag and the middle
  // one neither.
  pages.back()->setManualTimingAdjustments(pages.back()->manualTimingAdjustments() | QBManualTimingAdjustmentEnd);
  QStringList created;
  for (const QBCaptionPagePtr& page : pages) {
    insertCaptionPageAtCorrectPosition(page);
    created << page->uuid();
  }
  saveCaptionPageChanges({}, pages, {});
  captionsManager_.recalculateCaptionStatsForChangedPages(pages);
  // There was nothing before the change, so the step carries no snapshots, only the uuids of the
  // pages that undoing has to take away.
  registerPageRestoreStep(tr("Add Caption"), {}, created, {});
  reloadCaptionsDisplay();
  emit currentFileTimestampUpdateRequested();
}

// Replaces the text of an existing page and leaves its start and end frames as they are. The page
// object itself is changed, so references to it stay good.
void CaptionEditingController::updateCustomCaptionPage(QBCaptionPagePtr page, const QBStyledText& text) {
  if (ad_.isViewingOnly() || !isLivePage(ad_, page)) return;
  const QList<QBStyledText> lines = editortext::lines(text);
  // An emptied card neither empties nor deletes the page.
  if (lines.isEmpty()) return;
  // Must be taken before the lines are replaced, since the page is edited in place and its old
  // text would otherwise be lost to undo.
  const QBCaptionPageSnapshots snapshots = pageStore_.snapshotsForCaptionPages({page});
  const QBCaptionContextPtr context = captionsManager_.captionContext();
  QList<QBCaptionLinePtr> replaced;
  // The new lines do not take over the uuids of the old ones: each gets a fresh one, even where
  // its text is unchanged.
  for (const QBStyledText& line : lines) replaced.append(customLine(context, line, true));
  page->setCaptionLines(replaced);
  page->calculateReadingSpeed();
  saveUpdatedCaptionPages({page});
  captionsManager_.recalculateCaptionStatsForChangedPages({page});
  registerPageRestoreStep(tr("Edit Caption"), snapshots, {}, {});
  reloadCaptionsDisplay();
  emit currentFileTimestampUpdateRequested();
}

void CaptionEditingController::deleteCustomCaptionPage(QBCaptionPagePtr page) {
  if (ad_.isViewingOnly() || !isLivePage(ad_, page)) return;
  const QBCaptionPageSnapshots snapshots = pageStore_.snapshotsForCaptionPages({page});
  // A copy is edited and then handed back whole through the state's setter; the loaded list is not
  // altered directly.
  std::vector<QBCaptionPagePtr> pages = *ad_.captionPages();
  // The page after it gets another page before it: its marks change.
  const int64_t at = captionpages::placeOfCaptionPage(pages, page.get());
  // Looked up before the erase, while the page still has a place in the list. With pages A, B and
  // C, deleting B gives place 1 and C as the next page; deleting C gives none.
  const QBCaptionPagePtr next = at >= 0 && size_t(at) + 1 < pages.size() ? pages[size_t(at) + 1] : nullptr;
  std::erase(pages, page);
  ad_.setCaptionPages(std::move(pages));
  saveCaptionPageChanges({page}, {}, {});
  captionsManager_.recalculateCaptionStatsForChangedPages(next ? std::vector<QBCaptionPagePtr>{next}
                                                               : std::vector<QBCaptionPagePtr>{});
  // Undo needs both parts: the snapshot to rebuild the page, and the uuid to record which page
  // this change removed.
  registerPageRestoreStep(tr("Delete Caption"), snapshots, {}, {page->uuid()});
  reloadCaptionsDisplay();
  emit currentFileTimestampUpdateRequested();
}

// Shows the text on a throwaway page that has no uuid and no frames and never enters the loaded
// list, so typing changes no caption data and needs no undo step.
void CaptionEditingController::showCustomCaptionPreviewForText(const QBStyledText& text) {
  QBCaptionLayer* layer = captionsManager_.captionLayer();
  if (!layer) return;
  layer->setDisplayMode(QBCaptionLayerDisplayModePageWithCounts);
  const QList<QBStyledText> lines = editortext::lines(text);
  if (lines.isEmpty()) {
    // With no lines left, the layer drops its page as well as hiding, so the last typed text does
    // not linger in it.
    layer->setCaptionPage(nullptr);
    layer->setHidden(true);
  } else {
    const QBCaptionContextPtr context = captionsManager_.captionContext();
    auto page = std::make_shared<QBCaptionPage>(context);
    page->setPosition(QBCaptionPositionBottomCenter);
    for (const QBStyledText& line : lines) page->captionLines().append(customLine(context, line, false));
    layer->setCaptionPage(page);
    layer->setHidden(false);
  }
  layer->display();
}

// The preview page is taken off the layer before the reload, so the display is refreshed without
// it.
void CaptionEditingController::clearCustomCaptionPreview() {
  if (QBCaptionLayer* layer = captionsManager_.captionLayer()) layer->setCaptionPage(nullptr);
  reloadCaptionsDisplay();
}

// Maps a card in the editor to its page among the built ones. Cards without text yield no page, so
// the index drops by the number of empty cards before it: for "A", "" and "B", card 2 maps to page
// 1, while card 1 is empty and maps to none.
int64_t CaptionEditingController::builtPageIndexForActiveTextIndex(int64_t activeIndex, const QStringList& texts) {
  if (activeIndex < 0 || activeIndex >= texts.size() || editortext::lines(texts[activeIndex]).isEmpty())
    return customcaptions::kNotFound;
  return std::count_if(texts.begin(), texts.begin() + activeIndex,
                       [](const QString& text) { return !editortext::lines(text).isEmpty(); });
}

// Builds the pages for all the cards, not just the active one, because they share one span and the
// active page's edges depend on the others. Only the active page's figures are then shown.
void CaptionEditingController::updateLiveReadingSpeedForCreatePageTexts(const QStringList& texts, int64_t activeIndex,
                                                                        const QString& speakerNamePrefix,
                                                                        int64_t windowStartFrame,
                                                                        int64_t windowEndFrame) {
  CaptionDisplayView* view = captionsManager_.displayView();
  if (!view) return;
  const QStringList cut = withoutPrefix(texts, speakerNamePrefix);
  QList<QBStyledText> styled;
  for (const QString& text : cut) styled.append(customtext::unstyledAttributedCustomText(text));
  const std::vector<QBCaptionPagePtr> pages =
      buildCustomCaptionPagesWithTexts(styled, windowStartFrame, windowEndFrame, speakerNamePrefix);
  // Uses the cut texts, the same ones the pages were built from. A first card holding nothing but
  // the prefix therefore counts as empty here too, and the index stays in step with the pages.
  const int64_t index = builtPageIndexForActiveTextIndex(activeIndex, cut);
  // The planner may return fewer pages than there are filled cards, so the index is checked
  // against the real count; null is passed when there is no page to show.
  view->updateCaptionStatsForLivePage(index != customcaptions::kNotFound && index < int64_t(pages.size())
                                          ? pages[size_t(index)]
                                          : nullptr);
}

// Measures the text on a temporary page over the reopened page's own frames, so the stored page
// stays untouched until the edit is confirmed.
void CaptionEditingController::updateLiveReadingSpeedForReopenText(const QBStyledText& text, int64_t pageStartFrame,
                                                                   int64_t pageEndFrame,
                                                                   const QString& speakerNamePrefix) {
  CaptionDisplayView* view = captionsManager_.displayView();
  if (!view) return;
  // A text shorter than the prefix stays whole.
  const QBStyledText cut = !speakerNamePrefix.isEmpty() && text.text.size() >= speakerNamePrefix.size()
                               ? editortext::sliceFrom(text, speakerNamePrefix.size())
                               : text;
  // The prefix was cut from the text but is passed on here, so the name still reaches the built
  // page as its speaker name.
  const std::vector<QBCaptionPagePtr> pages =
      buildCustomCaptionPagesWithTexts({cut}, pageStartFrame, pageEndFrame, speakerNamePrefix);
  view->updateCaptionStatsForLivePage(pages.empty() ? nullptr : pages.front());
}
