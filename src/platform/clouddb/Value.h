#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <concepts>
#include <map>
#include <memory>
#include <new>
#include <vector>

class QCborValue;

namespace clouddb {

// The order of keys among the children of a node: keys that are canonical non-negative integers
// come first, by number; every other key follows in ordinal (code unit) order.
struct KeyLess {
  bool operator()(const QString& a, const QString& b) const;
};

// Whether `key` is a canonical non-negative integer ("0", "17"; not "007", "-1", "1e3"), and its value.
bool isArrayIndexKey(const QString& key, qint64* index = nullptr);

// A value of the JSON tree: null, a boolean, a 64-bit integer, a double, a string, an object or an
// array, or the placeholder the store replaces with its own clock when it writes the value.
//
// Values are immutable and cheap to copy: objects and arrays share their children.
class Value {
 public:
  enum class Type { Null, Bool, Int, Double, String, Object, Array, ServerTimestamp };
  using Object = std::map<QString, Value, KeyLess>;
  using Array = std::vector<Value>;

  Value() {}
  Value(std::nullptr_t) {}
  Value(bool b) : type_(Type::Bool), int_(b ? 1 : 0) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Value(T i) : type_(Type::Int), int_(static_cast<qint64>(i)) {}
  Value(double d) : type_(Type::Double), double_(d) {}
  Value(const char* s) : type_(Type::String), string_(QString::fromUtf8(s)) {}
  Value(const QString& s) : type_(Type::String), string_(s) {}
  Value(Object object);
  Value(Array array);
  Value(const Value& other) { copyFrom(other); }
  Value(Value&& other) noexcept { moveFrom(std::move(other)); }
  Value& operator=(const Value& other) {
    if (this != &other) {
      Value copy(other);  // `other` may live inside this value's own children
      reset();
      moveFrom(std::move(copy));
    }
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      Value taken(std::move(other));  // as above
      reset();
      moveFrom(std::move(taken));
    }
    return *this;
  }
  ~Value() { reset(); }

  // The server-timestamp placeholder.
  static Value serverTimestamp();

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::Null; }
  bool isBool() const { return type_ == Type::Bool; }
  bool isInt() const { return type_ == Type::Int; }
  bool isDouble() const { return type_ == Type::Double; }
  bool isNumber() const { return type_ == Type::Int || type_ == Type::Double; }
  bool isString() const { return type_ == Type::String; }
  bool isObject() const { return type_ == Type::Object; }
  bool isArray() const { return type_ == Type::Array; }
  bool isServerTimestamp() const { return type_ == Type::ServerTimestamp; }

  // Typed reads. Integers by integer value (a double is truncated toward zero, anything else is
  // `fallback`); booleans by truth value (true, or a non-zero number); strings as they are.
  qint64 toInt(qint64 fallback = 0) const;
  double toDouble(double fallback = 0) const;
  bool toBool() const;
  QString toString() const;  // empty unless a string
  const Object& toObject() const;  // empty unless an object
  const Array& toArray() const;    // empty unless an array

  // Children of an object or array, by key ("0", "1", ... for an array); null when absent.
  Value child(const QString& key) const;
  int childCount() const;

  // Plain Qt form: QVariantMap, QVariantList, qint64, double, bool, QString, or an invalid QVariant.
  QVariant toVariant() const;
  static Value fromVariant(const QVariant& v);

  QCborValue toCbor() const;
  static Value fromCbor(const QCborValue& v);

  // A short JSON-like text for logs and test messages.
  QString debugText() const;

  // Deep equality; shared children compare by identity first, so comparing a large tree with
  // an unchanged copy of itself is cheap.
  bool operator==(const Value& other) const;
  bool operator!=(const Value& other) const { return !(*this == other); }

  // Identity of the shared children (for quick change checks).
  const void* identity() const;

  // The children of this object for changing in place: its own when no other value shares them,
  // else a copy made now (a value that is not an object becomes an empty object). Every other
  // value keeps what it saw, so a tree that one owner changes costs only the shared nodes it
  // touches, while snapshots taken before stay as they were.
  Object& editObject();

 private:
  void reset() noexcept;
  void copyFrom(const Value& other);
  void moveFrom(Value&& other) noexcept;  // into a value holding nothing; `other` becomes null
  template <class V>
  void constructFrom(V&& other);

  // One member at a time, chosen by the type: a tree holds thousands of values (one per word
  // field, one per file record field), so each is as small as its largest member.
  Type type_ = Type::Null;
  union {
    qint64 int_ = 0;  // an integer, or a boolean as 0 or 1
    double double_;
    QString string_;
    std::shared_ptr<Object> object_;  // never changed once another value shares it
    std::shared_ptr<const Array> array_;
  };
};

// Copies and moves are inline: trees copy values at every step.
inline void Value::reset() noexcept {
  switch (type_) {
    case Type::String:
      string_.~QString();
      break;
    case Type::Object:
      object_.~shared_ptr();
      break;
    case Type::Array:
      array_.~shared_ptr();
      break;
    default:
      break;
  }
  type_ = Type::Null;
  int_ = 0;
}

template <class V>
inline void Value::constructFrom(V&& other) {
  // std::forward copies the member from a value that stays and moves it from one that goes.
  switch (other.type_) {
    case Type::String:
      new (&string_) QString(std::forward<V>(other).string_);
      break;
    case Type::Object:
      new (&object_) std::shared_ptr<Object>(std::forward<V>(other).object_);
      break;
    case Type::Array:
      new (&array_) std::shared_ptr<const Array>(std::forward<V>(other).array_);
      break;
    case Type::Double:
      double_ = other.double_;
      break;
    default:
      int_ = other.int_;
      break;
  }
  type_ = other.type_;
}

inline void Value::copyFrom(const Value& other) { constructFrom(other); }

inline void Value::moveFrom(Value&& other) noexcept {
  constructFrom(std::move(other));
  other.reset();
}

}  // namespace clouddb
