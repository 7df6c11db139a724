// The captions manager's page surgery: homes for words that lost their page, pages for words
// between pages, the seam transfers, the speaker seams, the re-derivation of page times and the
// hand edits of pages. Each operation hands the open file's page list and timing to
// CaptionPageSurgery, which holds the rules.

#include "captions/QBCaptionsManager.h"

#include "captions/CaptionPageSurgery.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "state/AppState.h"

#include <algorithm>

namespace {

// Lives as long as the program, so a span over it stays valid after captionPageSurgeryEnvironment
// has returned.
const std::vector<QBWordPtr> kNoWords;

}  // namespace

// Built anew for every operation, so the surgery sees the settings, source words and duration as
// they are at that call. The result holds lambdas over this manager and a span over the state's
// word list: use it within the call and don't keep it past a change of that list.
CaptionPageSurgery::Environment QBCaptionsManager::captionPageSurgeryEnvironment() {
  CaptionPageSurgery::Environment env;
  env.timing = captionTiming();
  env.context = context_;
  env.sourceWords = sourceWords();
  // The test is asked at the moment of use. While the source is the transcript itself, a word
  // marked deleted during the operation therefore stops counting at once.
  env.isSourceWord = [this](const QBWord& word) { return isSourceWord(word); };
  env.transcriptWords = ad_.words() ? std::span<const QBWordPtr>(*ad_.words()) : std::span<const QBWordPtr>(kNoWords);
  const QBFilePtr& file = ad_.currentFile();
  // With no file open the duration counts as 0 ms, and the timing converts that like any other
  // value.
  env.mediaEndFrame = env.timing.millisecondsToFrames(file ? file->duration() : 0);
  env.gapBornWordsAreNewlyAuthored = gapBornWordsAreNewlyAuthored_;
  // Hands layout back to the manager, so pages the surgery asks for come from the manager's own
  // page maker.
  env.createCaptionPagesForWords = [this](const std::vector<QBWordPtr>& words, int64_t previousPageEnd,
                                          int64_t nextPageStart) {
    return createCaptionPagesForWords(words, previousPageEnd, nextPageStart);
  };
  return env;
}

namespace {

// Runs one surgery operation on a copy of the open file's page list; the list is written back
// only by the operations that insert pages. Those mark issues on the pages they make while the
// pages are in the copy alone, so the gap to the page before is judged in the copy.
template <typename Operation>
auto onPages(AppState& state, CaptionPageSurgery::Environment env, bool writesList, Operation operation) {
  // The copy holds the same shared page objects as the state's list. A change to a page's words,
  // lines or times is thus visible everywhere without a write-back; only insertions and removals
  // stay in the copy. An absent list is treated as an empty one.
  std::vector<QBCaptionPagePtr> pages = state.captionPages().value_or(std::vector<QBCaptionPagePtr>{});
  if (writesList) {
    // The list is captured by reference, so the search sees pages inserted while the operation
    // runs. The timing is captured as a copy taken before the hook is replaced, so the lambda does
    // not refer back to the environment that holds it.
    env.timing.updateIssueCategories = [&pages, timing = env.timing](const QBCaptionPagePtr& page) {
      const auto it = std::find(pages.begin(), pages.end(), page);
      // Stays null for the first page and for a page not yet in the copy; the marks are then
      // judged without a page before.
      const QBCaptionPage* previous = it != pages.end() && it != pages.begin() ? (it - 1)->get() : nullptr;
      page->setIssueCategories(timing.issueCategoriesForPage(*page, previous));
    };
  }
  CaptionPageSurgery surgery(pages, env);
  // Needs a value, which is why the operations with nothing to report return true from their
  // lambdas.
  auto result = operation(surgery);
  // Replaces the state's whole list, so an operation run with writesList must make its insertions
  // through the copy: a list set on the state meanwhile would be overwritten. If the state has no
  // list it is left without one, although the caller still receives the result.
  if (writesList && state.captionPages()) state.setCaptionPages(std::move(pages));
  return result;
}

}  // namespace

QBCaptionPagePtr QBCaptionsManager::adoptingCaptionPageForUnhousedWord(const QBWordPtr& word) {
  return onPages(ad_, captionPageSurgeryEnvironment(), false,
                 [&](CaptionPageSurgery& s) { return s.adoptingCaptionPageForUnhousedWord(word); });
}

// One environment and one copy of the page list serve all the words, where a loop over the
// single-word form would make both again for each. The two output pointers are passed on as given
// and are null by default.
std::vector<QBCaptionPagePtr> QBCaptionsManager::adoptingCaptionPagesForUnhousedWords(
    const std::vector<QBWordPtr>& words, std::vector<CaptionPageSurgery::WordSpan>* spansOfAllPages,
    std::vector<QBCaptionPagePtr>* pagesOfAnotherRange) {
  return onPages(ad_, captionPageSurgeryEnvironment(), false, [&](CaptionPageSurgery& s) {
    return s.adoptingCaptionPagesForUnhousedWords(words, spansOfAllPages, pagesOfAnotherRange);
  });
}

void QBCaptionsManager::adoptWord(const QBWordPtr& word, const QBCaptionPagePtr& page) {
  onPages(ad_, captionPageSurgeryEnvironment(), false, [&](CaptionPageSurgery& s) {
    s.adoptWord(word, page);
    return true;
  });
}

