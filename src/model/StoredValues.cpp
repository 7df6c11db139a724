#include "OpenCaptionValues.h"

#include <cmath>
#include <limits>

namespace opencaptions {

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
      return NumberKind::None;
  }
}

}  // namespace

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
      if (number > qulonglong(std::numeric_limits<qint64>::max())) return std::nullopt;
      return qint64(number);
    }
    case NumberKind::Real: {
      const double real = value.toDouble();
      if (!std::isfinite(real)) return std::nullopt;
      const double whole = std::trunc(real);
      if (whole < -kTwoTo63 || whole >= kTwoTo63) return std::nullopt;
      return qint64(whole);
    }
  }
  return std::nullopt;
}

qint64 roundedInteger(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= kTwoTo63) return std::numeric_limits<qint64>::max();
  if (rounded < -kTwoTo63) return std::numeric_limits<qint64>::min();
  return qint64(rounded);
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

}  // namespace opencaptions
