/*
 * Checks keys and paths, and reads and edits the value tree they address. Stored form has no
 * arrays, nulls or empty objects: normalize brings a value into it, and readForm turns index-keyed
 * objects back into arrays for readers. Edits go through assign or applyInPlace, which walk down
 * to the parent, change its child and prune what became empty on the way back; set and apply do
 * the same on a copy. Unchanged subtrees are passed on as they are, so that they stay shared.
 */
#include "Tree.h"

#include <algorithm>

namespace clouddb {

QString pathText(const Path& path) { return path.join(QLatin1Char('/')); }

// A path counts as its own prefix, and the empty path (the root) is a prefix of every path.
bool isPrefixPath(const Path& ancestor, const Path& path) {
  if (ancestor.size() > path.size()) return false;
  for (qsizetype i = 0; i < ancestor.size(); ++i) {
    if (ancestor[i] != path[i]) return false;
  }
  return true;
}

bool pathsOverlap(const Path& a, const Path& b) { return isPrefixPath(a, b) || isPrefixPath(b, a); }

// Returns the reason a key is refused, or an empty string for a good one.
QString keyError(const QString& key) {
  if (key.isEmpty()) return QStringLiteral("a key is empty");
  // At most 3 UTF-8 bytes per UTF-16 unit: only long keys need counting.
  if (key.size() > 256 && key.toUtf8().size() > 768) return QStringLiteral("key is longer than 768 bytes");
  for (const QChar c : key) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7f) return QStringLiteral("key \"%1\" holds a control character").arg(key.toHtmlEscaped());
    switch (u) {
      case u'/':
      case u'.':
      case u'#':
      case u'$':
      case u'[':
      case u']':
        return QStringLiteral("key \"%1\" holds one of / . # $ [ ]").arg(key);
      default:
        break;
    }
  }
  return QString();
}

// Shortens the first path to what it shares with each entry: a/b/c and a/b/d give a/b. A single
// entry gives its own path, an empty batch the root.
Path commonAncestor(const WriteBatch& batch) {
  Path common = batch.empty() ? Path() : batch.front().first;
  for (const auto& entry : batch) {
    qsizetype n = 0;
    while (n < common.size() && n < entry.first.size() && common[n] == entry.first[n]) ++n;
    common.resize(n);
  }
  return common;
}

bool isInfoPath(const Path& path) { return !path.isEmpty() && path.first() == QLatin1String(".info"); }

// The empty path passes, as it names the root. With `allowInfo`, ".info" is accepted as the first
// key only; elsewhere its dot refuses it.
QString pathError(const Path& path, bool allowInfo) {
  if (path.size() > 32) return QStringLiteral("the path has more than 32 keys");
  for (qsizetype i = 0; i < path.size(); ++i) {
    if (i == 0 && allowInfo && path[i] == QLatin1String(".info")) continue;
    QString e = keyError(path[i]);
    if (!e.isEmpty()) return e;
  }
  return QString();
}

Path parseRelativePath(const QString& text, QString* error) {
  // Splitting always gives at least one key, so empty text, a leading slash or "a//b" fails on an
  // empty key. An empty path returned from here therefore always means refusal, never the root.
  Path path = text.split(QLatin1Char('/'));
  QString e = pathError(path, false);
  if (!e.isEmpty()) {
    if (error) *error = e;
    return Path();
  }
  return path;
}

