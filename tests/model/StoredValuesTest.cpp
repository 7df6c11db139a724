/*
 * Checks the readers that turn a QVariant or a double into an optional integer, real or bool. Each
 * table row holds one value with its three expected readings, and one test body runs all three
 * readers on it, so a row shows where they differ. A value that a reader cannot represent gives an
 * empty optional, not zero or a clamped number.
 */
#include "model/StoredValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using storedvalues::boolFromValue;
using storedvalues::int64FromDouble;
using storedvalues::integerFromValue;
using storedvalues::realFromValue;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(StoredValues, Int64FromDoubleTakesOnlyWhatFits) {
  EXPECT_EQ(int64FromDouble(2.9), 2);
  EXPECT_EQ(int64FromDouble(-2.9), -2);
  EXPECT_EQ(int64FromDouble(-kTwoTo63), kMin);
  // Doubles just below 2^63 are 1024 apart, so the largest one that fits is 2^63 - 1024.
  EXPECT_EQ(int64FromDouble(std::nextafter(kTwoTo63, 0.0)), int64_t{0x7FFFFFFFFFFFFC00});
  // The limits are not symmetric: -2^63 fits, while 2^63 is one past the largest int64_t.
  for (double outside : {kTwoTo63, std::nextafter(-kTwoTo63, -kInf), 1e300, kInf, -kInf, std::nan("")}) {
    EXPECT_EQ(int64FromDouble(outside), std::nullopt) << outside;
  }
}

struct ValueCase {
  const char* what;
  QVariant value;
  std::optional<qint64> integer;
  std::optional<double> real;
  std::optional<bool> flag;
};

class StoredValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(StoredValueTest, ReadsAsEachType) {
  const ValueCase& c = GetParam();
  EXPECT_EQ(integerFromValue(c.value), c.integer) << c.what;
  EXPECT_EQ(realFromValue(c.value), c.real) << c.what;
  EXPECT_EQ(boolFromValue(c.value), c.flag) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoredValueTest,
    ::testing::Values(
        ValueCase{"int", QVariant(42), 42, 42.0, true}, ValueCase{"zero", QVariant(0), 0, 0.0, false},
        ValueCase{"bool", QVariant(true), 1, 1.0, true}, ValueCase{"real", QVariant(-2.5), -2, -2.5, true},
        ValueCase{"char", QVariant::fromValue(char(7)), 7, 7.0, true},
        ValueCase{"nan", QVariant(std::nan("")), std::nullopt, std::nullopt, std::nullopt},
        ValueCase{"inf", QVariant(kInf), std::nullopt, std::nullopt, std::nullopt},
        ValueCase{"huge real", QVariant(1e30), std::nullopt, 1e30, true},
        // An unsigned number above the signed range must not wrap to a negative one.
        ValueCase{"huge unsigned", QVariant::fromValue(quint64{1} << 63), std::nullopt, kTwoTo63, true},
        ValueCase{"text", QVariant(QStringLiteral("42")), std::nullopt, std::nullopt, std::nullopt},
        ValueCase{"missing", QVariant(), std::nullopt, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<ValueCase>& info) {
      // gtest takes only letters, digits and underscores in these names, so "huge real" becomes
      // "huge_real". Each row needs its own text, since duplicate names are refused.
      std::string name = info.param.what;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

}  // namespace
