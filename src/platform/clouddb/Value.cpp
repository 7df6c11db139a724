/*
 * Carries out the work behind a tree value: ordering keys, typed reads, editing in place,
 * comparing, and converting to and from QVariant and CBOR. The methods choose by type_, which
 * tells which union member is alive, so the type and the member must change together. Objects and
 * arrays sit behind shared pointers, so a copied value shares its children, and editObject makes
 * sure nobody else holds them before it hands them out for changing. The conversions recurse
 * through the children, and each gives the timestamp placeholder a form that its counterpart turns
 * back into the placeholder.
 */
#include "Value.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonDocument>
#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <cmath>

namespace clouddb {

// Builds the number digit by digit and writes `*index` only on success, so a caller's variable
// keeps its old value for a text key.
bool isArrayIndexKey(const QString& key, qint64* index) {
  const int n = key.size();
  // Eighteen digits reach at most 999999999999999999, which fits a qint64, so the sum below cannot
  // overflow. A longer run of digits counts as text.
  if (n == 0 || n > 18) return false;
  const QChar* d = key.constData();
  // "0" passes but "00" and "07" do not, so each index has exactly one spelling and two different
  // keys never compare as the same number.
  if (d[0] == u'0' && n > 1) return false;
  qint64 v = 0;
  for (int i = 0; i < n; ++i) {
    const char16_t c = d[i].unicode();
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  if (index) *index = v;
  return true;
}

// Gives, for example, "2" < "10" < "-1" < "a". The map relies on this being a strict order, so a
// change here must keep every pair of keys consistent.
bool KeyLess::operator()(const QString& a, const QString& b) const {
  // A key that does not start with a digit is no index: most keys (ids, field names) compare as
  // text at once, which matters in maps of thousands of files or words.
  auto digitFirst = [](const QString& k) { return !k.isEmpty() && k.front() >= u'0' && k.front() <= u'9'; };
  if (!digitFirst(a) && !digitFirst(b)) return QStringView(a).compare(QStringView(b)) < 0;
  qint64 ia = 0;
  qint64 ib = 0;
  const bool na = isArrayIndexKey(a, &ia);
  const bool nb = isArrayIndexKey(b, &ib);
  if (na && nb) return ia < ib;
  // Just one of the two is an index, and it sorts first: "10" comes before "007", which is text.
  if (na != nb) return na;
  return QStringView(a).compare(QStringView(b)) < 0;
}

namespace {

// Lets toObject return a reference even when the value holds no object; the static lives on after
// the call.
const Value::Object& emptyObject() {
  static const Value::Object o;
  return o;
}
const Value::Array& emptyArray() {
  static const Value::Array a;
  return a;
}

}  // namespace

static_assert(sizeof(Value) <= 32, "a value is its type and its largest member");

Value::Value(Object object) : type_(Type::Object), object_(std::make_shared<Object>(std::move(object))) {}

// The reference is meant for use before this value is copied again: a copy made in between would
// share the object and see the edits.
Value::Object& Value::editObject() {
  if (type_ == Type::Object && object_.use_count() == 1) {
    // Whoever shared it last has let go: what they did with it comes before this change.
    std::atomic_thread_fence(std::memory_order_acquire);
    return *object_;
  }
  // The copy is made before reset() drops the old children. It goes one level deep: the child
  // values are copied, but their own objects and arrays stay shared.
  auto copy = type_ == Type::Object ? std::make_shared<Object>(*object_) : std::make_shared<Object>();
  reset();
  // After reset() no shared_ptr lives in the union, so one is constructed in place; assigning to
  // object_ would treat leftover bytes as a pointer.
  new (&object_) std::shared_ptr<Object>(std::move(copy));
  type_ = Type::Object;
  return *object_;
}

Value::Value(Array array) : type_(Type::Array), array_(std::make_shared<const Array>(std::move(array))) {}

Value Value::serverTimestamp() {
  Value v;
  v.type_ = Type::ServerTimestamp;
  return v;
}

// A boolean gives the fallback, although toBool accepts an integer.
qint64 Value::toInt(qint64 fallback) const {
  switch (type_) {
    case Type::Int:
    case Type::Bool:
      return type_ == Type::Int ? int_ : fallback;
    case Type::Double:
      if (!std::isfinite(double_)) return fallback;
      // The bounds lie just inside the qint64 range (about 9.22e18), since casting a double beyond
      // it is undefined. Within them -2.7 gives -2.
      if (double_ >= 9.2e18 || double_ <= -9.2e18) return fallback;
      return static_cast<qint64>(std::trunc(double_));
    default:
      return fallback;
  }
}

double Value::toDouble(double fallback) const {
  if (type_ == Type::Int) return static_cast<double>(int_);
  if (type_ == Type::Double) return double_;
  return fallback;
}

bool Value::toBool() const {
  switch (type_) {
    case Type::Bool:
    case Type::Int:
      return int_ != 0;
    case Type::Double:
      // NaN differs from 0.0, so it needs its own test to read as false.
      return double_ != 0.0 && !std::isnan(double_);
    default:
      return false;
  }
}

QString Value::toString() const { return type_ == Type::String ? string_ : QString(); }

const Value::Object& Value::toObject() const { return type_ == Type::Object ? *object_ : emptyObject(); }

const Value::Array& Value::toArray() const { return type_ == Type::Array ? *array_ : emptyArray(); }

// The result is a copy that shares its children with this value. An absent key and a stored null
// look the same to the caller.
Value Value::child(const QString& key) const {
  if (type_ == Type::Object) {
    auto it = object_->find(key);
    return it == object_->end() ? Value() : it->second;
  }
  if (type_ == Type::Array) {
    qint64 i = 0;
    // Only canonical indexes reach an element: "1" finds the second one, "01" finds nothing.
    if (isArrayIndexKey(key, &i) && i < static_cast<qint64>(array_->size())) return (*array_)[static_cast<size_t>(i)];
  }
  return Value();
}

int Value::childCount() const {
  if (type_ == Type::Object) return static_cast<int>(object_->size());
  if (type_ == Type::Array) return static_cast<int>(array_->size());
  return 0;
}

QVariant Value::toVariant() const {
  switch (type_) {
    case Type::Null:
      return QVariant();
    case Type::Bool:
      return QVariant(int_ != 0);
    case Type::Int:
      return QVariant(int_);
    case Type::Double:
      return QVariant(double_);
    case Type::String:
      return QVariant(string_);
    case Type::ServerTimestamp:
      return QVariantMap{{QStringLiteral(".sv"), QStringLiteral("timestamp")}};
    case Type::Object: {
      QVariantMap m;
      // QVariantMap sorts by plain text, so "10" comes before "2" there, unlike in Object.
      for (const auto& [k, v] : *object_) m.insert(k, v.toVariant());
      return m;
    }
    case Type::Array: {
      QVariantList l;
      l.reserve(static_cast<qsizetype>(array_->size()));
      for (const auto& v : *array_) l.append(v.toVariant());
      return l;
    }
  }
  return QVariant();
}

Value Value::fromVariant(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return Value();
  switch (v.metaType().id()) {
    case QMetaType::Bool:
      return Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return Value(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      return Value(v.toDouble());
    case QMetaType::QString:
      return Value(v.toString());
    case QMetaType::QVariantMap: {
      const QVariantMap m = v.toMap();
      // Only a map with this single entry is the placeholder; with a second key beside ".sv" it
      // stays an ordinary object.
      if (m.size() == 1 && m.value(QStringLiteral(".sv")).toString() == QLatin1String("timestamp")) {
        return serverTimestamp();
      }
      Object o;
      for (auto it = m.begin(); it != m.end(); ++it) o.emplace(it.key(), fromVariant(it.value()));
      return Value(std::move(o));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
      Array a;
      for (const QVariant& e : v.toList()) a.push_back(fromVariant(e));
      return Value(std::move(a));
    }
    default:
      // A type without a case above, such as a date, is kept as its text if Qt can convert it,
      // else it becomes null.
      if (v.canConvert<QString>()) return Value(v.toString());
      return Value();
  }
}

QCborValue Value::toCbor() const {
  switch (type_) {
    case Type::Null:
      return QCborValue(nullptr);
    case Type::Bool:
      return QCborValue(int_ != 0);
    case Type::Int:
      return QCborValue(int_);
    case Type::Double:
      return QCborValue(double_);
    case Type::String:
      return QCborValue(string_);
    case Type::ServerTimestamp:
      // The tag keeps the placeholder apart from an ordinary string "timestamp"; fromCbor looks
      // for the same number.
      return QCborValue(QCborTag(40001), QCborValue(QStringLiteral("timestamp")));
    case Type::Object: {
      QCborMap m;
      for (const auto& [k, v] : *object_) m.insert(k, v.toCbor());
      return m;
    }
    case Type::Array: {
      QCborArray a;
      for (const auto& v : *array_) a.append(v.toCbor());
      return a;
    }
  }
  return QCborValue(nullptr);
}

Value Value::fromCbor(const QCborValue& v) {
  switch (v.type()) {
    case QCborValue::False:
      return Value(false);
    case QCborValue::True:
      return Value(true);
    case QCborValue::Integer:
      return Value(v.toInteger());
    case QCborValue::Double:
      return Value(v.toDouble());
    case QCborValue::String:
      return Value(v.toString());
    case QCborValue::Tag:
      // The tag number alone decides; the tagged content is not looked at. Any other tag reads as
      // null.
      if (v.tag() == QCborTag(40001)) return serverTimestamp();
      return Value();
    case QCborValue::Map: {
      Object o;
      const QCborMap m = v.toMap();
      for (auto it = m.begin(); it != m.end(); ++it) {
        // Object keys are text, so entries with other kinds of keys are dropped.
        if (!it.key().isString()) continue;
        o.emplace(it.key().toString(), fromCbor(it.value()));
      }
      return Value(std::move(o));
    }
    case QCborValue::Array: {
      Array a;
      const QCborArray arr = v.toArray();
      for (const auto& e : arr) a.push_back(fromCbor(e));
      return Value(std::move(a));
    }
    default:
      return Value();
  }
}

QString Value::debugText() const {
  if (type_ == Type::ServerTimestamp) return QStringLiteral("{\".sv\":\"timestamp\"}");
  if (type_ == Type::Null) return QStringLiteral("null");
  const QVariant var = toVariant();
  if (type_ == Type::Object) return QString::fromUtf8(QJsonDocument::fromVariant(var).toJson(QJsonDocument::Compact));
  if (type_ == Type::Array) return QString::fromUtf8(QJsonDocument::fromVariant(var).toJson(QJsonDocument::Compact));
  if (type_ == Type::String) return QLatin1Char('"') + string_ + QLatin1Char('"');
  if (type_ == Type::Bool) return int_ ? QStringLiteral("true") : QStringLiteral("false");
  if (type_ == Type::Int) return QString::number(int_);
  // Seventeen significant digits are enough to tell any two doubles apart.
  return QString::number(double_, 'g', 17);
}

// Equal non-null pointers mean the same children. Scalars all give nullptr, so for them a match
// says nothing.
const void* Value::identity() const {
  if (type_ == Type::Object) return object_.get();
  if (type_ == Type::Array) return array_.get();
  return nullptr;
}

// The types must match first, so integer 1 and double 1.0 are unequal.
bool Value::operator==(const Value& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case Type::Null:
    case Type::ServerTimestamp:
      return true;
    case Type::Bool:
    case Type::Int:
      return int_ == other.int_;
    case Type::Double:
      return double_ == other.double_;
    case Type::String:
      return string_ == other.string_;
    case Type::Object:
      // The pointer test spares the walk through shared children. It also makes a shared object
      // equal to itself when it holds a NaN, which a member-by-member comparison would not.
      return object_ == other.object_ || *object_ == *other.object_;
    case Type::Array:
      return array_ == other.array_ || *array_ == *other.array_;
  }
  return false;
}

}  // namespace clouddb
