// The captions manager's reflow of one page. Not laid out yet: the page keeps its lines.

#include "captions/QBCaptionsManager.h"

QString QBCaptionsManager::liveSpeakerPrefixForCaptionPageAtIndex(int64_t, const QBWordPtr&) const {
  return QStringLiteral("");
}
std::set<int64_t> QBCaptionsManager::manualStartIndexesForWords(const std::vector<QBWordPtr>&, const QStringList&) {
  return {};
}
std::optional<QList<QBCaptionLayoutLineCandidate>> QBCaptionsManager::collapsedLineCandidatesForWords(
    const std::vector<QBWordPtr>&, const std::set<int64_t>&, int64_t) {
  return std::nullopt;
}
void QBCaptionsManager::reflowLinesForCaptionPage(const QBCaptionPagePtr&) {}
