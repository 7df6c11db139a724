// The caption toolbar: the page, line and words it acts on, its refresh and its seven actions;
// the rows of the caption issues list, the caption settings button and the timeline's boundary
// mouse-down.
#include "CaptionEditingController.h"

#include "QBCaptionsManager.h"
#include "captions/CaptionDisplayView.h"
#include "captions/CaptionEditingHost.h"
#include "captions/CaptionSettingsPanelModel.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBAttributedText.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "state/AppState.h"
#include "state/WordSelection.h"

#include <QPointer>

#include <algorithm>

namespace {

const std::vector<QBCaptionPagePtr>& pagesOf(const AppState& ad) {
  // The function returns a reference, so the empty list has to outlive the call. Otherwise the
  // reference points into the application state's own list, and callers must not hold it across a
  // change of pages.
  static const std::vector<QBCaptionPagePtr> none;
  return ad.captionPages() ? *ad.captionPages() : none;
}

bool isAmong(const std::vector<QBCaptionPagePtr>& pages, const QBCaptionPagePtr& page) {
  // A null page counts as absent without a search, so callers can pass a word's page unchecked.
  return page && std::find(pages.begin(), pages.end(), page) != pages.end();
}

}  // namespace

// The gate shared by the context page and the selection page: when it is closed, both are null and
// the toolbar has nothing to act on. Having no shown page does not close it; a shown custom page
// does, even if the current word lies on another page.
bool CaptionEditingController::toolbarMayEdit() const {
  const QBCaptionPagePtr& shown = captionsManager_.currentCaptionPage();
  return !ad_.captionEditorPopoverOpen() && captionsManager_.playerRate() == 0 && !ad_.isViewingOnly() &&
         !(shown && captionsManager_.isCustomCaptionPage(shown));
}

QBCaptionPagePtr CaptionEditingController::captionToolbarContextPage() const {
  if (!toolbarMayEdit() || wordselection::hasMultipleWordsSelected(ad_)) return nullptr;
  const QBWordPtr& word = ad_.currentWord();
  const QBCaptionPagePtr page = word ? word->captionPage() : nullptr;
  // A word can still point to a page that is no longer in the file's list, so the link alone is
  // not enough. A null page also ends here.
  if (!isAmong(pagesOf(ad_), page)) return nullptr;
  // In the gap after the current word the toolbar acts only while its page is still shown.
  if (!ad_.isAfterCurrentWord()) return page;
  return page == captionsManager_.currentCaptionPage() ? page : nullptr;
}

QBCaptionPagePtr CaptionEditingController::captionToolbarSelectionPage() const {
  // The test on the selection is the opposite of the one in captionToolbarContextPage, so for a
  // given selection at most one of the two methods returns a page. captionToolbarPage picks
  // between them by the same test.
  if (!toolbarMayEdit() || !wordselection::hasMultipleWordsSelected(ad_)) return nullptr;
  return captiontoolbar::selectionPage(wordselection::selectedWords(ad_), pagesOf(ad_),
                                       [this](const QBCaptionPagePtr& page) {
                                         return captionsManager_.isCustomCaptionPage(page);
                                       });
}

QBCaptionLinePtr CaptionEditingController::captionToolbarSelectionLine() const {
  // A null page needs no check here, since the rule returns a null line for it.
  return captiontoolbar::selectionLine(captionToolbarSelectionPage(), wordselection::selectedWords(ad_));
}

QBWordPtr CaptionEditingController::captionToolbarWordMoveAnchorPrevious() const {
  const bool multiple = wordselection::hasMultipleWordsSelected(ad_);
  // The two cases read different arguments: with several words selected the rule uses the
  // selection line, with one word the current word and whether a context page exists. The argument
  // that does not apply is passed as null or false, which also saves working it out.
  return captiontoolbar::wordMoveAnchorPrevious(multiple, wordselection::selectedWords(ad_),
                                                multiple ? captionToolbarSelectionLine() : nullptr, ad_.currentWord(),
                                                !multiple && captionToolbarContextPage());
}

