#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

// The rules of the viewer's overlay controls as plain values: the full-screen button's two states,
// where the control bar and its pieces go, what an update of the bar changes, and whether the idle
// chrome stays.
namespace overlay {

inline constexpr double kFadeSeconds = 0.25;
inline constexpr int kIdleMilliseconds = 2000;

struct FullScreenButtonState {
  QString glyph;
  double pointSize = 0;  // of the glyph; 0: its default size
  double side = 0;       // width and height
  double inset = 0;      // from the trailing and top edges
  double cornerRadius = 0;
  QString toolTip;       // with its Alt+Ctrl+F shortcut
};
FullScreenButtonState fullScreenButtonState(bool showsExitState);

// The control bar's buttons: previous caption page, play/pause, next caption page.
enum class BarButton { Previous, PlayPause, Next };
QString barButtonGlyph(BarButton button, bool showsPauseGlyph = false);
QString barButtonToolTip(BarButton button);

inline constexpr double kBarHeight = 44;
inline constexpr double kBarBottomInset = 40;
inline constexpr double kBarMinimumWidth = 420;
inline constexpr double kBarMargin = 16;  // between the bar and the overlay's sides, and inside the bar
inline constexpr double kBarButtonSide = 28;
inline constexpr double kBarButtonGap = 8;
inline constexpr double kScrubBarHeight = 30;
inline constexpr double kBarCornerRadius = 22;

// Half the overlay's width, at least 420, but never wider than the overlay less 16.
double controlBarWidth(double overlayWidth);

struct ControlBarLayout {
  QRectF bar;  // in the overlay
  QRectF previous, playPause, next, scrubBar, timeLabel;  // in the bar
};
// `timeLabelWidth` is the label's own width for its text.
ControlBarLayout controlBarLayout(QSizeF overlay, double timeLabelWidth);

// What one update of the bar changes: the scrub bar's proportion always; the label only for a new
// text; the play/pause glyph only when the playing state changed.
struct BarUpdate {
  float proportion = 0;
  std::optional<QString> timeText;
  std::optional<bool> showsPauseGlyph;
};
BarUpdate barUpdate(double proportion, bool isPlaying, const std::optional<QString>& timeText,
                    const QString& shownText, bool showsPauseGlyph);

// At the idle timer: the chrome stays while the pointer rests on the full-screen button or on the
// shown control bar.
bool keepsChrome(QPointF pointer, QRectF fullScreenButton, std::optional<QRectF> shownControlBar);

}  // namespace overlay
