/*
 * Rebuilds a nested value from path rows by keeping a stack of unfinished objects, whose bottom
 * entry is the subtree itself. Each row closes the nodes it has left, opens those it enters and
 * puts its leaf in the top one; finish() folds up the rest. stack_ stays one entry longer than
 * openKeys_.
 */
#include "RowTree.h"

#include <cstring>

namespace clouddb {

QString RowTreeBuilder::key(const char* bytes, int size) {
  if (size > 24) return QString::fromUtf8(bytes, size);
  for (auto& [k, v] : keys_) {
    if (k.size() == size && memcmp(k.constData(), bytes, static_cast<size_t>(size)) == 0) return v;
  }
  QString v = QString::fromUtf8(bytes, size);
  // Lookup is a linear scan, so the list stops at 32 names; later ones are converted each time.
  if (keys_.size() < 32) keys_.emplace_back(QByteArray(bytes, size), v);
  return v;
}

void RowTreeBuilder::closeTop() {
  Open top = std::move(stack_.back());
  stack_.pop_back();
  openKeys_.pop_back();
  // Rows come in byte order, which is mostly key order too: the hint is usually right.
  if (!top.children.empty()) {
    auto& parent = stack_.back().children;
    parent.emplace_hint(parent.end(), std::move(top.key), Value(std::move(top.children)));
  }
}

void RowTreeBuilder::add(const char* text, int bytes, Value leaf) {
  // Reading "a/b" gives a skip of 4: the node's own row has 3 bytes and stops here, while "a/b/c"
  // leaves "c".
  if (bytes <= skip_) {
    rootLeaf_ = std::move(leaf);
    return;
  }
  segments_.clear();
  const char* p = text + skip_;
  const char* end = text + bytes;
  while (p < end) {
    const char* slash = static_cast<const char*>(memchr(p, '/', static_cast<size_t>(end - p)));
    const char* stop = slash ? slash : end;
    segments_.emplace_back(p, static_cast<int>(stop - p));
    p = slash ? slash + 1 : end;
  }
  // Keep the open nodes this row shares, close the rest, open the new ones.
  size_t common = 0;
  // The last segment names the leaf, so it is never matched. After "a/b/c", "a/d/e" keeps a,
  // closes b and opens d.
  while (common < openKeys_.size() && common + 1 < segments_.size() &&
         openKeys_[common].size() == segments_[common].second &&
         memcmp(openKeys_[common].constData(), segments_[common].first, static_cast<size_t>(segments_[common].second)) == 0) {
    ++common;
  }
  while (openKeys_.size() > common) closeTop();
  for (size_t i = common; i + 1 < segments_.size(); ++i) {
    openKeys_.emplace_back(segments_[i].first, segments_[i].second);
    stack_.push_back(Open{key(segments_[i].first, segments_[i].second), {}});
  }
  auto& siblings = stack_.back().children;
  siblings.emplace_hint(siblings.end(), key(segments_.back().first, segments_.back().second), std::move(leaf));
}

Value RowTreeBuilder::finish() {
  while (!openKeys_.empty()) closeTop();
  // Children win over a leaf stored at the node itself.
  if (stack_.front().children.empty()) return rootLeaf_;
  return Value(std::move(stack_.front().children));
}

}  // namespace clouddb