QBWordPtr CaptionEditingController::captionToolbarWordMoveAnchorNext() const {
  const bool multiple = wordselection::hasMultipleWordsSelected(ad_);
  return captiontoolbar::wordMoveAnchorNext(multiple, wordselection::selectedWords(ad_),
                                            multiple ? captionToolbarSelectionLine() : nullptr, ad_.currentWord(),
                                            !multiple && captionToolbarContextPage());
}

QBCaptionPagePtr CaptionEditingController::captionToolbarPage() const {
  return wordselection::hasMultipleWordsSelected(ad_) ? captionToolbarSelectionPage() : captionToolbarContextPage();
}

// Brings the display and the toolbar into line with the current word and selection. The order
// matters: move flags first, then the position button and the highlight, then the state computed
// from those flags, and the signal last.
void CaptionEditingController::refreshCaptionButtons() {
  const std::vector<QBCaptionPagePtr>& pages = pagesOf(ad_);
  const QBWordPtr& word = ad_.currentWord();
  const QBCaptionPagePtr wordPage = word ? word->captionPage() : nullptr;
  // This asks only that the page is in the list, not that the toolbar may edit. The flags of the
  // current word's page are therefore made sure of even while playback or view-only mode keeps the
  // toolbar disabled.
  if (isAmong(pages, wordPage)) captionsManager_.ensureMoveIndicatorsForCaptionPage(wordPage);
  if (CaptionDisplayView* display = captionsManager_.displayView())
    display->updateCaptionPositionButtonForPage(captionsManager_.currentCaptionPage());
  window().refreshCaptionContextHighlight();

  captiontoolbar::CaptionToolbarInput in;
  in.multipleWordsSelected = wordselection::hasMultipleWordsSelected(ad_);
  in.page = captionToolbarPage();
  // Without a page the remaining inputs keep their defaults, and captionToolbarState answers with
  // everything disabled.
  if (in.page) {
    // The anchors read the move flags of the toolbar's page, so those are made sure of first.
    if (in.page != wordPage) captionsManager_.ensureMoveIndicatorsForCaptionPage(in.page);
    in.pages = pages;
    in.currentWord = word;
    in.selectionLine = in.multipleWordsSelected ? captionToolbarSelectionLine() : nullptr;
    in.previousAnchor = captionToolbarWordMoveAnchorPrevious();
    in.nextAnchor = captionToolbarWordMoveAnchorNext();
    const QBCaptionSettingsPtr settings = ad_.currentFile() ? ad_.currentFile()->captionSettings() : nullptr;
    // Without settings the maximum is 0, so each merge or line move that is possible shows the
    // warning tint. The maximum decides only the tint, so it disables nothing.
    in.maxLinesPerPage = settings ? settings->maxLinesPerPage() : 0;
    in.isCustomPage = [this](const QBCaptionPagePtr& page) { return captionsManager_.isCustomCaptionPage(page); };
    in.sameSpeaker = [this](const QBWordPtr& a, const QBWordPtr& b) { return captionWordsShareSpeaker(a, b); };
  }
  // The state is stored before the signal goes out, so that a slot called directly by it already
  // finds the new state.
  toolbarState_ = captiontoolbar::captionToolbarState(in);
  emit captionButtonsRefreshRequested();
}

// These actions work out the page again when they run instead of relying on the last refresh. If
// the gate has closed meanwhile, the page handed on is null, so the methods they call have to
// accept that.
void CaptionEditingController::mergeCaptionPagePrevious() { mergeCaptionPageWithPrevious(captionToolbarPage()); }
void CaptionEditingController::mergeCaptionPageNext() { mergeCaptionPageWithNext(captionToolbarPage()); }
void CaptionEditingController::moveLineToPreviousPage() { moveLineToPreviousPageFromPage(captionToolbarPage()); }
void CaptionEditingController::moveLineToNextPage() { moveLineToNextPageFromPage(captionToolbarPage()); }
void CaptionEditingController::moveWordToPreviousCaptionLine() {
  // The anchor is null when the word may not move or the selection does not begin its line, and
  // then nothing happens. The move to the next line below works the same way from the line's other
  // end.
  if (const QBWordPtr anchor = captionToolbarWordMoveAnchorPrevious()) moveWordToPreviousLine(anchor);
}
void CaptionEditingController::moveWordToNextCaptionLine() {
  if (const QBWordPtr anchor = captionToolbarWordMoveAnchorNext()) moveWordToNextLine(anchor);
}

