#pragma once

#include "platform/system/MainQueue.h"

#include <QString>
#include <QWidget>

#include <functional>

// The small horizontal control under the open file's audio panel: the output level of playback as
// a bar on a dB scale, and a round knob that sets the monitoring gain in whole dB from -12 to +12.
// The knob shows while the pointer rests over the control or the button is held, fading in and out
// in 0.2 s. Its timers run on the main queue (a test's VirtualClock drives them).
class QBAudioGainMeterView : public QWidget {
  Q_OBJECT

 public:
  explicit QBAudioGainMeterView(QWidget* parent = nullptr);
  ~QBAudioGainMeterView() override;

  int gainDb() const { return gainDb_; }
  // Shows a stored gain (clamped); sends no action.
  void setGainDb(qint64 gainDb);
  QString knobToolTip() const { return knobToolTip_; }
  void setKnobToolTip(const QString& text) { knobToolTip_ = text; }

  // The peak (linear, 1.0 full scale) of the latest stretch of output; called once per display
  // refresh. A level that does not change does not repaint.
  void updateWithOutputPeak(float peak);
  double displayedLevelDb() const { return displayedLevelDb_; }
  double knobAlpha() const { return knobAlpha_; }
  double knobAlphaTarget() const { return knobAlphaTarget_; }
  QRectF knobRect() const;
  // Repaints asked for since the view was made (a test's measure of "no redraw when unchanged").
  int repaintRequests() const { return repaintRequests_; }

  // Seconds of the clock the level falls by; by default the main queue's.
  void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

 signals:
  // On every change by the user while pressed, and once more at every release (`final` true).
  void gainChanged(bool final);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void changeGainFromUserToDb(int gainDb);
  void fadeKnobToShown(bool shown);
  void stepKnobFade();
  void cancelPendingKnobShow();
  void redraw();

  int gainDb_ = 0;
  QString knobToolTip_;
  double displayedLevelDb_ = -70;
  double lastUpdateTime_ = 0;
  double knobAlpha_ = 0;
  double knobAlphaTarget_ = 0;
  MainQueue::Token knobFadeTimer_;
  MainQueue::Token knobShowTimer_;
  bool pressed_ = false;
  int repaintRequests_ = 0;
  std::function<double()> clock_;
};
