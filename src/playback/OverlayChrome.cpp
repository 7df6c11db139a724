/*
 * Computes the look and geometry of the viewer's overlay controls from plain numbers and flags,
 * holding no widget and no state. controlBarLayout() takes its width from controlBarWidth() and
 * places the pieces from both ends, giving the scrub bar what remains. barUpdate() compares the
 * new values with what is shown, so the caller can apply just the differences.
 */
#include "playback/OverlayChrome.h"

#include "widgets/ToolTips.h"

#include <QCoreApplication>
#include <algorithm>

namespace overlay {

namespace {
// The context string is part of the lookup key for translations; without a match Qt returns the
// English text.
QString tr(const char* text) { return QCoreApplication::translate("QBViewerOverlayControlsView", text); }
}  // namespace

// The exit state enlarges the button: side 28 becomes 42, inset 20 becomes 40 and radius 6 becomes
// 9.
FullScreenButtonState fullScreenButtonState(bool showsExitState) {
  constexpr double kSide = 28, kInset = 20, kRadius = 6;
  const QString text = showsExitState ? tr("Exit full screen viewer") : tr("Full screen viewer");
  FullScreenButtonState s;
  s.glyph = showsExitState ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                           : QStringLiteral("arrow.up.left.and.arrow.down.right");
  s.pointSize = showsExitState ? 19.5 : 0;
  s.side = showsExitState ? kSide * 1.5 : kSide;
  s.inset = showsExitState ? kInset * 2 : kInset;
  s.cornerRadius = showsExitState ? kRadius * 1.5 : kRadius;
  s.toolTip = toolTipWithText(text, shortcut::kOption | shortcut::kCommand, u'f');
  return s;
}

QString barButtonGlyph(BarButton button, bool showsPauseGlyph) {
  switch (button) {
    case BarButton::Previous: return QStringLiteral("backward.end.fill");
    case BarButton::PlayPause: return showsPauseGlyph ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    case BarButton::Next: return QStringLiteral("forward.end.fill");
  }
  return {};
}

QString barButtonToolTip(BarButton button) {
  switch (button) {
    case BarButton::Previous: return toolTipWithText(tr("Previous caption"), shortcut::kCommand, shortcut::kLeftArrow);
    case BarButton::PlayPause: return toolTipWithText(tr("Play/Pause"), 0, shortcut::kSpace);
    case BarButton::Next: return toolTipWithText(tr("Next caption"), shortcut::kCommand, shortcut::kRightArrow);
  }
  return {};
}

// A width of 1000 gives 500; 600 gives the minimum of 420; 400 gives 384, as the upper limit is
// 400 - 16.
double controlBarWidth(double overlayWidth) {
  // The upper limit wins over the minimum on a narrow viewer.
  return std::min(std::max(0.5 * overlayWidth, kBarMinimumWidth), overlayWidth - kBarMargin);
}

ControlBarLayout controlBarLayout(QSizeF overlay, double timeLabelWidth) {
  ControlBarLayout l;
  // An overlay narrower than the margin would give a negative width.
  const double w = std::max(0.0, controlBarWidth(overlay.width()));
  l.bar = QRectF((overlay.width() - w) / 2, overlay.height() - kBarBottomInset - kBarHeight, w, kBarHeight);
  // Centres a piece vertically in the bar: one 28 high in a bar of 44 starts at 8.
  const auto centred = [](double x, double width, double height) {
    return QRectF(x, (kBarHeight - height) / 2, width, height);
  };
  l.previous = centred(kBarMargin, kBarButtonSide, kBarButtonSide);
  l.playPause = centred(l.previous.right() + kBarButtonGap, kBarButtonSide, kBarButtonSide);
  l.next = centred(l.playPause.right() + kBarButtonGap, kBarButtonSide, kBarButtonSide);
  l.timeLabel = centred(w - kBarMargin - timeLabelWidth, timeLabelWidth, 20);
  const double scrubLeft = l.next.right() + kBarMargin;
  // In a bar 500 wide with a 60 wide label, the buttons end at 116, the scrub bar starts at 132,
  // the label starts at 424, and 276 remains. With too little room the scrub bar gets width 0.
  l.scrubBar = centred(scrubLeft, std::max(0.0, l.timeLabel.left() - kBarMargin - scrubLeft), kScrubBarHeight);
  return l;
}

// An unset field means leave it as it is, both when no time text was given and when it equals the
// shown one.
BarUpdate barUpdate(double proportion, bool isPlaying, const std::optional<QString>& timeText,
                    const QString& shownText, bool showsPauseGlyph) {
  BarUpdate u;
  u.proportion = static_cast<float>(proportion);
  if (timeText && *timeText != shownText) u.timeText = timeText;
  if (isPlaying != showsPauseGlyph) u.showsPauseGlyph = isPlaying;
  return u;
}

// Pointer and rectangles must share one coordinate system. A hidden control bar is passed as
// nullopt, so its place does not keep the chrome up.
bool keepsChrome(QPointF pointer, QRectF fullScreenButton, std::optional<QRectF> shownControlBar) {
  return fullScreenButton.contains(pointer) || (shownControlBar && shownControlBar->contains(pointer));
}

}  // namespace overlay