void QBCaptionsManager::adoptWords(const std::vector<std::pair<QBWordPtr, QBCaptionPagePtr>>& adoptions) {
  // Spares building an environment and copying the page list for nothing.
  if (adoptions.empty()) return;
  onPages(ad_, captionPageSurgeryEnvironment(), false, [&](CaptionPageSurgery& s) {
    // One surgery object takes all the pairs, so each adoption meets the pages as the earlier ones
    // left them.
    for (const auto& [word, page] : adoptions) s.adoptWord(word, page);
    return true;
  });
}

std::vector<QBCaptionPagePtr> QBCaptionsManager::createCaptionPagesForGapBornWords(
    const std::vector<QBWordPtr>& words, std::vector<QBCaptionPagePtr>& trimmedNeighbours) {
  // Also keeps an empty request from setting the state's page list again.
  if (words.empty()) return {};
  return onPages(ad_, captionPageSurgeryEnvironment(), true,
                 [&](CaptionPageSurgery& s) { return s.createCaptionPagesForGapBornWords(words, trimmedNeighbours); });
}

// The list is not written back, so the caller has to insert the returned page; until then its
// words are on a page that the state's list does not contain.
QBCaptionPagePtr QBCaptionsManager::extractLeadingWordsBeforeWord(const QBWordPtr& word, const QBCaptionPagePtr& page) {
  return onPages(ad_, captionPageSurgeryEnvironment(), false,
                 [&](CaptionPageSurgery& s) { return s.extractLeadingWordsBeforeWord(word, page); });
}

void QBCaptionsManager::transferSeamWords(const std::vector<QBWordPtr>& words, const QBCaptionPagePtr& fromPage,
                                          const QBCaptionPagePtr& toPage, bool leading) {
  onPages(ad_, captionPageSurgeryEnvironment(), false, [&](CaptionPageSurgery& s) {
    s.transferSeamWords(words, fromPage, toPage, leading);
    return true;
  });
}

std::vector<QBCaptionPagePtr> QBCaptionsManager::resolveSpeakerSeamsForPages(std::vector<QBCaptionPagePtr>& pages,
                                                                            QHash<QString, QBWordPtr>& startAnchors,
                                                                            QHash<QString, QBWordPtr>& endAnchors) {
  // Here `pages` is the caller's collection of changed pages, not the copy of the page list that
  // onPages makes. The new pages reach the state through the write-back.
  return onPages(ad_, captionPageSurgeryEnvironment(), true, [&](CaptionPageSurgery& s) {
    return s.resolveSpeakerSeamsForPages(pages, startAnchors, endAnchors);
  });
}

void QBCaptionsManager::rederiveTimingForCaptionPage(const QBCaptionPagePtr& page, bool rederiveStart,
                                                     bool rederiveEnd,
                                                     const std::vector<QBCaptionPagePtr>& pagesBeingRederived) {
  // The new times are set on the shared page objects, so no write-back is needed, even when a
  // previous page's end is pulled back.
  onPages(ad_, captionPageSurgeryEnvironment(), false, [&](CaptionPageSurgery& s) {
    s.rederiveTimingForCaptionPage(page, rederiveStart, rederiveEnd, pagesBeingRederived);
    return true;
  });
}

bool QBCaptionsManager::applyMoveWordToPreviousLine(const QBWordPtr& word) {
  return onPages(ad_, captionPageSurgeryEnvironment(), false,
                 [&](CaptionPageSurgery& s) { return s.applyMoveWordToPreviousLine(word); });
}

bool QBCaptionsManager::applyMoveWordToNextLine(const QBWordPtr& word) {
  return onPages(ad_, captionPageSurgeryEnvironment(), false,
                 [&](CaptionPageSurgery& s) { return s.applyMoveWordToNextLine(word); });
}

// A merge changes two existing pages and leaves the list's length alone. Callers must therefore
// expect a page without lines in the list until they take it out.
bool QBCaptionsManager::mergePageWithNext(const QBCaptionPagePtr& page) {
  return onPages(ad_, captionPageSurgeryEnvironment(), false,
                 [&](CaptionPageSurgery& s) { return s.mergePageWithNext(page); });
}

bool QBCaptionsManager::mergePageWithPrevious(const QBCaptionPagePtr& page) {
  return onPages(ad_, captionPageSurgeryEnvironment(), false,
                 [&](CaptionPageSurgery& s) { return s.mergePageWithPrevious(page); });
}

bool QBCaptionsManager::moveFirstLineOfPageToPreviousPage(const QBCaptionPagePtr& page) {
  return onPages(ad_, captionPageSurgeryEnvironment(), false,
                 [&](CaptionPageSurgery& s) { return s.moveFirstLineOfPageToPreviousPage(page); });
}

bool QBCaptionsManager::moveLastLineOfPageToNextPage(const QBCaptionPagePtr& page) {
  return onPages(ad_, captionPageSurgeryEnvironment(), false,
                 [&](CaptionPageSurgery& s) { return s.moveLastLineOfPageToNextPage(page); });
}

// The user's split. As with the forced one, the new page is in no list until the caller inserts
// it.
QBCaptionPagePtr QBCaptionsManager::splitPageAtWord(const QBWordPtr& word) { return splitPageAtWordForced(word, false); }

QBCaptionPagePtr QBCaptionsManager::splitPageAtWordForced(const QBWordPtr& word, bool forced) {
  return onPages(ad_, captionPageSurgeryEnvironment(), false,
                 [&](CaptionPageSurgery& s) { return s.splitPageAtWord(word, forced); });
}

// Divides a line inside its page; no page is made, so the caller has nothing to insert.
bool QBCaptionsManager::splitLineAtWord(const QBWordPtr& word) {
  return onPages(ad_, captionPageSurgeryEnvironment(), false,
                 [&](CaptionPageSurgery& s) { return s.splitLineAtWord(word); });
}
