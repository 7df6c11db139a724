#pragma once

#include "state/StateTypes.h"
#include "model/MediaTime.h"
#include "model/QBModelFwd.h"

#include <QObject>
#include <QPointer>

class AppState;
class QMouseEvent;

// The timeline of words, caption pages, waveforms and shot changes. The launch binds it to the
// timeline views of the window, which it knows only as objects it drives through signals.
class QBTimelineManager : public QObject {
  Q_OBJECT

 public:
  explicit QBTimelineManager(QObject* parent = nullptr);

  AppState* ad() const { return ad_; }
  void setAd(AppState* ad) { ad_ = ad; }

  void bindTimeline(QObject* timeline, QObject* origin, QObject* playhead, QObject* width, QObject* height,
                    QObject* timingPanel);
  bool isBound() const { return timeline_ != nullptr; }

  void resetTimelineStateForCurrentFile();
  // The next position update redraws everything.
  void invalidateTimelinePosition();
  double lastMajorOrigin() const { return lastMajorOrigin_; }
  void updateTimelinePosition(const MediaTime& time);
  void reloadTimelineItems();
  void reloadTimelineItemsForWords(const WordList& words);

  // Waveform tiles. The timeline places them; until it does, the audio channel is only kept and a
  // redraw is announced.
  static constexpr double separatorY = 19.5;
  static constexpr double timelineHeightPts = 134;
  void setAudioChannel(const QBAudioChannelPtr& channel) { audioChannel_ = channel; }
  QBAudioChannelPtr audioChannel() const { return audioChannel_.lock(); }
  void redrawVisibleWaveformTiles() { emit visibleWaveformTilesRedrawRequested(); }

  // Shot-change lines, their exclusion zones and the before-and-after popover. The line views come
  // with the timeline itself; until then these do nothing. Virtual so that callers can be checked.
  // Rebuilds the lines of the visible tiles from the open file's shot-change list.
  virtual void reloadShotChangeLines() {}
  virtual void showExclusionZonesForShotChangeAtFrame(qint64 frame) { Q_UNUSED(frame) }
  virtual void hideContextualShotExclusionZonesForced() {}
  virtual void setShotChangeLineHovered(bool hovered) { Q_UNUSED(hovered) }
  virtual void showShotChangePopoverFromView(QObject* lineView, qint64 frame) {
    Q_UNUSED(lineView)
    Q_UNUSED(frame)
  }
  virtual void updateShotChangePopoverForFrame(qint64 frame) { Q_UNUSED(frame) }
  virtual void dismissShotChangePopover() {}

  // The caption page the caption toolbar acts on, marked on the timeline's page band, and the
  // boundary drags of caption page edges (true when the mouse-down starts one). They come with
  // the timeline's caption views; until then nothing is marked and no drag starts.
  virtual void refreshCaptionContextHighlight() {}
  virtual bool handleCaptionBoundaryMouseDown(QMouseEvent* event, QObject* captionView) {
    Q_UNUSED(event)
    Q_UNUSED(captionView)
    return false;
  }

 signals:
  void timelineItemsReloadRequested();
  void visibleWaveformTilesRedrawRequested();

 private:
  AppState* ad_ = nullptr;
  QPointer<QObject> timeline_;
  QPointer<QObject> origin_;
  QPointer<QObject> playhead_;
  QPointer<QObject> width_;
  QPointer<QObject> height_;
  QPointer<QObject> timingPanel_;
  double lastMajorOrigin_ = 0.0;
  std::weak_ptr<QBAudioChannel> audioChannel_;
};
