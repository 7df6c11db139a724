// The captions manager's page surgery: homes for words that lost their page, pages for words
// between pages, the seam transfers, the speaker seams, the re-derivation of page times and the
// hand edits of pages. Not laid out yet: each operation changes nothing.

#include "captions/QBCaptionsManager.h"

QBCaptionPagePtr QBCaptionsManager::adoptingCaptionPageForUnhousedWord(const QBWordPtr&) { return nullptr; }
void QBCaptionsManager::adoptWord(const QBWordPtr&, const QBCaptionPagePtr&) {}
std::vector<QBCaptionPagePtr> QBCaptionsManager::createCaptionPagesForGapBornWords(const std::vector<QBWordPtr>&,
                                                                                  std::vector<QBCaptionPagePtr>&) {
  return {};
}
QBCaptionPagePtr QBCaptionsManager::extractLeadingWordsBeforeWord(const QBWordPtr&, const QBCaptionPagePtr&) {
  return nullptr;
}
void QBCaptionsManager::transferSeamWords(const std::vector<QBWordPtr>&, const QBCaptionPagePtr&,
                                          const QBCaptionPagePtr&, bool) {}
std::vector<QBCaptionPagePtr> QBCaptionsManager::resolveSpeakerSeamsForPages(std::vector<QBCaptionPagePtr>&,
                                                                            QHash<QString, QBWordPtr>&,
                                                                            QHash<QString, QBWordPtr>&) {
  return {};
}
void QBCaptionsManager::rederiveTimingForCaptionPage(const QBCaptionPagePtr&, bool, bool,
                                                     const std::vector<QBCaptionPagePtr>&) {}
bool QBCaptionsManager::applyMoveWordToPreviousLine(const QBWordPtr&) { return false; }
bool QBCaptionsManager::applyMoveWordToNextLine(const QBWordPtr&) { return false; }
bool QBCaptionsManager::mergePageWithNext(const QBCaptionPagePtr&) { return false; }
bool QBCaptionsManager::mergePageWithPrevious(const QBCaptionPagePtr&) { return false; }
bool QBCaptionsManager::moveFirstLineOfPageToPreviousPage(const QBCaptionPagePtr&) { return false; }
bool QBCaptionsManager::moveLastLineOfPageToNextPage(const QBCaptionPagePtr&) { return false; }
QBCaptionPagePtr QBCaptionsManager::splitPageAtWord(const QBWordPtr& word) { return splitPageAtWordForced(word, false); }
QBCaptionPagePtr QBCaptionsManager::splitPageAtWordForced(const QBWordPtr&, bool) { return nullptr; }
bool QBCaptionsManager::splitLineAtWord(const QBWordPtr&) { return false; }
