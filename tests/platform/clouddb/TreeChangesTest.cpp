// Random sequences of sets, updates and removes, made to the tree that changes its own nodes in
// place and to a plain reference tree that copies everything on every change: every version and
// every event must agree.
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QVariantMap>
#include <random>

using namespace clouddb;
using testsupport::waitUntil;

namespace {

// ---- the reference: a QVariant tree (maps, integers, strings; invalid for nothing) ----

QVariant copyAll(const QVariant& node) {
  if (node.metaType().id() != QMetaType::QVariantMap) return node;
  QVariantMap out;
  const QVariantMap m = node.toMap();
  for (auto it = m.begin(); it != m.end(); ++it) out.insert(QString(it.key().constData(), it.key().size()), copyAll(it.value()));
  return out;
}

bool isMap(const QVariant& v) { return v.metaType().id() == QMetaType::QVariantMap; }

// The node at `path` set to `value` (nothing removes it); a map left empty vanishes, a plain value
// on the way gives way. Every map on the way is rebuilt.
QVariant referenceSet(const QVariant& node, const Path& path, int from, const QVariant& value) {
  if (from == path.size()) return copyAll(value);
  if (!isMap(node) && !value.isValid()) return QVariant();
  QVariantMap m = isMap(node) ? copyAll(node).toMap() : QVariantMap();
  const QVariant child = referenceSet(m.value(path[from]), path, from + 1, value);
  if (child.isValid()) {
    m.insert(path[from], child);
  } else {
    m.remove(path[from]);
  }
  return m.isEmpty() ? QVariant() : QVariant(m);
}

QVariant referenceGet(const QVariant& node, const Path& path) {
  QVariant at = node;
  for (const QString& key : path) {
    if (!isMap(at)) return QVariant();
    at = at.toMap().value(key);
  }
  return at;
}

Value asValue(const QVariant& v) { return Value::fromVariant(v); }

// ---- random changes ----

struct Random {
  std::mt19937 rng;
  explicit Random(unsigned seed) : rng(seed) {}
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  QString key() { return QStringList{"a", "b", "c", "d"}[below(4)]; }
  // Now and then one of the numbered keys a large update writes ("a0", "c3"), so that other
  // changes land on and below what it wrote.
  Path path(int minDepth, int maxDepth) {
    Path p;
    const int depth = minDepth + below(maxDepth - minDepth + 1);
    for (int i = 0; i < depth; ++i) p << (below(4) == 0 ? key() + QString::number(below(6)) : key());
    return p;
  }
  // Nothing (a removal), a number, a text or a small object, all in stored form.
  QVariant value(int depth = 0) {
    const int kind = below(depth == 0 ? 7 : 5);
    if (kind < 2 && depth == 0) return QVariant();
    if (kind < 3) return QVariant(qint64(below(4)));
    if (kind == 3) return QVariant(QStringLiteral("t%1").arg(below(3)));
    QVariantMap m;
    const int n = 1 + below(3);
    for (int i = 0; i < n; ++i) m.insert(key(), depth < 2 ? value(depth + 1) : QVariant(qint64(below(4))));
    return m;
  }
};

using Entries = std::vector<std::pair<Path, QVariant>>;

WriteBatch batchOf(const Entries& entries) {
  WriteBatch batch;
  for (const auto& [p, v] : entries) batch.emplace_back(p, asValue(v));
  return batch;
}

// One change: a single set or remove, a run of entries under one parent (one node's update), or
// entries anywhere (overlapping ones included), sometimes more than make a large batch.
Entries randomChange(Random& r) {
  Entries entries;
  switch (r.below(3)) {
    case 0:
      entries.emplace_back(r.path(0, 4), r.value());
      break;
    case 1: {
      const Path parent = r.path(0, 3);
      const int n = 1 + r.below(r.below(4) == 0 ? 40 : 6);
      for (int i = 0; i < n; ++i) entries.emplace_back(parent + Path{r.key()}, r.value());
      break;
    }
    default: {
      const int n = 1 + r.below(r.below(4) == 0 ? 40 : 6);
      for (int i = 0; i < n; ++i) entries.emplace_back(r.path(1, 4), r.value());
      break;
    }
  }
  return entries;
}

TEST(ClouddbTreeChanges, ChangesInPlaceMatchACopyEverythingTreeAndLeaveEarlierVersionsAlone) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    Random r(seed);
    Value tree;
    QVariant reference;
    std::vector<std::pair<Value, QVariant>> versions;
    for (int step = 0; step < 300; ++step) {
      const Entries change = randomChange(r);
      if (change.size() == 1 && r.below(2) == 0) {
        tree::assign(tree, change.front().first, asValue(change.front().second));
      } else {
        tree::applyInPlace(tree, batchOf(change));
      }
      for (const auto& [p, v] : change) reference = referenceSet(reference, p, 0, v);
      ASSERT_EQ(tree, asValue(reference)) << "step " << step << ": " << tree.debugText().toStdString() << " vs "
                                          << asValue(reference).debugText().toStdString();
      versions.emplace_back(tree, reference);  // shares the tree's nodes: the next change must not touch them
      // The functional forms give the same tree and leave theirs alone.
      const Value before = tree;
      const Value functional = tree::apply(tree, batchOf(change));
      EXPECT_EQ(before, tree);
      EXPECT_EQ(functional, tree::apply(asValue(reference), batchOf(change)));
    }
    for (size_t i = 0; i < versions.size(); ++i) ASSERT_EQ(versions[i].first, asValue(versions[i].second)) << "version " << i;
  }
}

