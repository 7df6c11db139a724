#pragma once

#include "captions/CaptionEditorPresenter.h"
#include "captions/CaptionTimelineViews.h"
#include "model/MediaTime.h"
#include "model/QBColor.h"
#include "model/QBModelFwd.h"
#include "state/StateTypes.h"
#include "platform/system/MainQueue.h"
#include "timeline/AddWordsRules.h"
#include "timeline/BoundarySnapping.h"
#include "timeline/TimelineGeometry.h"
#include "timeline/TimelineMouse.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class QMouseEvent;
class QBShotChangeLineView;
class QBTimelineCaptionView;
class ShotChangesController;
class TimelineNeighbours;
class QBTimelineItemView;
class QBTimelineTileView;
class QBTimelineWaveformTileLayer;
class QThreadPool;
class QBTimelineWordView;
class QPointF;
class TimelineSurface;
class TimelineFrameImages;
class ShotChangePopover;
class BoundaryPopover;
class QBCaptionLayer;
class QBCaptionBoundaryDrag;
class QBCustomCaptionDrag;
class QBTimelineMinGapIndicatorView;
class QBTimelineMinDurationCapView;
class QBTimelineHintOverlayView;
class QBTimelineSelectionBandView;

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

  // Shot-change lines and their exclusion zones (QBTimelineManager+ShotChanges.cpp). Virtual so
  // that callers can be checked.
  // Rebuilds the lines of every tile from the open file's shot-change list and clears the zones.
  virtual void reloadShotChangeLines();
  // The zones of one line, hovered or dragged: they stay until the line lets them go.
  virtual void showExclusionZonesForShotChangeAtFrame(qint64 frame);
  virtual void hideContextualShotExclusionZonesForced();
  virtual void setShotChangeLineHovered(bool hovered) { shotChangeLineHovered_ = hovered; }
  bool shotChangeLineHovered() const { return shotChangeLineHovered_; }
  // The before-and-after popover of a pressed or dragged line (QBTimelineManager+Thumbnails.cpp):
  // shown once both thumbnails are stored, else deferred to when they are.
  virtual void showShotChangePopoverFromView(QObject* lineView, qint64 frame);
  virtual void updateShotChangePopoverForFrame(qint64 frame);
  virtual void dismissShotChangePopover();
  ShotChangePopover* shotChangePopover();
  // The lines of a new tile: one per shot change whose x lies in [tile x, tile x + width).
  void addShotChangeLinesToTile(QBTimelineTileView* tile);
  void refreshShotBoundaryBands() { hideContextualShotExclusionZonesForced(); }
  // Zones for a caption edge being dragged or authored, unless a line holds its own.
  void showContextualShotExclusionZones(bool startEdge, bool endEdge, qint64 minGap, qint64 rangeStart,
                                        qint64 rangeEnd, QBTimelineCaptionView* referenceView);
  void hideContextualShotExclusionZones();
  // The shot-change boundary of caption edges: 0 for open captions or without caption settings.
  qint64 shotChangeBoundaryFramesForCaptionDrag() const;
  // The zone bars on screen: two per range (above and below the page strips), in timeline
  // coordinates.
  const QList<QRectF>& shotBoundaryBars() const { return shotBoundaryBars_; }
  static QBColor shotBoundaryBarColor();
  // The controller the lines and the tile menu edit the shot changes through.
  ShotChangesController* shotChangesController() const { return shotChanges_; }
  void setShotChangesController(ShotChangesController* controller) { shotChanges_ = controller; }
  // The last frame of the file, the bound of scrubs and of line drags.
  qint64 scrollScrubLastFrame() const;

  // The pictures of frames: the popovers' thumbnails and the seam previews' full frames
  // (QBTimelineManager+Thumbnails.cpp), made when first asked for.
  TimelineFrameImages* frameImages();
  void schedulePrecacheOfVisibleBoundaryThumbnails();
  void prefetchThumbnailsForBoundaryFrame(qint64 frame);
  // Fetches the seam preview's frames of the splits a drag of this word seam may reach (three words
  // each way) by trying each split and putting the pages back exactly; saves nothing
  // (QBTimelineManager+Thumbnails.cpp).
  void warmDualPreviewForSeamLeftPage(const QBCaptionPagePtr& left, const QBCaptionPagePtr& right);
  // The minimum-gap indicator of one group of frames (QBTimelineManager+Indicators.cpp): the cap
  // frames it shows as given, none while hidden.
  void showMinGapIndicatorWithCapFrames(qint64 from, qint64 to, QBTimelineCaptionView* reference);
  void hideMinGapIndicator();
  // The indicator of an edge dragged toward its neighbour: from the neighbour's facing edge to the
  // minimum gap beyond it; hidden without a neighbour or a gap.
  void updateMinGapIndicatorForDragTowardNeighbour(const QBCaptionPagePtr& neighbour, bool isStartEdge, qint64 minGap,
                                                   QBTimelineCaptionView* reference);
  const std::optional<std::pair<qint64, qint64>>& minGapIndicatorCapFrames() const { return minGapIndicatorCapFrames_; }
  const std::optional<QPointF>& authoringHintPoint() const { return hintPoint_; }
  // --- Authoring a custom caption (QBTimelineManager+Authoring.cpp) ---
  // The page with the latest end at or before the frame and the one with the earliest start at or
  // after it (the earlier in the file's order on equal frames); either may be none.
  std::pair<QBCaptionPagePtr, QBCaptionPagePtr> authoringBoundingPagesForFrame(qint64 frame) const;
  // The free stretch around the frame where a custom caption may be made: the minimum gap kept from
  // the bounding pages, words bounding it at their ends. False (start = end = frame) inside a page
  // or a word, or when the stretch is empty; [0, largest] without pages or words.
  bool customCaptionAuthoringGapForFrame(qint64 frame, qint64* startFrame, qint64* endFrame) const;
  // The minimum-gap indicator of a cursor resting at the frame: one group over the space between
  // two pages closer than twice the gap, else the gap next to each page the frame lies within;
  // hidden without a gap, a reference view or a group; unchanged inside a page.
  void updateAuthoringMinGapIndicatorForCursorFrame(qint64 frame);
  bool timelinePointIsOverCaptionView(const QPointF& point) const;
  // The add-caption hint at a resting pointer in the custom-caption band: shown at the pointer's
  // frame, with the shot-change zones of its free gap, only while paused on an editable file of
  // closed captions, off the caption views, in a free gap and not near another shot change.
  void updateCustomCaptionHintForTimelinePoint(const QPointF& point);
  // Playback started: the dwell stops and both hints, the indicator, the zones, the shot-change
  // popover and the line's hover go.
  void hideCaptionAuthoringHints();
  // Hide the hint's view and forget its point (QBTimelineManager+Indicators.cpp).
  void hideAddWordsHint();
  void hideCustomCaptionHint();
  // The pages' caption view the guides of an authoring gap around the frame are drawn against: the
  // preceding page's, else the following page's; none when neither has a view.
  QBTimelineCaptionView* authoringReferenceViewForFrame(qint64 frame) const;
  // A press in the page-strip band (closed captions, paused, editable file): the drag that marks
  // out a new custom caption in the free stretch around the press (QBCustomCaptionDrag.h). The
  // press is always taken: without a free stretch the drag shows and does nothing.
  timelinemouse::DragPtr runCustomCaptionSelectionDragFromTimelineX(double x, double pointsPerFrame);
  // The band of a custom caption's span on the page-strip band (the brand colour at half opacity,
  // radius 5), painted below the items: while dragged, and kept as the selection while its editor
  // is open. Shown from frame to frame; kept; removed.
  void showCustomCaptionBand(qint64 startFrame, qint64 endFrame, double pointsPerFrame);
  void keepCustomCaptionSelection() { customCaptionSelectionKept_ = customCaptionBandShown_; }
  void clearCustomCaptionSelection();
  // The band on screen (null when none), and the same only once kept as the selection.
  QBTimelineItemView* customCaptionBandView() const;
  QBTimelineItemView* customCaptionSelectionView() const {
    return customCaptionSelectionKept_ ? customCaptionBandView() : nullptr;
  }

  // --- Adding words in a gap (QBTimelineManager+AddWords.cpp) ---
  // Frames where no selection may start: inside a word (its start inclusive, its end exclusive) or
  // inside a non-speech page (custom text in its first line and no words override).
  bool addWordsFrameIsInsideWord(qint64 frame) const;
  static bool captionPageIsNonSpeech(const QBCaptionPagePtr& page);
  bool addWordsFrameIsInsideNonSpeechPage(qint64 frame) const;
  // The hint at the pointer's frame, once the pointer has dwelt in the band: hidden while playing,
  // viewing only, without a timeline scale, outside the band or on a blocked frame.
  void updateAddWordsHintForTimelinePoint(const QPointF& point);
  // A press in the add-words band: the drag that selects frames in the gap around it (bounded by
  // the neighbouring words and non-speech pages and by the media's end), or none on a blocked
  // frame. A release on a non-empty span keeps it selected and presents the popover for it.
  timelinemouse::DragPtr runAddWordsSelectionDragFromTimelineX(double x, double pointsPerFrame);
  // Removes the selection band; both frames become 0.
  void clearAddWordsSelection();
  qint64 addWordsSelectionStartFrame() const { return addWordsSelectionStartFrame_; }
  qint64 addWordsSelectionEndFrame() const { return addWordsSelectionEndFrame_; }
  // The band while and after a drag (null when none), in timeline coordinates.
  QBTimelineItemView* addWordsSelectionView() const;
  // Opens the add-words popover over the selected frames; the window's presenter does the showing.
  virtual void presentAddWordsPopoverForStartFrame(qint64 startFrame, qint64 endFrame, double pointsPerFrame);

  // --- The previews of a caption boundary (QBTimelineManager+Previews.cpp) ---
  // The thumbnail with the page's caption over it, as it would show at that frame: a closed
  // caption drawn by a fresh caption layer, an open one as its renderer's still image. Unchanged
  // (possibly null) without both an image and a page.
  QImage compositeThumbnail(const QImage& image, const QBCaptionPagePtr& page) const;
  // The dual preview of a word seam drag: the caption layer's top and bottom halves show these
  // frames (the left page's last, the right page's first). Stored frames go in at once; the others
  // are fetched and go in when they arrive, while the layer still wants them.
  void requestDualPreviewTopFrame(qint64 topFrame, qint64 bottomFrame);
  qint64 dualPreviewWantedTopFrame() const { return dualPreviewWantedTopFrame_; }
  qint64 dualPreviewWantedBottomFrame() const { return dualPreviewWantedBottomFrame_; }
  // A seam drag waits (from its press) for both wanted frames before the layer turns to the dual
  // preview; the end of the drag stops the wait.
  void setDualPreviewActivationPending(bool pending);
  bool dualPreviewActivationPending() const { return dualPreviewActivationPending_; }
  // Turns the layer to the dual preview once both wanted frames are stored (open captions' own
  // layer is hidden meanwhile).
  void maybeActivatePendingDualPreview();
  // The boundary popover of a drag: its content follows these calls; a window shows it.
  BoundaryPopover* boundaryPopover();
  // Anchored at the edge's timeline x on the top of the caption view, at offset 0.
  void showBoundaryPopoverFromCaptionView(QBTimelineCaptionView* view, double edgeX, qint64 leftFrame,
                                          qint64 rightFrame, double separation, const QBCaptionPagePtr& leftPage,
                                          const QBCaptionPagePtr& rightPage);
  void layoutBoundaryPopoverContentForSeparation(double separation);
  void updateBoundaryPopoverLeftFrame(qint64 leftFrame, qint64 rightFrame);
  void updateBoundaryPopoverOffsetFrames(qint64 frames);
  void setBoundaryPopoverArrowX(double x);
  void dismissBoundaryPopover();

  // The neighbours the mouse reaches: the player, the selection, the panels.
  TimelineNeighbours* neighbours() const;
  void setNeighbours(TimelineNeighbours* neighbours) { neighbours_ = neighbours; }

  // The hover (QBTimelineManager+Mouse.cpp). Each cursor update clears the hover marks first.
  void clearHoveredCaptionRegions();
  void updateCaptionCursorForTimelinePoint(const QPointF& point);
  void timelineMouseMovedToPoint(const QPointF& point);
  void hoverDwellElapsed();
  void timelineMouseExited();
  timelinemouse::HoverCursor hoverCursorType() const { return hoverCursorType_; }
  bool hoverBandDwelt() const { return hoverBandDwelt_; }
  bool hoverDwellPending() const { return hoverDwell_.isPending(); }
  // The player started or stopped.
  void playerRateChanged(bool playing);

  // A press at a timeline point: the topmost item that takes it (a shot-change line's ruler part,
  // a word box, a caption view, each also beyond its tile's edge), else the bands. The drag that
  // follows, or none when nothing took the press (the event then goes on).
  timelinemouse::DragPtr mouseDownAtTimelinePoint(const QPointF& point, int clickCount);
  // The ruler part of a shot-change line lies under the point (the pointer shows resize there).
  bool shotChangeLineTakesPoint(const QPointF& point) const { return shotChangeLineAt(point, true) != nullptr; }
  // The bands' side of a press that no item took (the seek band acts on the release only).
  // On a caption view that did not take the press, only a drag that starts a new caption takes it
  // from the view.
  timelinemouse::DragPtr timelineMouseDownAtPoint(const QPointF& point, bool onCaptionView = false);
  // The context menu at a timeline point: the topmost item's, else its tile's; empty for none.
  timelinemouse::Menu menuAtTimelinePoint(const QPointF& point);
  // The tool tip at a timeline point (the zones of the caption views as last drawn).
  QString toolTipAtTimelinePoint(const QPointF& point) const;
  // The scroll scrub: true when the event was consumed.
  bool timelineScrollWheel(const timelinemouse::ScrollEvent& event);
  void advanceScrollScrubSeek();
  void endScrollScrub();
  bool scrollScrubIsActive() const { return scrub_.active; }
  qint64 scrollScrubTargetFrame() const { return scrub_.targetFrame; }
  double scrollScrubResidualPoints() const { return scrub_.residual; }
  bool scrollScrubSeekInFlight() const { return scrub_.seekInFlight; }
  // The shot-change menu of a tile at a timeline x; empty when it offers nothing.
  timelinemouse::Menu shotChangeMenuForTile(const QBTimelineTileView* tile, double timelineX);
  // A timeline x to a frame: nearest, halves away from zero, never below 0.
  qint64 frameForTimelineX(double x) const;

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
  // The context highlight (QBTimelineManager+Selection.cpp): the words the caption toolbar acts
  // on (the drag's anchor, else a multi-word selection, else the current word while the toolbar
  // has a page) take the highlight fill; their caption views are drawn again.
  virtual void refreshCaptionContextHighlight();
  // The drag selection over word boxes: a press on a word, the pointer's timeline x as it moves,
  // the release (true when the drag made a multi-word selection). The run never leaves the
  // speaker range of the word where it began.
  void beginPotentialWordDragSelectionFromWord(const QBWordPtr& word);
  void continueWordDragSelectionToTimelineX(double x);
  bool endWordDragSelection();
  bool dragSelectionActive() const { return dragSelectionActive_; }
  // The boundary drags of caption pages (QBCaptionBoundaryDrag.cpp): true when the press on the
  // caption view starts one. The press point is the one `mouseDownAtTimelinePoint` is handling; the
  // drag it starts is taken by that press (`takeCaptionBoundaryDrag`) and follows the mouse.
  virtual bool handleCaptionBoundaryMouseDown(QMouseEvent* event, QObject* captionView);
  std::unique_ptr<QBCaptionBoundaryDrag> takeCaptionBoundaryDrag();
  // Moves the split of two consecutive lines of the page so that the word starts the right one
  // (never emptying either line), lays the view out again and shows the captions at the player's
  // time.
  void applySplitWord(const QBWordPtr& word, const QBCaptionPagePtr& page, qsizetype leftLineIndex,
                      qsizetype rightLineIndex, QBTimelineCaptionView* view);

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
  // The editor of a new custom caption over the frames, standing on their band: Done removes the
  // band, closes the editor and makes the caption's pages from the cards; typing previews the
  // active card over the video with its reading speed over the span.
  void presentCustomCaptionPopoverForStartFrame(qint64 startFrame, qint64 endFrame, double pointsPerFrame);
  // Closes the editor: the state says no editor is open before the change its Done makes.
  void closeCaptionEditorPopover();
  // The popover's reports: about to show (the transport and the timeline's mouse stop), closed (the
  // preview ends).
  void captionEditorWillShow();
  void captionEditorDidClose();

  // --- Boundary snapping (QBTimelineManager+Snapping.cpp) and the indicators on the timeline
  // (QBTimelineManager+Indicators.cpp) ---
  // What a boundary drag takes from the open file at its press, so that no step of it converts or
  // sorts: the minimum gap (doubled above 30 frames a second), the drag's shot-change boundary (0
  // for open captions), the cuts, the source words' frames and the media's end in frames.
  boundarysnap::SnapContext boundarySnapContext() const;
  // The minimum gap between caption pages in frames, doubled above 30 frames a second; 0 without
  // caption settings.
  qint64 minGapFramesForCaptionEdges() const;
  // The frame a page edge lands on for a timeline x: its start for the start-edge region, its end
  // for any other; bounded by the neighbours with a view, the page itself, a sound caption's speech
  // and the media's end, then snapped around the cuts.
  qint64 snappedPageStripFrameForTimelineX(double x, const QBCaptionPagePtr& page, int region,
                                           const boundarysnap::SnapContext& context) const;
  // Writes the edge of the region (start or end edge; any other region leaves the page as it is),
  // lays the page's view out again, shows the captions at the player's time and empties the
  // statistics panel.
  void applyPageStripFrame(qint64 frame, const QBCaptionPagePtr& page, int region);
  // The frame of a join's controlled edge (the left page's end, else the right page's start).
  qint64 snappedJoinFrameForTimelineX(double x, const QBCaptionPagePtr& left, const QBCaptionPagePtr& right,
                                      bool controlledIsEndEdge, const boundarysnap::SnapContext& context) const;
  // Writes both edges of a join, the other edge exactly the minimum gap away.
  void applyJoinFrame(qint64 frame, const QBCaptionPagePtr& left, const QBCaptionPagePtr& right,
                      bool controlledIsEndEdge);
  // The splits of the word seam between the left page's last line and the right page's first line
  // (none when either has no words), and the write of one of them into the pages; the delta-0
  // split puts both pages back exactly.
  std::vector<boundarysnap::SeamSnapState> sharedBoundarySnapStatesForLeftPage(const QBCaptionPagePtr& left,
                                                                               const QBCaptionPagePtr& right) const;
  void applySharedBoundarySnapState(const boundarysnap::SeamSnapState& state, const QBCaptionPagePtr& left,
                                    const QBCaptionPagePtr& right);
  // The minimum-gap indicator over several groups of frames (each of at least two different
  // frames; the others are dropped): from the earliest to the latest frame of the groups, over the
  // reference view's page strip. Hidden without a reference view, a group or a timeline scale.
  void showMinGapIndicatorWithCapFrameGroups(std::vector<std::vector<qint64>> groups,
                                             QBTimelineCaptionView* reference);
  // The dashed cap where a page would reach its minimum duration, on the page-strip band: starting
  // at the frame's x for a front cap, ending there otherwise.
  void showMinDurationCapAtFrame(qint64 frame, bool isFrontCap, double pointsPerFrame);
  void hideMinDurationCap();
  // The views, made on first use (null before); shown or not.
  QBTimelineMinGapIndicatorView* minGapIndicatorView() const { return minGapIndicatorView_; }
  QBTimelineMinDurationCapView* minDurationCapView() const { return minDurationCapView_; }
  bool minGapIndicatorShown() const { return minGapIndicatorShown_; }
  bool minDurationCapShown() const { return minDurationCapShown_; }
  // The authoring hints, made on first use: 280 points wide from the timeline's bottom to the top of
  // their band (the add-words band, or the page-strip band for a custom caption), a bracket over the
  // band and "DRAG TO ADD WORDS →" / "DRAG TO ADD CAPTION →" in it.
  QBTimelineHintOverlayView* buildAddWordsHintView();
  QBTimelineHintOverlayView* buildCustomCaptionHintView();
  // Shows a hint with its left edge at a frame's x, its bracket shown or not (a drag under way shows
  // only the words).
  void showAddWordsHintAtFrame(qint64 frame, bool withBracket = true);
  void showCustomCaptionHintAtFrame(qint64 frame, bool withBracket = true);
  QBTimelineHintOverlayView* addWordsHintView() const { return addWordsHintView_; }
  QBTimelineHintOverlayView* customCaptionHintView() const { return customCaptionHintView_; }
  // The indicators and hints on screen, their frames in timeline coordinates (x from media time 0,
  // y up), painted over the items and the exclusion zones.
  QList<QBTimelineItemView*> indicatorViews() const;

 signals:
  void timelineItemsReloadRequested();
  void visibleWaveformTilesRedrawRequested();
  // The scene changed: tiles came or went, or the origin moved.
  void sceneChanged();
  // The pointer's shape over the timeline changed.
  void hoverCursorChanged(timelinemouse::HoverCursor cursor);
  // A drag selected frames to add words to; the window's presenter opens the popover for them.
  void addWordsPopoverRequested(qint64 startFrame, qint64 endFrame, double pointsPerFrame);
  // The caption editor popovers are to close: the window's presenter closes an open add-words one.
  void addWordsPopoverCloseRequested();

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
  // The waveform tiles' background renders; waited for before the tiles go.
  std::unique_ptr<QThreadPool> waveformTileRenders_;
  std::weak_ptr<QBAudioChannel> audioChannel_;
  WordList contextHighlightedWords_;
  QBWordPtr dragSelectAnchorWord_;
  bool dragSelectionActive_ = false;

  // The mouse.
  struct ScrollScrub {
    bool active = false;
    qint64 targetFrame = 0;
    qint64 seekedFrame = 0;
    double residual = 0;
    bool gestureContinues = false;
    bool seekInFlight = false;
  };
  void setHoverCursor(timelinemouse::HoverCursor cursor);
  bool isPlaying() const;
  void seekToMilliseconds(qint64 milliseconds);
  // The topmost shot-change line under a timeline point (its ruler part only when `interactive`).
  QBShotChangeLineView* shotChangeLineAt(const QPointF& point, bool interactive) const;
  QBTimelineTileView* tileAtTimelineX(double x) const;
  // The topmost item that takes the mouse at a timeline point, with the point in its coordinates.
  struct ItemHit {
    QBTimelineItemView* item;
    QPointF local;
  };
  std::optional<ItemHit> topmostItemAt(const QPointF& point) const;
  void showZoneRanges(const std::vector<timelinegeometry::FrameRange>& ranges, const QBTimelineCaptionView* reference);

  TimelineNeighbours* neighbours_ = nullptr;
  ShotChangesController* shotChanges_ = nullptr;
  timelinemouse::HoverCursor hoverCursorType_ = timelinemouse::HoverCursor::Arrow;
  MainQueue::Token hoverDwell_;
  QPointF hoverDwellPoint_;
  bool hoverBandDwelt_ = false;
  std::weak_ptr<QBCaptionPage> lastWarmedSeamRightPage_;
  std::optional<std::pair<qint64, qint64>> minGapIndicatorCapFrames_;
  std::optional<QPointF> hintPoint_;
  // The source words' frames the authoring lookups scan, taken at each rest of the pointer.
  mutable std::optional<boundarysnap::SnapContext> authoringContext_;
  const boundarysnap::SnapContext& authoringContext() const;
  QPointer<QBShotChangeLineView> hoveredLineView_;
  ScrollScrub scrub_;
  // The boundary drag a caption view's press started, until the press takes it.
  std::unique_ptr<QBCaptionBoundaryDrag> boundaryDrag_;
  QPointF boundaryPressPoint_;
  bool shotChangeLineHovered_ = false;
  QList<QRectF> shotBoundaryBars_;
  struct FrameImagesHost;
  std::shared_ptr<FrameImagesHost> frameImagesHost_;  // shared: its type is complete only where it is made
  TimelineFrameImages* frameImages_ = nullptr;
  ShotChangePopover* shotChangePopover_ = nullptr;
  // The previews of a caption boundary.
  struct PreviewHost;
  std::shared_ptr<PreviewHost> previewHost_;  // shared: its type is complete only where it is made
  BoundaryPopover* boundaryPopover_ = nullptr;
  qint64 dualPreviewWantedTopFrame_ = -1;
  qint64 dualPreviewWantedBottomFrame_ = -1;
  bool dualPreviewActivationPending_ = false;
  QBCaptionLayer* dualPreviewLayer() const;
  // A seam preview's frame arrived (stored already): the layer takes it while it still wants it.
  void dualPreviewFrameDelivered(qint64 frame);

  // Boundary snapping and the indicators.
  qint64 lastWordEndFrameOf(const QBCaptionPage& page) const;
  // After a boundary moved: the captions shown at the player's time, the statistics panel emptied.
  void showMovedBoundary();
  // Makes an indicator view, its marks passed on as scene changes.
  template <typename View>
  View* makeIndicatorView();
  QBTimelineMinGapIndicatorView* minGapIndicatorView_ = nullptr;
  QBTimelineMinDurationCapView* minDurationCapView_ = nullptr;
  bool minGapIndicatorShown_ = false;
  bool minDurationCapShown_ = false;
  QBTimelineHintOverlayView* makeHintView(double bandBottomY, const QString& text);
  // Takes an indicator off the timeline (it repaints only when one was shown).
  void hideIndicator(bool& shown);
  void showHintAtFrame(QBTimelineHintOverlayView* hint, bool& shown, qint64 frame, bool withBracket);
  QBTimelineHintOverlayView* addWordsHintView_ = nullptr;
  QBTimelineHintOverlayView* customCaptionHintView_ = nullptr;
  bool addWordsHintShown_ = false;
  bool customCaptionHintShown_ = false;

  // Adding words in a gap.
  std::vector<addwords::FrameSpan> addWordsBlockedSpans() const;
  // The blocked spans as the hover asks them, made on first use and made again when the timeline's
  // items are reloaded, a page's view is refreshed, another file opens, the word or page list is
  // replaced, or a word's or page's times changed in place (the records' change count moved).
  const addwords::BlockedFrames& addWordsBlockedFrames() const;
  void forgetAddWordsBlockedFrames() const { addWordsBlockedFrames_.reset(); }
  struct BlockedFramesSource {
    const void* words = nullptr;
    size_t wordCount = 0;
    const void* pages = nullptr;
    size_t pageCount = 0;
    uint64_t timesRevision = 0;
    bool operator==(const BlockedFramesSource&) const = default;
  };
  BlockedFramesSource addWordsBlockedFramesSource() const;
  mutable std::optional<addwords::BlockedFrames> addWordsBlockedFrames_;
  mutable BlockedFramesSource addWordsBlockedFramesFrom_;
  void setAddWordsSelectionBand(qint64 startFrame, qint64 endFrame, double pointsPerFrame);
  QBTimelineSelectionBandView* addWordsSelectionView_ = nullptr;
  bool addWordsSelectionShown_ = false;
  qint64 addWordsSelectionStartFrame_ = 0;
  qint64 addWordsSelectionEndFrame_ = 0;

  // A new custom caption's band.
  // The custom-caption drag of a press, none without a free stretch around it.
  std::unique_ptr<QBCustomCaptionDrag> beginCustomCaptionDrag(double x, double pointsPerFrame);
  QBTimelineSelectionBandView* customCaptionBand_ = nullptr;
  // A drag's selection band (made on first use) in the brand colour at half opacity, over the
  // frames, its bottom at the y given.
  void placeSelectionBand(QBTimelineSelectionBandView*& band, qint64 startFrame, qint64 endFrame,
                          double pointsPerFrame, double bottomY, double height);
  bool customCaptionBandShown_ = false;
  bool customCaptionSelectionKept_ = false;
};
