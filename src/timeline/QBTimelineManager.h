#pragma once

#include "captions/CaptionEditorPresenter.h"
#include "captions/CaptionTimelineViews.h"
#include "model/MediaTime.h"
#include "model/QBColor.h"
#include "model/QBModelFwd.h"
#include "state/StateTypes.h"
#include "timeline/TimelineGeometry.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <optional>
#include <vector>

class AppState;
class QMouseEvent;
class QBTimelineCaptionView;
class QBTimelineItemView;
class QBTimelineTileView;
class QBTimelineWaveformTileLayer;
class QBTimelineWordView;
class QPointF;
class TimelineSurface;

// The timeline of words, caption pages, waveforms and shot changes. It builds its content in tiles
// around the visible span: ten-second item tiles holding the word and caption views of what starts
// in them, one-second waveform tiles. The launch binds it to the window's timeline view and the
// surface it slides on (origin and width); the views are core objects the one widget paints.
class CaptionEditorHost;
struct CaptionEditorRequest;

class QBTimelineManager : public QObject, public CaptionTimelineViews, public CaptionEditorPresenter {
  Q_OBJECT

 public:
  explicit QBTimelineManager(QObject* parent = nullptr);
  ~QBTimelineManager() override;

  AppState* ad() const { return ad_; }
  void setAd(AppState* ad) { ad_ = ad; }

  // The timeline view (painted, not read), the surface, the playhead and the container.
  void bindTimeline(QObject* timeline, TimelineSurface* surface, QObject* playhead, QObject* timingPanel);
  bool isBound() const { return timeline_ != nullptr || surface_ != nullptr; }
  TimelineSurface* surface() const { return surface_; }

  // Clears everything for a newly loaded file and sets the tile limits and the width.
  void resetTimelineStateForCurrentFile();
  // Sets the timeline width from the file's duration in whole frames.
  void recalculateTimelineFrameDimensions();
  // The next position update re-tiles whatever the origin.
  void invalidateTimelinePosition();
  double lastMajorOrigin() const { return lastMajorOrigin_; }
  // Puts the time's x under the playhead (whole frames while paused); re-tiles past 300 points.
  void updateTimelinePosition(const MediaTime& time);
  // Brings the tiles in line with the visible span.
  void timelineScrollChanged();
  void clearTimelineTilesIncludingWaveform(bool includingWaveform);
  // Rebuilds the item tiles of the visible span; the waveform tiles stay.
  void reloadTimelineItems();
  // Restyles and re-places the views of these words on the next turn.
  void reloadTimelineItemsForWords(const WordList& words);
  // Refreshes the borders of the speaker's word views and redraws every caption view.
  void reloadTimelineItemsForSpeaker(const QBSpeakerPtr& speaker);

  // Word styles.
  std::optional<QBColor> wordBorderColorForSpeaker(const QBSpeakerPtr& speaker) const;
  bool wordIsManualLineStart(const QBWordPtr& word) const;
  // The speaker of the speaker range at a time (by identity); null without one.
  QBSpeakerPtr speakerAtTime(int64_t milliseconds) const;
  // Both words exist and one speaker's range holds the start of each: the rule of the boundaries
  // between pages and of the moves of lines between captions.
  bool wordsShareSpeaker(const QBWordPtr& a, const QBWordPtr& b) const;

  // The timeline x of a media time (the start of the nearest frame).
  double timelineXForMilliseconds(int64_t milliseconds) const;

  // Tiles.
  int64_t timelineTilesMaxIndex() const { return tileLimits_.itemMaxIndex; }
  int64_t timelineWaveformTileLayersMaxIndex() const { return tileLimits_.waveformMaxIndex; }
  const std::map<int64_t, QBTimelineTileView*>& timelineTilesVisible() const { return tiles_; }
  const std::map<int64_t, QBTimelineWaveformTileLayer*>& timelineWaveformTileLayersVisible() const {
    return waveformTiles_;
  }
  // Every scene object that exists now: the tiles and their views, and the waveform tiles.
  int64_t liveItemCount() const;

  // Waveform tiles.
  static constexpr double separatorY = timelinegeometry::separatorY;
  static constexpr double timelineHeightPts = timelinegeometry::timelineHeightPts;
  void setAudioChannel(const QBAudioChannelPtr& channel);
  QBAudioChannelPtr audioChannel() const { return audioChannel_.lock(); }
  void redrawVisibleWaveformTiles();

  // The caption engine's view seam.
  void removeViewFromTimeline(QObject* view) override;
  bool isViewInHierarchy(QObject* view) const override;
  void setViewNeedsDisplay(QObject* view) override;

  // Shot-change lines, their exclusion zones and the before-and-after popover. The line views come
  // with the timeline's mouse handling; until then these do nothing. Virtual so that callers can be
  // checked.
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

  // Calls that the timeline's mouse handling, thumbnails, indicators and the adding of words fill;
  // they do nothing yet.
  void addShotChangeLinesToTile(QBTimelineTileView* tile) { Q_UNUSED(tile) }
  void refreshShotBoundaryBands() {}
  void clearHoveredCaptionRegions() {}
  void schedulePrecacheOfVisibleBoundaryThumbnails() {}
  void hideMinGapIndicator() {}
  void clearAddWordsSelection() {}
  void hideAddWordsHint() {}

