#pragma once

#include "Value.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace clouddb {

// A location in the tree: its keys from the root ("files", "<uuid>", "name"). The root is empty.
using Path = QStringList;

QString pathText(const Path& path);  // "files/<uuid>/name"; "" for the root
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

// One multi-path write: each entry sets the node at its path (null removes it), applied in order
// as one atomic change.
using WriteBatch = std::vector<std::pair<Path, Value>>;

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

// The read form of a stored node: an object whose keys are all canonical non-negative integers
// reads as an array (gaps as null) when more than half of the indexes 0..max are present.
Value readForm(const Value& node);

bool containsServerTimestamp(const Value& value);
Value resolveServerTimestamps(const Value& value, qint64 nowMs);
WriteBatch resolveServerTimestamps(const WriteBatch& batch, qint64 nowMs);

}  // namespace tree

}  // namespace clouddb
