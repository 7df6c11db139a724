#pragma once

#include <QVariant>
#include <QVariantMap>
#include <QtGlobal>

#include <cstdint>
#include <optional>

// Values of stored records. Records come from the database, from files the user imports and from
// other computers, so a value is used only when it is a number (a boolean counts), finite, and
// representable in the type it is converted to; anything else is ignored.
namespace storedvalues {

// `value` cut toward zero, when it is a number whose integer part fits a signed 64-bit integer
// (-2^63 <= value < 2^63); no value for NaN, the infinities and anything outside that range.
std::optional<int64_t> int64FromDouble(double value);

// The value as a real, when it is a finite number.
std::optional<double> realFromValue(const QVariant& value);

// The value's integer part (a real is cut toward zero), when it is a number that fits a signed
// 64-bit integer.
std::optional<qint64> integerFromValue(const QVariant& value);

// The value as a flag: a boolean as itself, another number true when it is not zero; no value for
// anything that is not a finite number.
std::optional<bool> boolFromValue(const QVariant& value);

// `value` rounded half away from zero to an integer, limited to the signed 64-bit range; a value
// that is not a number gives 0. Used on writing, so the stored form only ever holds integers.
qint64 roundedInteger(double value);

// The value as a map, when it is one (a QVariantMap or a QVariantHash).
std::optional<QVariantMap> mapFromValue(const QVariant& value);

}  // namespace storedvalues
