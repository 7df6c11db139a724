#pragma once

#include "Tree.h"

#include <QString>
#include <map>
#include <set>
#include <vector>

namespace clouddb {

// The listens of a map keyed by pathText (as belowRange) that changes at `count` paths concern:
// into `whole` those at or below a changed node (their node is read again whole), into `inner`
// those above changed nodes, with the indexes of those changes. `pathOf(i)` is the i-th changed
// path. The listens are found through the map, so this costs what the changes touch, not the
// number of listens.
template <class Map, class PathOf>
void findListens(const Map& listens, size_t count, PathOf pathOf, std::set<QString>& whole,
                 std::map<QString, std::vector<size_t>>& inner) {
  for (size_t i = 0; i < count; ++i) {
    const Path& p = pathOf(i);
    const QString text = pathText(p);
    if (listens.count(text)) whole.insert(text);
    auto [from, to] = belowRange(listens, text);
    for (auto it = from; it != to; ++it) whole.insert(it->first);
    anyPrefixText(p, [&](const QString& t) {
      if (listens.count(t)) inner[t].push_back(i);
      return false;
    }, false);
  }
}

}  // namespace clouddb
