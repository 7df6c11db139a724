#pragma once

#include "model/QBModelFwd.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QPropertyAnimation;
class QVariantAnimation;

// The waveform of one audio channel in a row of an audio configuration panel. While the waveform is
// generated a thin striped bar moves along the bottom edge; a show request fades the waveform in
// (and, after a run, grows it) and fades the bar out; a channel that can have no waveform shows a
// hatch instead. Main thread only.
//
// Drawn in layers, lowest first: the waveform (above the 2-point baseline), the baseline, the
// striped bar over the baseline, the channel's name at the right edge.
class QBWaveformView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qreal waveformOpacity READ waveformOpacity WRITE setWaveformOpacity)
  Q_PROPERTY(qreal waveformScaleY READ waveformScaleY WRITE setWaveformScaleY)
  Q_PROPERTY(qreal progressBarOpacity READ progressBarOpacity WRITE setProgressBarOpacity)
  Q_PROPERTY(qreal progressBarPositionX READ progressBarPositionX WRITE setProgressBarPositionX)

 public:
  // `stripePhase` places the moving stripes (0 ... trunc(width) - 1); random when not given.
  explicit QBWaveformView(const QRect& frame, QWidget* parent = nullptr, std::optional<int> stripePhase = {});
  ~QBWaveformView() override;

  const QBAudioChannelPtr& audioChannel() const { return audioChannel_; }
  void setAudioChannel(const QBAudioChannelPtr& channel);
  QString channelName() const { return channelName_; }
  void setChannelName(const QString& name);
  bool isShowingWaveform() const { return isShowingWaveform_; }
  bool isShowingNoWaveform() const { return isShowingNoWaveform_; }

  // 0: at once; 1: fade in over 0.1 s and grow over 0.25 s; 2: fade in over 0.25 s. With 1 and 2
  // the bar fades out over 0.3 s. Any other type only redraws.
  Q_INVOKABLE void showWaveformWithAnimationType(int type);
  void showNoWaveform();

  // The waveform layer alone (width x (height - 2), the view's own coordinates), as drawn now.
  QImage waveformLayerImage() const;

  qreal waveformOpacity() const { return waveformOpacity_; }
  void setWaveformOpacity(qreal v);
  qreal waveformScaleY() const { return waveformScaleY_; }
  void setWaveformScaleY(qreal v);
  qreal progressBarOpacity() const { return progressBarOpacity_; }
  void setProgressBarOpacity(qreal v);
  // The striped bar (4 x the initial width) is centred on this x.
  qreal progressBarPositionX() const { return progressBarPositionX_; }
  void setProgressBarPositionX(qreal v);
  int stripePhase() const { return stripePhase_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void drawWaveformLayer(QPainter& painter, double width, double height) const;
  void animate(const QByteArray& property, qreal from, qreal to, int ms);

  QBAudioChannelPtr audioChannel_;
  QString channelName_ = QStringLiteral("test channel name");
  bool isShowingWaveform_ = false;
  bool isShowingNoWaveform_ = false;
  qreal waveformOpacity_ = 0;
  qreal waveformScaleY_ = 1;
  qreal progressBarOpacity_ = 1;
  qreal progressBarPositionX_ = 0;
  double barWidth_ = 0;  // the width the view was made with
  int stripePhase_ = 0;
  QPointer<QPropertyAnimation> stripes_;
};
