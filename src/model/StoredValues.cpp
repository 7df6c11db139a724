/*
 * Reads stored QVariants as typed values, giving nothing where the value does not qualify. The
 * numeric readers first sort the stored type into a kind, then read it through the widest matching
 * accessor, so signed and unsigned numbers keep their sign and size. Reals become integers through
 * a single range check, which the rounding used on writing shares.
 */
#include "model/StoredValues.h"

#include <cmath>
#include <limits>

namespace storedvalues {

namespace {

// 2^63: the first real above the signed 64-bit range. Every real below it and at or above -2^63
// converts without overflow.
constexpr double kTwoTo63 = 9223372036854775808.0;

enum class NumberKind { None, Signed, Unsigned, Real };

NumberKind numberKind(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
      return NumberKind::Signed;
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      return NumberKind::Unsigned;
    case QMetaType::Float:
    case QMetaType::Double:
      return NumberKind::Real;
    default:
      // Strings land here too: "12" is not a number, although QVariant could convert it.
      return NumberKind::None;
  }
}

}  // namespace

// Casting an out-of-range double to an integer is undefined, so the range is tested first. The
// upper bound is exclusive because the largest int64_t, 2^63 - 1, has no exact double and would
// round up to 2^63.
std::optional<int64_t> int64FromDouble(double value) {
  // Written so that NaN fails the test as well.
  if (!(value >= -kTwoTo63 && value < kTwoTo63)) return std::nullopt;
  return static_cast<int64_t>(value);
}

std::optional<double> realFromValue(const QVariant& value) {
  switch (numberKind(value)) {
    case NumberKind::None:
      return std::nullopt;
    case NumberKind::Signed:
      return double(value.toLongLong());
    case NumberKind::Unsigned:
      return double(value.toULongLong());
    case NumberKind::Real: {
      const double real = value.toDouble();
      if (!std::isfinite(real)) return std::nullopt;
      return real;
    }
  }
  return std::nullopt;
}

std::optional<qint64> integerFromValue(const QVariant& value) {
  switch (numberKind(value)) {
    case NumberKind::None:
      return std::nullopt;
    case NumberKind::Signed:
      return qint64(value.toLongLong());
    case NumberKind::Unsigned: {
      const qulonglong number = value.toULongLong();
      // Compared as unsigned: converted first, a number above the limit would turn negative and
      // pass.
      if (number > qulonglong(std::numeric_limits<qint64>::max())) return std::nullopt;
      return qint64(number);
    }
    case NumberKind::Real:
      return int64FromDouble(value.toDouble());
  }
  return std::nullopt;
}

std::optional<bool> boolFromValue(const QVariant& value) {
  if (value.metaType().id() == QMetaType::Bool) return value.toBool();
  // Goes through the real rather than the integer part, so 0.4 is true instead of being cut to 0.
  const std::optional<double> real = realFromValue(value);
  if (!real) return std::nullopt;
  return *real != 0;
}

qint64 roundedInteger(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (const std::optional<int64_t> n = int64FromDouble(rounded)) return *n;
  // Reached only by values beyond the range, the infinities included; NaN has already returned, so
  // the sign alone picks the limit.
  return rounded > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

std::optional<QVariantMap> mapFromValue(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::QVariantMap:
      return value.toMap();
    case QMetaType::QVariantHash: {
      const QVariantHash hash = value.toHash();
      QVariantMap map;
      for (auto it = hash.begin(); it != hash.end(); ++it) map.insert(it.key(), it.value());
      return map;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace storedvalues
