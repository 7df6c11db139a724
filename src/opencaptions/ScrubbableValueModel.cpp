/*
 * Keeps a double within its limits and derives the whole number shown from it on demand. Drags and
 * typed text go through setDisplayValue and a reset through setValue, so one clamp covers them
 * all. A drag needs press, then drag, then release: press fixes an anchor, and the moves are
 * counted from there. The helpers at the end convert between milliseconds and frames and answer 0
 * when no conversion exists.
 */
#include "ScrubbableValueModel.h"

#include <algorithm>
#include <cmath>
#include <QRegularExpression>

namespace {
// Nearest whole number, halves away from zero, kept within the 64-bit range.
qint64 roundedToInteger(double value) {
  // NaN differs from itself and has no integer form, so it becomes 0; the limit below lies just
  // under 2^63, from where on the cast would overflow.
  if (value != value) return 0;
  constexpr double kLimit = 9.2e18;
  return static_cast<qint64>(std::round(std::clamp(value, -kLimit, kLimit)));
}
}  // namespace

ScrubbableValueModel::ScrubbableValueModel(double minimum, double maximum, double step, QString unit, double resetValue)
    : min_(minimum), max_(maximum), step_(step), unit_(std::move(unit)), reset_(resetValue), value_(minimum) {}

void ScrubbableValueModel::setValue(double value) { value_ = value != value ? min_ : std::clamp(value, min_, max_); }

qint64 ScrubbableValueModel::displayValue() const {
  if (displayValueForValue) return displayValueForValue(value_);
  return roundedToInteger(value_ / step_);
}

void ScrubbableValueModel::setDisplayValue(qint64 displayValue) {
  setValue(valueForDisplayValue ? valueForDisplayValue(displayValue) : static_cast<double>(displayValue) * step_);
}

QString ScrubbableValueModel::displayText() const {
  const qint64 shown = displayValue();
  // The sign follows the rounded number, so 0.004 at a step of 0.01 reads 0 and not +0.
  const QString number = showsSign_ && shown > 0 ? QStringLiteral("+%1").arg(shown) : QString::number(shown);
  return number + unit_;
}

void ScrubbableValueModel::press(double x) {
  dragAnchorX_ = x;
  dragAnchorDisplayValue_ = displayValue();
  dragSteps_ = 0;
  dragging_ = false;
}

bool ScrubbableValueModel::drag(double x) {
  // Truncation toward zero means that 2 points either way make no step, and -7 points make -2.
  const auto steps = static_cast<qint64>(std::trunc((x - dragAnchorX_) / kPointsPerStep));
  if (steps == dragSteps_) return false;
  dragging_ = true;
  dragSteps_ = steps;
  setDisplayValue(dragAnchorDisplayValue_ + steps);
  // At a limit the drag starts again from the pointer, so that moving back changes the value at
  // once instead of first travelling back over the overshoot.
  if (value_ <= min_ || value_ >= max_) {
    // With a step of 1, a maximum of 100 and a press at 98, 12 points ask for 102 and give 100; 3
    // points back then give 99.
    dragAnchorX_ = x;
    dragAnchorDisplayValue_ = displayValue();
    dragSteps_ = 0;
  }
  return true;
}

ScrubbableValueModel::Release ScrubbableValueModel::release() {
  if (!dragging_) return Release::OpenEditor;
  dragging_ = false;
  return Release::SendFinalAction;
}

std::optional<qint64> ScrubbableValueModel::parseCommittedText(const QString& text) {
  QString kept;
  for (const QChar c : text) {
    if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.') kept.append(c);
  }
  if (kept.isEmpty() || kept == u"+" || kept == u"-" || kept == u".") return std::nullopt;
  // The leading number, 0 when there is none; read without the user's locale, so "." is the point.
  static const QRegularExpression leadingNumber(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+))"));
  // "12,5" is kept as 125, "-2.5" gives -3, "1-2" gives 1 and "--5" gives 0.
  const auto match = leadingNumber.match(kept);
  return match.hasMatch() ? roundedToInteger(match.captured(0).toDouble()) : 0;
}

bool ScrubbableValueModel::commit(const QString& text) {
  const auto typed = parseCommittedText(text);
  // Compared as shown: confirming an untouched 13 leaves a stored 0.126 at step 0.01 as it is
  // instead of making it 0.13.
  if (!typed || *typed == displayValue()) return false;
  setDisplayValue(*typed);
  return true;
}

bool ScrubbableValueModel::reset() {
  if (!hasReset()) return false;
  setValue(reset_);
  return true;
}

namespace framesField {

qint64 displayValue(double milliseconds, bool transition, const Conversions& conversions) {
  const qint64 ms = roundedToInteger(milliseconds);
  const auto& convert = transition ? conversions.millisecondsToTransitionFrames : conversions.millisecondsToFrames;
  // An unset function counts like a failed conversion and shows 0.
  const qint64 frames = convert ? convert(ms) : kNoFrameConversion;
  return frames == kNoFrameConversion ? 0 : frames;
}

double value(qint64 frames, bool transition, const Conversions& conversions) {
  const qint64 count = transition && frames == 1 ? 2 : std::max<qint64>(frames, 0);
  const qint64 ms = conversions.framesToMilliseconds ? conversions.framesToMilliseconds(count) : kNoFrameConversion;
  return ms == kNoFrameConversion ? 0.0 : static_cast<double>(ms);
}

}  // namespace framesField