bool CaptionEditingController::handleTimelineCaptionBoundaryMouseDown(QMouseEvent* event, QObject* captionView) {
  // In view-only mode the press is reported as not handled and the window does not see it, so no
  // boundary drag can begin from here.
  if (ad_.isViewingOnly()) return false;
  return window().handleCaptionBoundaryMouseDown(event, captionView);
}

void CaptionEditingController::buttonPressedCaptionSettings() {
  if (ad_.isViewingOnly() || !ad_.currentFile()) return;
  // The sheet's panel lives until its sheet has ended; this controller owns it meanwhile.
  const QPointer<CaptionSettingsPanelModel> panel =
      new CaptionSettingsPanelModel(ad_, captionsManager_, *this, /*isInitialPass=*/false, this);
  // The panel is loaded before the sheet opens, so the sheet starts with the panel's contents in
  // place.
  panel->load();
  // The sheet's end may be reported after this controller is gone. The panel is its child and has
  // then been deleted with it, so a null `editing` means that nothing is left to do. The posted
  // deletion goes through a QPointer as well: if the panel goes first, it deletes null, which has
  // no effect.
  const QPointer<CaptionEditingController> editing(this);
  window().openCaptionSettingsSheet(*panel, [editing, panel](int) {
    // The panel may be the sender of the end: it goes on the next turn of the main queue.
    if (editing) MainQueue::post(editing.data(), [panel] { delete panel.data(); });
  });
}

// Counts the same list that captionIssueRows walks, which adds one row per page, so the number and
// the rows agree as long as the pages do not change between the two calls.
int64_t CaptionEditingController::captionIssuesCount() const { return int64_t(captionsManager_.pagesWithIssues().size()); }

std::vector<captionissues::IssueRow> CaptionEditingController::captionIssueRows() const {
  const QBFilePtr& file = ad_.currentFile();
  // Without a file the rows can still be built: the frame duration is invalid, the timecode fields
  // are the defaults, each start frame is taken as 0 and the limit of characters per second is 0.
  const MediaTime frameDuration = file ? file->videoFrameDuration() : MediaTime::invalid();
  const QBTimecodeFields timecode = file ? QBTimecodeFields::of(*file) : QBTimecodeFields{};
  const QBCaptionSettingsPtr settings = file ? file->captionSettings() : nullptr;
  const double maxCharactersPerSecond = settings ? settings->maxCharactersPerSecond() : 0;
  // Open captions show each word as the burned-in caption does.
  QVariantMap attributes;
  if (OpenCaptionEngine* open = captionsManager_.isCaptionTypeOpen() ? captionsManager_.openLayoutEngine() : nullptr) {
    // The transform captures the engine as a raw pointer, so it must not be used after the engine
    // is gone. The map holding it is local to this call.
    attributes.insert(QBCaptionLineWordTextTransform,
                      QVariant::fromValue(QBCaptionWordTextTransform([open](const QBWordPtr& word) {
                        return word ? open->displayTextForWord(*word) : QString();
                      })));
  }
  std::vector<captionissues::IssueRow> rows;
  for (const QBCaptionPagePtr& page : captionsManager_.pagesWithIssues()) {
    captionissues::IssueRow row;
    row.time = captionissues::issueRowTimeText(file ? page->startFrame() : 0, frameDuration, timecode);
    const QList<QBCaptionLinePtr>& lines = page->captionLines();
    // A page without lines, or with a null first line, still gets its row, with the text left
    // empty. Skipping it would make the rows fewer than captionIssuesCount.
    if (!lines.isEmpty() && lines.first())
      row.firstLine = captionsManager_.attributedAssembledWordsWithAttributes(*lines.first(), attributes).text;
    row.chips = captionissues::tokenLabelsForCaptionPage(*page, maxCharactersPerSecond);
    rows.push_back(std::move(row));
  }
  return rows;
}
