#include "state/WordSelection.h"

#include "model/QBWord.h"
#include "state/AppState.h"

#include <algorithm>

namespace wordselection {

bool hasMultipleWordsSelected(const AppState& state) {
  return state.selectionWordStart() && state.selectionWordEnd() && state.selectionWordStart() != state.selectionWordEnd();
}

WordList selectedWords(const AppState& state) {
  if (!hasMultipleWordsSelected(state)) return state.currentWord() ? WordList{state.currentWord()} : WordList{};
  WordList selected;
  if (!state.words()) return selected;
  const qint64 start = state.selectionWordStart()->start();
  const qint64 end = state.selectionWordEnd()->end();
  // Sorted by start already: the words from the first start on, kept when they end in time.
  const auto& words = *state.words();
  auto it = std::lower_bound(words.begin(), words.end(), start, [](const QBWordPtr& w, qint64 t) { return w->start() < t; });
  for (; it != words.end() && (*it)->start() <= end; ++it)
    if ((*it)->end() <= end) selected.push_back(*it);
  return selected;
}

}  // namespace wordselection
