/*
 * Checks how keys are ordered and validated, how values change between stored and read form, how
 * batches of writes apply, and how values copy, move and convert. Everything runs directly on
 * values in memory, with no store, client or event loop. Normalizing gives the stored form, where
 * arrays are objects keyed by index and empties are gone; the read form turns index keys back into
 * arrays where they are dense enough. The tests share the obj helper but no variables, so their
 * order doesn't matter.
 */
#include "platform/clouddb/Database.h"
#include "platform/clouddb/Tree.h"
#include "platform/clouddb/Value.h"

#include <gtest/gtest.h>

#include <QCborValue>
#include <algorithm>

using namespace clouddb;

namespace {

Value obj(std::initializer_list<std::pair<const QString, Value>> items) { return Value(Value::Object(items)); }

TEST(ClouddbKeys, IntegerKeysSortFirstByNumberThenOrdinal) {
  // Only "0", "2" and "10" count as integers here. "-1" and "007" are compared as text with the
  // rest, by character code: '-' comes before '0', then 'A', '_' and 'a'.
  std::vector<QString> keys{"b", "10", "-1", "A", "2", "007", "a", "0", "_"};
  std::sort(keys.begin(), keys.end(), KeyLess());
  EXPECT_EQ(keys, (std::vector<QString>{"0", "2", "10", "-1", "007", "A", "_", "a", "b"}));
}

// The length limit counts UTF-8 bytes, not characters: 0xe9 takes two bytes, so 384 of them make
// exactly 768 and pass, while 385 make 770 and fail.
TEST(ClouddbKeys, ValidationTable) {
  struct Case {
    QString key;
    bool ok;
  } cases[] = {{"word", true},          {"snake_case-1", true},   {QString(768, 'x'), true},
               {QString(769, 'x'), false}, {QString(384, QChar(0xe9)), true}, {QString(385, QChar(0xe9)), false},
               {"", false},              {"a/b", false},          {"a.b", false},
               {"#", false},             {"$", false},            {"[", false},
               {"]", false},             {QString(QChar(0x7f)), false}, {QString("new\nline"), false}};
  for (const auto& c : cases) EXPECT_EQ(keyError(c.key).isEmpty(), c.ok) << c.key.left(30).toStdString();
  QString error;
  EXPECT_EQ(parseRelativePath("media_files/file_00/show_video", &error).size(), 3);
  EXPECT_TRUE(error.isEmpty());
  // A doubled slash leaves an empty segment, which is refused just as the empty key is.
  parseRelativePath("a//b", &error);
  EXPECT_FALSE(error.isEmpty());
}

// An object becomes an array when more than half of the positions from 0 to its highest index are
// filled. Keys 0 and 2 fill two of three, so the gap reads as null; keys 0 and 3 fill two of four
// and stay a map. One key that isn't a plain index, such as "01", keeps the whole object a map.
TEST(ClouddbValues, ReadFormTurnsMostlyDenseIndexesIntoArrays) {
  struct Case {
    const char* name;
    Value stored;
    Value read;
  } cases[] = {
      {"dense", obj({{"0", "a"}, {"1", "b"}}), Value(Value::Array{"a", "b"})},
      {"gap as null", obj({{"0", 1}, {"2", 3}}), Value(Value::Array{1, Value(), 3})},
      {"exactly half stays a map", obj({{"0", 1}, {"3", 4}}), obj({{"0", 1}, {"3", 4}})},
      {"sparse frames stay a map", obj({{"12", true}, {"480", true}}), obj({{"12", true}, {"480", true}})},
      {"marker -1 stays a map", obj({{"-1", true}}), obj({{"-1", true}})},
      {"leading zero is a string key", obj({{"0", 1}, {"01", 2}}), obj({{"0", 1}, {"01", 2}})},
      {"nested", obj({{"runs", obj({{"0", obj({{"text", "x"}})}})}}), obj({{"runs", Value(Value::Array{obj({{"text", "x"}})})}})},
  };
  for (const auto& c : cases) EXPECT_EQ(tree::readForm(c.stored), c.read) << c.name;
}

TEST(ClouddbValues, NormalizeDropsEmptiesAndStoresArraysByIndex) {
  QString error;
  // "c" keeps index 2 although the null before it is dropped, so positions survive storage.
  // "inner" goes too, because removing its empty array leaves it with nothing.
  const Value v = tree::normalize(
      obj({{"list", Value(Value::Array{"a", Value(), "c"})}, {"empty", obj({})}, {"none", Value()}, {"inner", obj({{"e", Value(Value::Array{})}})}}),
      &error);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(v, obj({{"list", obj({{"0", "a"}, {"2", "c"}})}}));
  tree::normalize(obj({{"ok", obj({{"bad.key", 1}})}}), &error);
  EXPECT_FALSE(error.isEmpty());
  // Nesting is bounded, in values and in paths.
  Value deep = 1;
  for (int i = 0; i < 32; ++i) deep = obj({{"n", deep}});  // 32 levels of objects
  // The failure above left its text in the string, so it is emptied to make the next check speak
  // for this call alone.
  error.clear();
  tree::normalize(deep, &error);
  EXPECT_TRUE(error.isEmpty());
  // One more object around the 32 makes 33 levels, the first depth refused.
  tree::normalize(obj({{"n", deep}}), &error);
  EXPECT_FALSE(error.isEmpty());
  error.clear();
  parseRelativePath(QStringList(32, "k").join('/'), &error);
  EXPECT_TRUE(error.isEmpty());
  parseRelativePath(QStringList(33, "k").join('/'), &error);
  EXPECT_FALSE(error.isEmpty());
}

TEST(ClouddbValues, ApplyingABatchEqualsSettingItsEntriesInOrder) {
  const Value start = obj({{"a", obj({{"b", 1}, {"c", obj({{"d", 2}})}})}, {"x", "leaf"}, {"10", 3}, {"9", 4}});
  // Splitting an empty string would give one empty segment, so the root needs its own empty path.
  auto p = [](const char* text) { return QString(text).isEmpty() ? Path() : QString(text).split('/'); };
  struct Case {
    const char* name;
    WriteBatch batch;
  } cases[] = {
      {"empty", {}},
      {"siblings", {{p("a/b"), 5}, {p("a/e"), 6}, {p("10"), Value()}}},
      {"deeper after its ancestor", {{p("a"), obj({{"z", 1}})}, {p("a/c/d"), 7}}},
      {"ancestor after a deeper one", {{p("a/c/d"), 7}, {p("a"), obj({{"z", 1}})}}},
      {"emptied then filled again", {{p("a/b"), Value()}, {p("a/c"), Value()}, {p("a/f"), 8}}},
      {"emptied ancestors vanish", {{p("a/b"), Value()}, {p("a/c/d"), Value()}}},
      {"below a leaf", {{p("x/y"), 1}, {p("9/k"), Value()}}},
      {"same node twice", {{p("a/b"), 5}, {p("a/b"), 6}, {p("x"), Value()}, {p("x"), "again"}}},
      {"the root", {{p("a/b"), 5}, {p(""), obj({{"r", 1}})}, {p("s"), 2}}},
  };
  for (const auto& c : cases) {
    Value stepwise = start;
    // Setting one entry at a time defines the right answer, so order matters: a/c/d = 7 followed
    // by a = {z: 1} leaves only z under a, while the reverse order keeps both.
    for (const auto& [path, value] : c.batch) stepwise = tree::set(stepwise, path, value);
    EXPECT_EQ(tree::apply(start, c.batch), stepwise) << c.name;
  }
}

TEST(ClouddbValues, TypedReads) {
  EXPECT_EQ(Value(2.9).toInt(), 2);
  EXPECT_EQ(Value(-2.9).toInt(), -2);
  // Text is not parsed as a number, so the given default comes back.
  EXPECT_EQ(Value("5").toInt(7), 7);
  EXPECT_EQ(Value(qint64(1) << 40).toInt(), qint64(1) << 40);
  EXPECT_TRUE(Value(1).toBool());
  // Any nonzero number is true; cutting 0.5 down to an integer first would wrongly give false.
  EXPECT_TRUE(Value(0.5).toBool());
  EXPECT_FALSE(Value(0).toBool());
  EXPECT_FALSE(Value("true").toBool());
  EXPECT_NE(Value(1), Value(1.0));
  const Value v = Value::fromVariant(QVariantMap{{"a", QVariantList{1, "x"}}, {"b", QVariant()}});
  EXPECT_EQ(v.child("a"), Value(Value::Array{1, "x"}));
  EXPECT_EQ(Value::fromCbor(v.toCbor()), v);
}

// Values of every kind copied, moved and assigned over one another, in every pairing: each keeps
// what it was given, sources that are copied stay as they were, and shared children stay shared.
TEST(ClouddbValues, CopiesMovesAndAssignmentsBetweenKinds) {
  const std::vector<Value> kinds{Value(),
                                 Value(true),
                                 Value(-7),
                                 Value(2.5),
                                 Value(QStringLiteral("word")),
                                 obj({{"a", Value(1)}, {"b", Value("x")}}),
                                 Value(Value::Array{1, "y"}),
                                 Value::serverTimestamp()};
  for (size_t i = 0; i < kinds.size(); ++i) {
    for (size_t j = 0; j < kinds.size(); ++j) {
      const Value expected = kinds[j];
      Value copied = kinds[i];
      copied = kinds[j];
      EXPECT_EQ(copied, expected) << i << " := " << j;
      // Equal identity shows that a copy shares the node instead of duplicating its contents.
      EXPECT_EQ(copied.identity(), kinds[j].identity()) << i << " := " << j;
      Value moved = kinds[i];
      // The move takes from a local copy, so the table entry stays intact for later pairings.
      Value source = kinds[j];
      moved = std::move(source);
      EXPECT_EQ(moved, expected) << i << " := move " << j;
      Value constructed(std::move(moved));
      EXPECT_EQ(constructed, expected) << "moved into a new value: " << j;
    }
    EXPECT_EQ(kinds[i].type(), Value(kinds[i]).type()) << i;
  }
  // A value given its own child (the only owner of the node that holds it) or itself.
  Value nested = obj({{"a", obj({{"b", Value("x")}})}});
  // The source lives inside the node being replaced, so the assignment must secure the child
  // before it lets go of the old node.
  nested = nested.toObject().at("a");
  EXPECT_EQ(nested, obj({{"b", Value("x")}}));
  Value inner = nested;
  nested = std::move(nested.editObject().at("b"));
  EXPECT_EQ(nested, Value("x"));
  EXPECT_EQ(inner, obj({{"b", Value("x")}}));  // the shared node was copied before the change
  Value self = Value("s");
  self = static_cast<const Value&>(self);
  EXPECT_EQ(self, Value("s"));
}

TEST(ClouddbAutoIds, TwentyCharactersInCreationOrder) {
  std::vector<QString> ids;
  // A tight loop puts many ids in the same millisecond, where the time alone can't order them. The
  // strict comparison below also rules out duplicates.
  for (int i = 0; i < 5000; ++i) ids.push_back(makeAutoId());
  for (size_t i = 1; i < ids.size(); ++i) {
    ASSERT_LT(ids[i - 1], ids[i]) << i;  // ordinal order, also within one millisecond
  }
  for (const QString& id : ids) {
    ASSERT_EQ(id.size(), 20);
    ASSERT_TRUE(keyError(id).isEmpty());
  }
}

}  // namespace
