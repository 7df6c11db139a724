#include "transcript/WordEditsHoming.h"

namespace wordedits {

std::vector<QBCaptionPagePtr> homePages(const std::vector<CaptionRecord>&, const std::vector<HomingWord>& words,
                                        const std::function<bool(qint64)>&) {
  return std::vector<QBCaptionPagePtr>(words.size());
}
std::vector<ReleasedEdge> releasedEdges(const std::vector<CaptionRecord>&, const std::vector<HomedWord>&,
                                        const std::function<qint64(const QBCaptionPagePtr&)>&) {
  return {};
}
HomingOutcome homeAndRelayout(const WordList&, const std::vector<CaptionRecord>&, const HomingCalls&) { return {}; }

}  // namespace wordedits