// ---- the client against the reference ----

struct Seen {
  QString key;
  Value value;
  bool operator==(const Seen& o) const { return key == o.key && value == o.value; }
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << s.key.toStdString() << "=" << s.value.debugText().toStdString();
}

struct Watch {
  Path path;
  EventType type;
  std::vector<Seen> events;
  std::vector<Seen> expected;
};

QString keyOf(const Path& path) { return path.isEmpty() ? QString() : path.last(); }

// The events a client owes an observer when its location goes from `before` to `after`.
void expectEvents(Watch& w, const QVariant& before, const QVariant& after, bool first) {
  const QVariantMap oldChildren = isMap(before) ? before.toMap() : QVariantMap();
  const QVariantMap newChildren = isMap(after) ? after.toMap() : QVariantMap();
  if (w.type == EventType::Value) {
    if (first || before != after) w.expected.push_back({keyOf(w.path), asValue(after)});
    return;
  }
  for (auto it = (w.type == EventType::ChildRemoved ? oldChildren : newChildren).begin();
       it != (w.type == EventType::ChildRemoved ? oldChildren : newChildren).end(); ++it) {
    const bool inOld = oldChildren.contains(it.key());
    const bool inNew = newChildren.contains(it.key());
    const bool owed = w.type == EventType::ChildAdded ? (first || !inOld)
                      : w.type == EventType::ChildRemoved ? (!first && !inNew)
                                                          : (!first && inOld && oldChildren.value(it.key()) != it.value());
    if (owed) w.expected.push_back({it.key(), asValue(it.value())});
  }
}