  // Places a page's caption view as wide as the union of the page's span and its words' span, with
  // its strips, and marks it.
  void refreshCaptionViewForPage(const QBCaptionPagePtr& page);
  // The x distance of a time from the start of the page's words (of the page without words).
  double captionPageContentOffsetForMilliseconds(int64_t milliseconds, const QBCaptionPagePtr& page) const;
  // The word of the page whose start is nearest to x (in the view's coordinates), from the second
  // word on: the first never qualifies; the earliest wins a tie. None below two words.
  QBWordPtr wordNearestToX(double x, const QBCaptionPagePtr& page) const;

  // The caption view under a timeline point: a line strip first, then a page strip, then any
  // view's bounds; null for none.
  QBTimelineCaptionView* captionViewAtTimelinePoint(const QPointF& point) const;
  // A timeline point in a caption view's own coordinates.
  QPointF localPointInCaptionView(const QPointF& point, const QBTimelineCaptionView* view) const;
  // The page before or after, when it has a view; with the shared-boundary requirement only when
  // the two are no further apart than the minimum gap.
  QBCaptionPagePtr adjacentCaptionPageForPage(const QBCaptionPagePtr& page, bool searchForward,
                                              bool requireSharedPageStripBoundary) const;
  // A boundary between the line strips of two pages of one speaker within 16 points of either
  // end of the view's line strips; the views on each side.
  bool lineStripBoundaryForCaptionView(QBTimelineCaptionView* view, QBTimelineCaptionView** left,
                                       QBTimelineCaptionView** right, const QPointF& localPoint) const;
  // A page-strip edge zone (16 points inward from either end); the neighbours' views where there
  // are neighbours (the out-pointers stay as given otherwise).
  bool pageStripBoundaryForCaptionView(QBTimelineCaptionView* view, QBTimelineCaptionView** left,
                                       QBTimelineCaptionView** right, const QPointF& localPoint) const;

  // The words whose boxes are filled with the highlight colour.
  const WordList& contextHighlightedWords() const { return contextHighlightedWords_; }
  // While a drag selection over word boxes is back on the word where it began (no several words
  // selected), that word; none otherwise. Caption views highlight its page and line.
  QBWordPtr pendingDragSelectionAnchorWord() const;
  // The caption page the caption toolbar acts on, marked on the timeline's page band, and the
  // boundary drags of caption page edges (true when the mouse-down starts one). They come with
  // the timeline's caption views; until then nothing is marked and no drag starts.
  virtual void refreshCaptionContextHighlight() {}
  virtual bool handleCaptionBoundaryMouseDown(QMouseEvent* event, QObject* captionView) {
    Q_UNUSED(event)
    Q_UNUSED(captionView)
    return false;
  }

  // --- The caption page editor (QBTimelineManager+Editor.cpp) ---
  // The window that shows the editor; set at launch. Without one no editor opens.
  void setCaptionEditorHost(CaptionEditorHost* host) { editorHost_ = host; }
  // One editor at a time: each opener does nothing while one is open (or about to open).
  bool captionEditorOpen() const { return editorOpen_; }
  // The openers: a new words override anchored 1 point wide at the playhead; a reopened override
  // over its pages; a reopened custom page over its caption view, or over its span when it has none.
  void presentWordsOverridePopoverForWords(const WordList& words, const QList<QBStyledText>& initialPageTexts,
                                           const QString& speakerNamePrefix) override;
  void reopenWordsOverridePopover(const QBCaptionWordsOverridePtr& wordsOverride, int64_t activePageIndex) override;
  void reopenCustomCaptionPopoverForPage(const QBCaptionPagePtr& page) override;
  // Closes the editor: the state says no editor is open before the change its Done makes.
  void closeCaptionEditorPopover();
  // The popover's reports: about to show (the transport and the timeline's mouse stop), closed (the
  // preview ends).
  void captionEditorWillShow();
  void captionEditorDidClose();

 signals:
  void timelineItemsReloadRequested();
  void visibleWaveformTilesRedrawRequested();
  // The scene changed: tiles came or went, or the origin moved.
  void sceneChanged();

 private:
  // Opens the request through the host, the popover noted as open first.
  void presentCaptionEditor(CaptionEditorRequest request);
  // The anchor of a page band stretch from frame to frame, at least one point wide.
  QRectF pageBandAnchor(double x, double width) const;
  CaptionEditorHost* editorHost_ = nullptr;
  bool editorOpen_ = false;
  bool hasFrameDuration() const;
  MediaTime frameDuration() const;
  // False when the tile was there already.
  bool makeItemTile(int64_t index);
  void removeItemTile(int64_t index);
  void makeWaveformTile(int64_t index);
  void styleWordView(QBTimelineWordView* view, const QBWordPtr& word, bool withFill) const;
  QBTimelineItemView* liveView(QObject* view) const;

  AppState* ad_ = nullptr;
  QPointer<QObject> timeline_;
  TimelineSurface* surface_ = nullptr;
  QPointer<QObject> playhead_;
  QPointer<QObject> timingPanel_;
  double lastMajorOrigin_;
  timelinegeometry::TileLimits tileLimits_;
  std::map<int64_t, QBTimelineTileView*> tiles_;
  std::map<int64_t, QBTimelineWaveformTileLayer*> waveformTiles_;
  std::weak_ptr<QBAudioChannel> audioChannel_;
  WordList contextHighlightedWords_;
  QBWordPtr dragSelectAnchorWord_;
  bool dragSelectionActive_ = false;
};
