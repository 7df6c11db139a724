#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <limits>
#include <optional>

// The value behind a scrubbable value field: a clamped double shown as a whole display value with a
// unit, changed by dragging (one display unit per 3 points), by typed text or by a reset. The
// widget paints and forwards its events here; every decision about the value is made here, so it
// is tested without widgets.
//
// The model never says whether a change is live or final: the field sends the same action for
// both, and whoever handles it asks whether the mouse button is still down.
class ScrubbableValueModel {
 public:
  static constexpr double kPointsPerStep = 3.0;

  // resetValue NaN: the field has no reset.
  ScrubbableValueModel(double minimum, double maximum, double step, QString unit,
                       double resetValue = std::numeric_limits<double>::quiet_NaN());

  double minValue() const { return min_; }
  double maxValue() const { return max_; }
  double stepValue() const { return step_; }
  const QString& unit() const { return unit_; }
  double resetValue() const { return reset_; }
  bool hasReset() const { return reset_ == reset_; }
  bool showsSign() const { return showsSign_; }
  void setShowsSign(bool shows) { showsSign_ = shows; }

  // A field may show one unit while storing another (milliseconds shown as video frames).
  std::function<qint64(double)> displayValueForValue;
  std::function<double(qint64)> valueForDisplayValue;

  double value() const { return value_; }
  // Kept within the limits; a NaN becomes the minimum.
  void setValue(double value);
  // value / step, rounded to nearest with halves away from zero, unless a transform is set.
  qint64 displayValue() const;
  void setDisplayValue(qint64 displayValue);
  // "+5%", "-5%", "0%" with showsSign; "12 fr" without.
  QString displayText() const;
  // What the inline editor starts with: the display value alone, no sign and no unit.
  QString editorText() const { return QString::number(displayValue()); }

  // ---- Dragging: press, any number of moves, release. x is the pointer's window x. ----
  void press(double x);
  // True when the action is to be sent (the step count changed, also when clamping kept the value).
  bool drag(double x);
  enum class Release { OpenEditor, SendFinalAction };
  // A press that never changed the step count opens the editor; a drag sends its final action.
  Release release();
  bool isDragging() const { return dragging_; }

  // ---- Typing ----
  // Keeps only digits, "+", "-" and "."; nothing when the rest is empty or exactly "+", "-" or ".";
  // else its leading number (0 when it does not begin with one), rounded half away from zero.
  static std::optional<qint64> parseCommittedText(const QString& text);
  // True when the text gave a new display value (now set, clamped): the action is to be sent.
  bool commit(const QString& text);

  // True when the value was reset and the action is to be sent; false without a reset value.
  bool reset();

 private:
  double min_, max_, step_;
  QString unit_;
  double reset_;
  bool showsSign_ = false;
  double value_;
  double dragAnchorX_ = 0;
  qint64 dragAnchorDisplayValue_ = 0;
  qint64 dragSteps_ = 0;
  bool dragging_ = false;
};

// Durations are stored in milliseconds and edited in video frames of the open file. The
// conversions are asked at every call so that they follow the open file; each gives
// kNoFrameConversion when there is no open file or no valid frame duration.
namespace framesField {
inline constexpr qint64 kNoFrameConversion = std::numeric_limits<qint64>::max();
struct Conversions {
  std::function<qint64(qint64)> millisecondsToFrames;
  std::function<qint64(qint64)> millisecondsToTransitionFrames;
  std::function<qint64(qint64)> framesToMilliseconds;
};
// A transition (show, hide, fade) is never one frame long: its conversion turns 1 into 2.
qint64 displayValue(double milliseconds, bool transition, const Conversions& conversions);
// Typed 1 in a transition field means 2 frames; a negative count means 0.
double value(qint64 frames, bool transition, const Conversions& conversions);
}  // namespace framesField
