/*
 * Computes colours, badge geometry and small yes-or-no rules as plain values, leaving the drawing
 * to the caller, and runs one progress animation at a time. The animation's state sits in a single
 * static record that starting, finishing and cancelling all go through, so a new start first ends
 * whatever the record still holds.
 */
#include "SharedViewRules.h"

#include <QVariantAnimation>

#include <algorithm>
#include <limits>

namespace sharedviews {

QBColor backgroundFill(Background background) {
  switch (background) {
    case Background::Dark: return colorWith255sRGB(77, 77, 77, 1);
    case Background::DarkMid: return colorWith255sRGB(60, 60, 60, 1);
    case Background::Darker: return colorWith255sRGB(46, 46, 46, 1);
    case Background::Darkest: return colorWith255sRGB(20, 20, 20, 1);
  }
  return {};
}

QBColor darkBackgroundTopLine() { return QBColor{0.4, 0.4, 0.4, 1}; }

bool showsViewingOnlyStripes(Background background, bool viewingOnly) {
  return viewingOnly && background == Background::Darkest;
}

QBColor viewingOnlyBaseColor(const QBColor& control, const QBColor& window) {
  // The window's own alpha is ignored and the result is opaque: a control of 0.2 at alpha 0.5 over
  // a window of 0.6 gives 0.4.
  const double a = control.alpha;
  return QBColor{control.red * a + window.red * (1 - a), control.green * a + window.green * (1 - a),
                 control.blue * a + window.blue * (1 - a), 1};
}

namespace {

QBColor scaled(const QBColor& color, double factor) {
  return QBColor{std::min(color.red * factor, 1.0), std::min(color.green * factor, 1.0),
                 std::min(color.blue * factor, 1.0), 1};
}

}  // namespace

std::vector<QPolygonF> viewingOnlyStripes(const QRectF& r) {
  std::vector<QPolygonF> stripes;
  const double x = r.x();
  const double y = r.y();
  const double w = r.width();
  const double h = r.height();
  // Each stripe's top edge lies h to the right of its bottom edge, so starting at x - h covers the
  // top left corner. A 40 by 20 rectangle at 0 gets stripes at -20, 0 and 20; the outer ones
  // overhang it, so the drawing has to clip.
  for (double X = x - h; X < x + w; X += 20) {
    stripes.push_back(QPolygonF({QPointF(X, y + h), QPointF(X + 10, y + h), QPointF(X + 10 + h, y), QPointF(X + h, y)}));
  }
  return stripes;
}

ViewingOnlyBadge viewingOnlyBadge(const QRectF& frame, const QMarginsF& insets, const QBColor& control,
                                  const QBColor& window) {
  ViewingOnlyBadge badge;
  badge.rect = QRectF(frame.x() + insets.left(), frame.y() + insets.top(), frame.width() - insets.left() - insets.right(),
                      frame.height() - insets.top() - insets.bottom())
                   .adjusted(0.5, 0.5, -0.5, -0.5);
  const QBColor base = viewingOnlyBaseColor(control, window);
  badge.fill = QBColor{base.red * 0.9, base.green * 0.9, base.blue * 0.9, 1};
  badge.stripeFill = scaled(base, 1.1);
  badge.stripes = viewingOnlyStripes(badge.rect);
  return badge;
}

std::optional<QBColor> darkButtonTitleColor(bool enabled) {
  if (!enabled) return std::nullopt;
  return colorWith255sRGB(220, 220, 220, 1);
}

std::optional<QBColor> textButtonTitleColor(ButtonState state) {
  switch (state) {
    case ButtonState::Off: return colorWith255sRGB(160, 160, 160, 1);
    case ButtonState::On: return QBColor{1, 1, 1, 1};
    case ButtonState::Mixed: return std::nullopt;
  }
  return std::nullopt;
}

bool limitedLengthAccepts(const QString& proposed, qsizetype maxLength) {
  // Only 0 lifts the limit; a negative one refuses even the empty string.
  return maxLength == 0 || proposed.size() <= maxLength;
}

QString promptedName(const QString& entry, bool accepted) { return accepted ? entry.trimmed() : QString(); }

bool replacesAspectRatio(double multiplier) { return multiplier != std::numeric_limits<double>::infinity(); }

namespace {

struct Running {
  // Becomes null by itself when the animation is destroyed along with its owner.
  QPointer<QVariantAnimation> animation;
  ProgressIndicator indicator;
  double newValue = 0;
};

Running& running() {
  static Running r;
  return r;
}

}  // namespace

void ProgressAnimation::animateToDoubleValue(const ProgressIndicator& indicator, double newValue) {
  Running& r = running();
  if (r.animation) {
    // The one running ends at its target before this one starts from there.
    const double target = r.newValue;
    animationDealloc();
    if (indicator.owner && indicator.setValue) indicator.setValue(target);
  }
  // An incomplete indicator starts nothing, but the animation that was running has already been
  // ended above.
  if (!indicator.owner || !indicator.value || !indicator.setValue) return;
  const double initial = indicator.value();
  auto* animation = new QVariantAnimation(indicator.owner);
  animation->setDuration(kDurationMs);
  animation->setEasingCurve(QEasingCurve::Linear);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  r.animation = animation;
  r.indicator = indicator;
  r.newValue = newValue;
  // Copied into the callback because the caller's indicator may be gone before the first tick.
  // From 0.2 to 0.8, half way through sets 0.5.
  const std::function<void(double)> setValue = indicator.setValue;
  QObject::connect(animation, &QVariantAnimation::valueChanged, animation, [setValue, initial, newValue](const QVariant& c) {
    setValue(initial + c.toDouble() * (newValue - initial));
  });
  QObject::connect(animation, &QVariantAnimation::finished, animation, [] { animationDealloc(); });
  animation->start();
}

void ProgressAnimation::animationDealloc() {
  Running& r = running();
  if (QVariantAnimation* animation = r.animation) {
    // Cleared before stop(), so code called back from it sees nothing running. Deletion is
    // deferred because this also runs inside the animation's own finished signal. The indicator
    // stays at the value it had reached.
    r.animation = nullptr;
    animation->stop();
    animation->deleteLater();
  }
  r.indicator = {};
}

bool ProgressAnimation::isRunning() { return running().animation != nullptr; }

}  // namespace sharedviews