namespace tree {

namespace {

// Deeper trees than any record of ours are refused, so no reader recurses without bound.
constexpr int kMaxDepth = 32;

Value normalizeAt(const Value& value, QString* error, int depth);

}  // namespace

// `error` must be empty on entry, since text already in it is taken for a failure below. Check it
// afterwards too: a null result alone may just mean that the value was empty.
Value normalize(const Value& value, QString* error) { return normalizeAt(value, error, 0); }

namespace {

Value normalizeAt(const Value& value, QString* error, int depth) {
  // Only containers are limited: the outermost is at depth 0, so 32 may nest, and a plain value
  // may still sit inside the last.
  if ((value.isObject() || value.isArray()) && depth >= kMaxDepth) {
    if (error) *error = QStringLiteral("the value is nested deeper than %1 levels").arg(kMaxDepth);
    return Value();
  }
  switch (value.type()) {
    case Value::Type::Array: {
      Value::Object o;
      const auto& a = value.toArray();
      for (size_t i = 0; i < a.size(); ++i) {
        Value c = normalizeAt(a[i], error, depth + 1);
        // Indexes become keys and nulls leave gaps: [7, null, 9] is stored as {"0": 7, "2": 9}.
        if (!c.isNull()) o.emplace(QString::number(i), std::move(c));
      }
      return o.empty() ? Value() : Value(std::move(o));
    }
    case Value::Type::Object: {
      // Most written objects are already in stored form: keep them (and their sharing) as they are.
      bool changed = false;
      // The keys are borrowed from `value`, which outlives this list; they are copied only if the
      // object has to be rebuilt.
      std::vector<std::pair<const QString*, Value>> children;
      children.reserve(value.toObject().size());
      for (const auto& [k, v] : value.toObject()) {
        const QString e = keyError(k);
        if (!e.isEmpty()) {
          if (error) *error = e;
          return Value();
        }
        Value c = normalizeAt(v, error, depth + 1);
        if (error && !error->isEmpty()) return Value();
        // For {"a": {}, "b": 1} the child "a" comes back null, so the object is rebuilt as {"b":
        // 1}.
        if (c.isNull() || c.identity() != v.identity() || c.type() != v.type()) changed = true;
        children.emplace_back(&k, std::move(c));
      }
      if (!changed && !children.empty()) return value;  // an empty object still vanishes
      Value::Object o;
      for (auto& [k, c] : children) {
        if (!c.isNull()) o.emplace_hint(o.end(), *k, std::move(c));
      }
      return o.empty() ? Value() : Value(std::move(o));
    }
    default:
      return value;
  }
}

}  // namespace

// The first `from` keys of `path` are taken as already walked, with `root` the node they lead to.
// A missing key, or a plain value on the way, gives null.
Value get(const Value& root, const Path& path, int from) {
  const Value* node = &root;
  for (qsizetype i = from; i < path.size(); ++i) {
    if (!node->isObject()) return Value();
    const auto& o = node->toObject();
    auto it = o.find(path[i]);
    if (it == o.end()) return Value();
    node = &it->second;
  }
  return *node;
}

namespace {

// Walks from `node` (at key `from` of `path`) down to the node at `depth` keys, making the objects
// on the way its own (in place when no one else shares them), runs `f` there, and on the way back
// removes what `f` left empty: an object without children vanishes.
template <class F>
void editAt(Value& node, const Path& path, int depth, int from, const F& f) {
  if (from >= depth) {
    f(node);
    return;
  }
  Value::Object& o = node.editObject();
  // A missing child starts as null; if `f` leaves it null, it is erased again below.
  auto it = o.try_emplace(path[from]).first;
  editAt(it->second, path, depth, from + 1, f);
  if (it->second.isNull()) {
    o.erase(it);
    if (o.empty()) node = Value();
  }
}

// Sets one child of `node`. Below a plain value, the value gives way: a removal there removes it,
// a set turns it into an object.
void assignChild(Value& node, const QString& key, const Value& value) {
  if (value.isNull()) {
    if (!node.isObject()) {
      node = Value();
      return;
    }
    if (!node.toObject().count(key)) return;  // nothing to remove: nothing copied
    Value::Object& o = node.editObject();
    o.erase(key);
    if (o.empty()) node = Value();
    return;
  }
  node.editObject().insert_or_assign(key, value);
}

// Whether removing the node at `path` changes anything: it exists, or a plain value lies on the way.
bool removalChanges(const Value& root, const Path& path, int from) {
  // With {"a": 5, "c": 1}, removing a/b stops at the plain 5 and answers true, and the edit then
  // removes "a". Were "a" missing, the answer would be false.
  const Value* node = &root;
  for (qsizetype i = from; i < path.size(); ++i) {
    if (!node->isObject()) return !node->isNull();
    const auto& o = node->toObject();
    auto it = o.find(path[i]);
    if (it == o.end()) return false;
    node = &it->second;
  }
  return !node->isNull();
}

// Compares all keys but the last, starting from the deepest. Two single-key paths share the root
// as parent. An empty path has no parent, so applyInPlace sends it through assign, which replaces
// the root.
bool sameParent(const Path& a, const Path& b) {
  if (a.size() != b.size() || a.isEmpty()) return false;
  for (qsizetype i = a.size() - 1; i-- > 0;) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

void assign(Value& root, const Path& path, const Value& value, int from) {
  if (from >= path.size()) {
    root = value;
    return;
  }
  // Checked before the walk, which would otherwise take its own copy of shared objects just to
  // remove nothing.
  if (value.isNull() && !removalChanges(root, path, from)) return;
  const int depth = static_cast<int>(path.size()) - 1;
  editAt(root, path, depth, from, [&](Value& parent) { assignChild(parent, path[depth], value); });
}

void applyInPlace(Value& root, const WriteBatch& batch) {
  // Runs of entries under one parent (a multi-path update of one node's children) walk down to it
  // once.
  for (size_t i = 0; i < batch.size();) {
    const Path& first = batch[i].first;
    size_t end = i + 1;
    while (end < batch.size() && sameParent(batch[end].first, first)) ++end;
    if (end - i == 1) {
      assign(root, first, batch[i].second);
    } else {
      const int depth = static_cast<int>(first.size()) - 1;
      // Entries are applied in batch order, so the last one for a repeated key wins. A run of
      // removals under a missing parent leaves nothing behind, because editAt erases the nodes it
      // made on the way.
      editAt(root, first, depth, 0, [&](Value& parent) {
        for (size_t k = i; k < end; ++k) assignChild(parent, batch[k].first[depth], batch[k].second);
      });
    }
    i = end;
  }
}

Value set(const Value& root, const Path& path, const Value& value, int from) {
  Value out = root;
  assign(out, path, value, from);
  return out;
}

Value apply(const Value& root, const WriteBatch& batch) {
  Value out = root;
  applyInPlace(out, batch);
  return out;
}

// Converts children first, then decides whether this object reads as an array. Gaps between
// indexes come back as null elements.
Value readForm(const Value& node) {
  if (!node.isObject()) return node;
  const auto& o = node.toObject();
  bool changed = false;
  bool allIndexes = true;
  qint64 maxIndex = -1;
  Value::Object converted;
  for (const auto& [k, v] : o) {
    qint64 i = 0;
    if (allIndexes && isArrayIndexKey(k, &i)) {
      maxIndex = std::max(maxIndex, i);
    } else {
      allIndexes = false;
    }
    Value c = readForm(v);
    if (c.identity() != v.identity() || c.type() != v.type()) changed = true;
    converted.emplace(k, std::move(c));
  }
  const qint64 count = static_cast<qint64>(o.size());
  // More than half of the slots must be filled: keys 0, 1 and 3 give 6 > 4 and become a
  // four-element array, while 0 and 5 give 4 > 6 and stay an object. This also keeps the array
  // below twice the number of keys, however large an index is.
  if (allIndexes && maxIndex >= 0 && count * 2 > maxIndex + 1) {
    Value::Array a(static_cast<size_t>(maxIndex + 1));
    for (auto& [k, v] : converted) a[static_cast<size_t>(k.toLongLong())] = std::move(v);
    return Value(std::move(a));
  }
  if (!changed) return node;
  return Value(std::move(converted));
}

bool containsServerTimestamp(const Value& value) {
  if (value.isServerTimestamp()) return true;
  if (value.isObject()) {
    for (const auto& [k, v] : value.toObject()) {
      if (containsServerTimestamp(v)) return true;
    }
  }
  if (value.isArray()) {
    for (const auto& v : value.toArray()) {
      if (containsServerTimestamp(v)) return true;
    }
  }
  return false;
}

Value resolveServerTimestamps(const Value& value, qint64 nowMs) {
  if (value.isServerTimestamp()) return Value(nowMs);
  // Subtrees without a placeholder are returned as they are; only the containers leading to one
  // are rebuilt.
  if (!containsServerTimestamp(value)) return value;
  if (value.isObject()) {
    Value::Object o;
    for (const auto& [k, v] : value.toObject()) o.emplace(k, resolveServerTimestamps(v, nowMs));
    return Value(std::move(o));
  }
  if (value.isArray()) {
    Value::Array a;
    for (const auto& v : value.toArray()) a.push_back(resolveServerTimestamps(v, nowMs));
    return Value(std::move(a));
  }
  return value;
}

// One `nowMs` serves the whole batch, so all its placeholders resolve to the same time. Order and
// paths are kept.
WriteBatch resolveServerTimestamps(const WriteBatch& batch, qint64 nowMs) {
  WriteBatch out;
  out.reserve(batch.size());
  for (const auto& [p, v] : batch) out.emplace_back(p, resolveServerTimestamps(v, nowMs));
  return out;
}

}  // namespace tree

}  // namespace clouddb
