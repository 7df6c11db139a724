#pragma once

#include "platform/system/MainQueue.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class QBScrubBar;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

// The chrome laid over the video viewer: a full-screen button in the top trailing corner and, in
// the full-screen window, a control bar with previous caption, play/pause, next caption, a scrub bar
// and the time. It fades in when the mouse moves over the viewer and out when the mouse leaves or
// rests for 2 s away from the controls. A click on its own background reaches the view beneath it.
// The buttons' actions are its signals.
class QBViewerOverlayControlsView : public QWidget {
  Q_OBJECT

 public:
  explicit QBViewerOverlayControlsView(QWidget* parent = nullptr);
  ~QBViewerOverlayControlsView() override;

  bool showsExitState() const { return showsExitState_; }
  void setShowsExitState(bool value);
  bool showsControlBar() const { return showsControlBar_; }
  // Builds the bar on first showing; a bar once built stays.
  void setShowsControlBar(bool value);
  bool hidesCursorWhenIdle() const { return hidesCursorWhenIdle_; }
  void setHidesCursorWhenIdle(bool value) { hidesCursorWhenIdle_ = value; }

  // The playback tick's update while the full-screen viewer shows: changes only what differs.
  // A null time text leaves the label as it is.
  void updateControlBarWithProportion(double proportion, bool isPlaying, const QString& timeText);

  void revealChrome();
  void fadeChrome();
  // The chrome's opacity, 0 (faded) … 1 (shown).
  double alpha() const;
  bool idleTimerRunning() const { return idleTimer_.isPending(); }

  QToolButton* fullScreenButton() const { return fullScreenButton_; }
  QWidget* controlBar() const { return controlBar_; }
  QToolButton* previousButton() const { return previousButton_; }
  QToolButton* playPauseButton() const { return playPauseButton_; }
  QToolButton* nextButton() const { return nextButton_; }
  QBScrubBar* scrubBar() const { return scrubBar_; }
  QLabel* timeLabel() const { return timeLabel_; }
  bool showsPauseGlyph() const { return showsPauseGlyph_; }

 signals:
  void fullScreenButtonPressed();
  void previousCaptionPressed();
  void playPausePressed();
  void nextCaptionPressed();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void applyFullScreenButtonState();
  void buildControlBar();
  QToolButton* barButton(const QString& glyph, const QString& toolTip, void (QBViewerOverlayControlsView::*signal)());
  void layoutChrome();
  void idleTimerFired();
  void scheduleIdleTimer();
  void animateAlpha(double to);
  // The widget beneath the overlay at a point of the overlay: what a click on the background reaches.
  QWidget* widgetBeneath(QPointF position);
  // Passes a mouse event on the overlay's background to the widget beneath (or the one that took
  // the press); true when one took it.
  bool forwardMouse(QMouseEvent* event);

  bool showsExitState_ = false;
  bool showsControlBar_ = false;
  bool hidesCursorWhenIdle_ = false;
  bool showsPauseGlyph_ = false;
  QToolButton* fullScreenButton_ = nullptr;
  QWidget* controlBar_ = nullptr;
  QToolButton* previousButton_ = nullptr;
  QToolButton* playPauseButton_ = nullptr;
  QToolButton* nextButton_ = nullptr;
  QBScrubBar* scrubBar_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  QGraphicsOpacityEffect* opacity_ = nullptr;
  QPointer<QPropertyAnimation> animation_;
  MainQueue::Token idleTimer_;
  QPointer<QWidget> mouseTarget_;  // the widget beneath that took a press on the background
};