// Lets every queued delivery run: the store's answers, the client's events and what they cause,
// with the client's work on its background thread (a large update being prepared, a large
// acknowledgement being merged) applied after each round.
void settle(Database& db) {
  for (int round = 0; round < 4; ++round) {
    db.pendingWriteCount();
    bool done = false;
    MainQueue::post([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
}

TEST(ClouddbTreeChanges, ClientEventsMatchACopyEverythingReference) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    Random r(seed);
    auto store = std::make_shared<MemoryStore>();
    QVariant server;
    for (int i = 0; i < 8; ++i) {
      const Path p = r.path(1, 3);
      const QVariant v = r.value(1);
      server = referenceSet(server, p, 0, v);
      store->setValueAt(p, asValue(v));
    }
    std::vector<Entries> pending;  // the client's writes the store holds, in order
    auto view = [&] {
      QVariant v = server;
      for (const Entries& e : pending) {
        for (const auto& [p, x] : e) v = referenceSet(v, p, 0, x);
      }
      return v;
    };

    Database db(store, QStringLiteral("random%1").arg(seed));
    db.setPrincipal(Principal::service());
    db.rootReference();
    ASSERT_TRUE(waitUntil([&] { return db.isConnected(); }));
    std::vector<Watch> watches;
    watches.push_back({Path(), EventType::Value, {}, {}});  // the whole snapshot, every step
    const EventType types[] = {EventType::Value, EventType::ChildAdded, EventType::ChildRemoved, EventType::ChildChanged};
    for (int i = 0; i < 12; ++i) watches.push_back({r.path(0, 2), types[r.below(4)], {}, {}});
    for (Watch& w : watches) {
      expectEvents(w, QVariant(), referenceGet(view(), w.path), true);
      Reference ref = w.path.isEmpty() ? db.rootReference() : db.reference(pathText(w.path));
      ref.observeEvent(w.type, [&w](const Snapshot& s) { w.events.push_back({s.key(), s.value()}); });
    }
    settle(db);

    bool holding = false;
    for (int step = 0; step < 150; ++step) {
      const QVariant before = view();
      const int kind = r.below(10);
      if (kind < 6) {
        // The client writes: a set or remove, or an update of one node's children.
        Entries change;
        if (r.below(2) == 0) {
          const Path p = r.path(1, 3);
          const QVariant v = r.value();
          change.emplace_back(p, v);
          if (v.isValid()) {
            db.reference(pathText(p)).setValue(asValue(v));
          } else {
            db.reference(pathText(p)).removeValue();
          }
        } else {
          const Path parent = r.path(0, 2);
          std::map<QString, Value> values;
          // Now and then more entries than a large batch (counted as one change at their parent).
          const int n = r.below(4) == 0 ? 33 + r.below(12) : 1 + r.below(4);
          for (int i = 0; i < n; ++i) {
            const QString key = r.key() + (n > 4 ? QString::number(i) : QString());
            const QVariant v = r.value();
            values[key] = asValue(v);
          }
          for (const auto& [k, v] : values) change.emplace_back(parent + Path{k}, v.toVariant());
          Reference at = parent.isEmpty() ? db.rootReference() : db.reference(pathText(parent));
          at.updateChildValues(values);
        }
        pending.push_back(change);
      } else if (kind < 8) {
        // Another writer changes the store, under the client's held writes or not. The client's
        // own writes reach the store first (a large one may still be prepared until asked for).
        db.pendingWriteCount();
        const Path p = r.path(1, 3);
        const QVariant v = r.value();
        server = referenceSet(server, p, 0, v);
        store->setValueAt(p, asValue(v));
      } else {
        holding = !holding;
        store->holdWrites(holding);
      }
      if (!holding) {
        for (const Entries& e : pending) {
          for (const auto& [p, x] : e) server = referenceSet(server, p, 0, x);
        }
        pending.clear();
      }
      const QVariant after = view();
      for (Watch& w : watches) expectEvents(w, referenceGet(before, w.path), referenceGet(after, w.path), false);
      settle(db);
      for (size_t i = 0; i < watches.size(); ++i) {
        const Watch& w = watches[i];
        size_t same = 0;
        while (same < w.events.size() && same < w.expected.size() && w.events[same] == w.expected[same]) ++same;
        ASSERT_TRUE(same == w.events.size() && same == w.expected.size())
            << "step " << step << " (kind " << kind << "), observer " << i << " at /" << pathText(w.path).toStdString() << " of type "
            << static_cast<int>(w.type) << ": " << w.events.size() << " events, " << w.expected.size() << " expected; first difference "
            << same << ": " << (same < w.events.size() ? w.events[same] : Seen{"-", Value("none")}) << " vs "
            << (same < w.expected.size() ? w.expected[same] : Seen{"-", Value("none")});
      }
    }
    store->holdWrites(false);
    for (const Entries& e : pending) {
      for (const auto& [p, x] : e) server = referenceSet(server, p, 0, x);
    }
    settle(db);
    EXPECT_EQ(db.pendingWriteCount(), 0);
    EXPECT_EQ(store->valueAt(Path()), asValue(server));
  }
}

}  // namespace
