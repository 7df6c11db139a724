/*
 * Builds the dark and light palettes, installs the application-wide style and supplies an
 * animation curve. The tool-tip delay is the only state kept here, and it lives inside the
 * installed style object. setToolTipDelay() finds that object again through QApplication, so it
 * takes effect only after apply() has run.
 */
#include "Appearance.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <optional>

namespace {

// Qt has no setting for the tool-tip delay other than the style's hint, so the application's
// style wraps Fusion and answers that hint with the delay the launch sets. Until then, or when
// the stored delay is out of range, Fusion's own delay applies.
class ToolTipDelayStyle : public QProxyStyle {
 public:
  explicit ToolTipDelayStyle(QStyle* base) : QProxyStyle(base) {}
  void setDelay(int milliseconds) { delayMs_ = milliseconds; }
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // The optional tells a delay of 0, which is returned as 0, from no delay set, which falls
    // through to the base style.
    if (hint == QStyle::SH_ToolTip_WakeUpDelay && delayMs_) return *delayMs_;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }

 private:
  std::optional<int> delayMs_;
};

}  // namespace

namespace Appearance {

QPalette darkPalette() {
  QPalette p;
  const QColor window(0x26, 0x26, 0x28);
  const QColor base(0x1e, 0x1e, 0x20);
  const QColor text(0xe6, 0xe6, 0xe6);
  const QColor disabledText(0x7a, 0x7a, 0x7e);
  const QColor highlight(0x2f, 0x6f, 0xd6);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2f));
  p.setColor(QPalette::ToolTipBase, QColor(0x33, 0x33, 0x36));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabledText);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x38));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x5a, 0x9c, 0xf8));
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4e));
  p.setColor(QPalette::Midlight, QColor(0x3c, 0x3c, 0x40));
  p.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2d));
  p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
  p.setColor(QPalette::Shadow, Qt::black);
  // setColor() without a group writes every group, Disabled included, so these overrides must
  // follow the calls above.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabledText);
  }
  return p;
}

QPalette lightPanelPalette() {
  // Roles not set below, such as Button and Highlight, keep their dark values, so changing those
  // in darkPalette() changes light panels too.
  QPalette p = darkPalette();
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::AlternateBase, QColor(0xf4, 0xf4, 0xf5));
  p.setColor(QPalette::Window, QColor(0xf7, 0xf7, 0xf8));
  p.setColor(QPalette::Text, QColor(0x1d, 0x1d, 0x1f));
  p.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
  p.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
  return p;
}

void apply(QApplication& app) {
  // The proxy takes ownership of the Fusion style, and the application takes ownership of the
  // proxy.
  app.setStyle(new ToolTipDelayStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
  app.setPalette(darkPalette());
}

bool setToolTipDelay(qint64 milliseconds) {
  auto* style = dynamic_cast<ToolTipDelayStyle*>(QApplication::style());
  // The range is checked on the 64-bit value before it is narrowed to int: 60000 is accepted,
  // while 60001 is refused and the earlier delay stays.
  if (!style || milliseconds < 0 || milliseconds > kMaximumToolTipDelayMs) return false;
  style->setDelay(static_cast<int>(milliseconds));
  return true;
}

QEasingCurve easeInEaseOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // The segment starts implicitly at (0, 0) and must end at (1, 1). Its control points mirror each
  // other, so half the time gives half the progress.
  curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

}  // namespace Appearance
