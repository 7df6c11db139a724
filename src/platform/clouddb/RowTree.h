#pragma once

#include "Value.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace clouddb {

// Stores that keep one row per leaf, keyed by its full path, read a subtree as the rows of one key
// range in byte order; this turns those rows back into the node's value.
class RowTreeBuilder {
 public:
  // `skip`: the bytes of the subtree's own path and its slash (0 for the root).
  explicit RowTreeBuilder(int skip) : skip_(skip), stack_(1) {}

  // Adds the leaf at UTF-8 `path` (`bytes` long). Rows come in key order, so each node's rows are
  // contiguous: the open nodes along the current row's path are kept on a stack, and a node is
  // closed when the rows leave it.
  void add(const char* path, int bytes, Value leaf);
  Value finish();

 private:
  // Field names repeat in every record: share one string per name instead of making it again.
  QString key(const char* bytes, int size);
  void closeTop();

  struct Open {
    QString key;
    Value::Object children;
  };
  int skip_;
  std::vector<Open> stack_;
  std::vector<QByteArray> openKeys_;  // UTF-8 keys of stack_[1..]
  Value rootLeaf_;
  std::vector<std::pair<const char*, int>> segments_;
  std::vector<std::pair<QByteArray, QString>> keys_;
};

}  // namespace clouddb
