#pragma once

#include "model/QBWord.h"
#include "state/StateTypes.h"

#include <algorithm>

// A live word's index in the transcript (kept in order of start), found by its start and then by
// identity among the words of that start; -1 when it is not there.
inline qint64 indexOfLiveWord(const WordList& words, const QBWordPtr& word) {
  if (!word) return -1;
  auto it = std::lower_bound(words.begin(), words.end(), word->start(),
                             [](const QBWordPtr& w, qint64 start) { return w->start() < start; });
  for (; it != words.end() && (*it)->start() == word->start(); ++it)
    if (*it == word) return qint64(it - words.begin());
  // Not where its start says (a list out of order): look through the whole list.
  const auto found = std::find(words.begin(), words.end(), word);
  return found == words.end() ? -1 : qint64(found - words.begin());
}
