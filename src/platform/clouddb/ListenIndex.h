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

// What changes at the paths `changed` (a change log's entries) mean to one connection's listens,
// keyed as above: into `changes` the new value of each node to report (read with `read`), into
// `refused` the listens that `allowed` no longer lets read. After a gap in the log every listen is
// read again whole; so is one with more than 32 changes inside it, since one read of the node is
// cheaper than many small ones.
template <class Map, class Allowed, class Read>
void changesForListens(const Map& listens, const std::vector<Path>& changed, bool gap, Allowed allowed, Read read,
                       WriteBatch& changes, std::vector<Path>& refused) {
  std::set<QString> whole;
  std::map<QString, std::vector<size_t>> inner;
  if (gap) {
    for (const auto& entry : listens) whole.insert(entry.first);
  } else {
    findListens(listens, changed.size(), [&](size_t i) -> const Path& { return changed[i]; }, whole, inner);
  }
  std::set<QString> touched = whole;
  for (const auto& entry : inner) touched.insert(entry.first);
  std::set<QString> seen;
  for (const QString& key : touched) {
    const Path l = listens.at(key).first;
    if (!allowed(l)) {
      refused.push_back(l);
      continue;
    }
    const std::vector<size_t>& below = inner[key];
    if (whole.count(key) || below.size() > 32) {
      changes.emplace_back(l, read(l));
      continue;
    }
    for (size_t i : below) {
      if (seen.insert(pathText(changed[i])).second) changes.emplace_back(changed[i], read(changed[i]));
    }
  }
}

}  // namespace clouddb
