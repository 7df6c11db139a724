#pragma once

#include "Value.h"

#include <absl/container/flat_hash_map.h>

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace clouddb {

// A location in the tree: its keys from the root ("files", "<uuid>", "name"). The root is empty.
using Path = QStringList;

QString pathText(const Path& path);  // "files/<uuid>/name"; "" for the root
// `parent` with `key` added, made in one allocation (a child event per listed file makes one).
inline Path childPath(const Path& parent, const QString& key) {
  Path child;
  child.reserve(parent.size() + 1);
  child.append(parent);
  child.append(key);
  return child;
}
// Whether `ancestor` is `path` or one of its ancestors.
bool isPrefixPath(const Path& ancestor, const Path& path);
// Whether one of the two contains the other.
bool pathsOverlap(const Path& a, const Path& b);

// Key validation, in one place for every path and every key inside a written value: a key is
// non-empty, at most 768 bytes of UTF-8, without "/", ".", "#", "$", "[", "]" or control
// characters. Returns an empty text for a good key, else why it is refused.
QString keyError(const QString& key);
// The keys of a path; the first may be ".info" (the client's own state) when `allowInfo`.
QString pathError(const Path& path, bool allowInfo = true);
// Splits "a/b/c" into its keys and validates each; on a bad key `*error` says why.
Path parseRelativePath(const QString& text, QString* error);

bool isInfoPath(const Path& path);

// Hashed indexes keyed by pathText: open addressing keeps the entries in one array instead of one
// allocation each (a files list holds an entry per file). The seed differs
// from process to process, so texts that come from the database cannot be chosen to collide.
struct PathTextHash {
  size_t operator()(const QString& text) const { return qHash(text, QHashSeed::globalSeed()); }
};
template <class T>
using PathTextMap = absl::flat_hash_map<QString, T, PathTextHash>;

// Maps keyed by pathText keep a node's descendants together: these walk such a map by path.
// Calls `f` with the text of the root (""), of each ancestor of `path` and of `path` itself; stops
// early when `f` returns true and then returns true.
template <class F>
bool anyPrefixText(const Path& path, F f, bool includeSelf = true) {
  QString text;
  if (path.isEmpty()) return includeSelf && f(text);
  if (f(text)) return true;
  qsizetype length = path.size();
  for (const QString& key : path) length += key.size();
  text.reserve(length);  // grown once, not at every key
  for (int i = 0; i < path.size(); ++i) {
    if (i > 0) text += QLatin1Char('/');
    text += path[i];
    if (i + 1 == path.size() && !includeSelf) return false;
    if (f(text)) return true;
  }
  return false;
}

// The entries of a map keyed by pathText that lie strictly below the node with text `text`: keys
// cannot hold "/", so they are exactly the keys from "text/" up to (not including) "text0".
template <class Map>
auto belowRange(Map& map, const QString& text) {
  if (text.isEmpty()) return std::make_pair(map.upper_bound(QString()), map.end());
  // The bounds are built in one buffer per thread that keeps its room: no allocation per call.
  thread_local QString bound;
  bound.resize(0);
  bound.append(text).append(QLatin1Char('/'));
  auto from = map.lower_bound(bound);
  bound.back() = QLatin1Char('0');
  return std::make_pair(from, map.lower_bound(bound));
}

// One multi-path write: each entry sets the node at its path (null removes it), applied in order
// as one atomic change.
using WriteBatch = std::vector<std::pair<Path, Value>>;

// The deepest node that holds every entry of `batch` (the root for an empty batch).
Path commonAncestor(const WriteBatch& batch);

namespace tree {

// The stored form of a written value: arrays become objects keyed "0", "1", ...; nulls, empty
// objects and empty arrays vanish (an object left without children vanishes too). Keys are
// validated and nesting is bounded (32 levels); a bad key or too deep a value gives null and sets
// `*error`.
Value normalize(const Value& value, QString* error);

// The node at `path` (null when absent) of a stored-form tree.
Value get(const Value& root, const Path& path, int from = 0);
// The tree with the node at `path` replaced by `value` (stored form); ancestors left empty vanish.
Value set(const Value& root, const Path& path, const Value& value, int from = 0);
Value apply(const Value& root, const WriteBatch& batch);
// The same changes made to `root` itself: the objects on the path that `root` alone holds change in
// place and only shared ones are copied, so a change costs O(depth × log siblings) once its path is
// the owner's own. Values that shared the old nodes keep seeing them unchanged.
void assign(Value& root, const Path& path, const Value& value, int from = 0);
void applyInPlace(Value& root, const WriteBatch& batch);

// The read form of a stored node: an object whose keys are all canonical non-negative integers
// reads as an array (gaps as null) when more than half of the indexes 0..max are present.
Value readForm(const Value& node);

bool containsServerTimestamp(const Value& value);
Value resolveServerTimestamps(const Value& value, qint64 nowMs);
WriteBatch resolveServerTimestamps(const WriteBatch& batch, qint64 nowMs);

}  // namespace tree

}  // namespace clouddb
