/*
 * Keeps the scrolling timeline filled with views for the stretch around the window, and answers
 * where words and caption pages lie on it. The playhead time gives the scroll origin; once that
 * has moved far enough, tiles that left the span are dropped and those that entered it are built.
 * An item tile covers ten seconds and holds word and caption views, a waveform tile covers one
 * second. Words and pages point to their views, which is how reloads, refreshes and hit tests get
 * from the model to the screen. A new file must be reset before tiles are built for it, because
 * the reset derives the tile limits from its duration.
 */
#include "QBTimelineManager.h"

#include "captions/QBCaptionsManager.h"
#include "model/QBAudioChannel.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "timeline/QBCaptionBoundaryDrag.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/MainQueue.h"
#include "state/AppState.h"
#include "timeline/QBTimelineWaveformTileLayer.h"
#include "timeline/QBShotChangeLineView.h"
#include "timeline/QBTimelineCaptionView.h"
#include "timeline/TimelineItemViews.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tg = timelinegeometry;

// The last tiled origin starts at the largest double, far from any real origin, so the first
// position update builds tiles.
QBTimelineManager::QBTimelineManager(QObject* parent)
    : QObject(parent),
      lastMajorOrigin_(std::numeric_limits<double>::max()),
      waveformTileRenders_(std::make_unique<QThreadPool>()) {}

QBTimelineManager::~QBTimelineManager() {
  // Renders not yet started never start; the running ones draw one second of waveform and end.
  waveformTileRenders_->clear();
  // The wait comes before the deletes, so no render is still running when the tile layers go.
  waveformTileRenders_->waitForDone();
  for (auto& [index, tile] : tiles_) delete tile;
  for (auto& [index, layer] : waveformTiles_) delete layer;
}

void QBTimelineManager::bindTimeline(QObject* timeline, TimelineSurface* surface, QObject* playhead,
                                     QObject* timingPanel) {
  timeline_ = timeline;
  surface_ = surface;
  playhead_ = playhead;
  timingPanel_ = timingPanel;
}

MediaTime QBTimelineManager::frameDuration() const {
  // Without an open file the duration is invalid, and that value is passed on to the time and
  // point conversions that ask for it.
  const QBFilePtr& file = ad_ ? ad_->currentFile() : nullptr;
  return file ? file->videoFrameDuration() : MediaTime::invalid();
}

double QBTimelineManager::timelineXForMilliseconds(int64_t milliseconds) const {
  return tg::xForMilliseconds(milliseconds, frameDuration());
}

int64_t QBTimelineManager::liveItemCount() const {
  // Each tile counts as one item and each view in an item tile as another. Three waveform tiles
  // and two item tiles with five views each give 3 + 2 * (1 + 5) = 15.
  int64_t count = static_cast<int64_t>(waveformTiles_.size());
  for (const auto& [index, tile] : tiles_) count += 1 + tile->views().size();
  return count;
}

// ---------------------------------------------------------------------------------------------
// Position and tiles

void QBTimelineManager::invalidateTimelinePosition() { lastMajorOrigin_ = std::numeric_limits<double>::max(); }

void QBTimelineManager::updateTimelinePosition(const MediaTime& time) {
  if (!ad_) return;
  const MediaPlayer* player = ad_->player();
  // A missing player counts as paused.
  const bool paused = !player || player->rate() == 0.0f;
  const double x = tg::playheadX(time, paused, frameDuration());
  const double origin = tg::originForPlayheadX(x, surface_ ? surface_->halfWindowWidth() * 2 : 0);
  if (surface_) {
    const double old = surface_->origin();
    surface_->setOrigin(origin);
    // The indicator is hidden only when the origin really changes, so repeated updates at the same
    // time leave it up.
    if (old != origin) hideMinGapIndicator();
  }
  // The comparison is with the origin of the last retiling, not of the last update. Small steps
  // therefore add up until they are worth a retile, and the origin is recorded only then.
  if (tg::scrollNeedsRetile(origin, lastMajorOrigin_)) {
    timelineScrollChanged();
    lastMajorOrigin_ = origin;
  }
  emit sceneChanged();
}

void QBTimelineManager::timelineScrollChanged() {
  if (!ad_) return;
  schedulePrecacheOfVisibleBoundaryThumbnails();
  const double origin = surface_ ? surface_->origin() : 0;
  const double visible = surface_ ? surface_->visibleWidth() : 0;
  const double width = surface_ ? surface_->width() : 0;
  const tg::TileSpan span = tg::tileSpanForView(origin, visible, width, tileLimits_, frameDuration());

  for (auto it = waveformTiles_.begin(); it != waveformTiles_.end();) {
    if (it->first < span.waveformFirst || it->first > span.waveformLast) {
      // The layer is freed before its entry is erased, and erase hands back the next entry, which
      // keeps the walk valid.
      delete it->second;
      it = waveformTiles_.erase(it);
    } else {
      ++it;
    }
  }
  // The whole span is asked for; indexes that already have a tile return at once.
  for (int64_t j = span.waveformFirst; j <= span.waveformLast; ++j) makeWaveformTile(j);

  // Leaving tiles are collected first, because removing one erases it from the map being walked.
  std::vector<int64_t> leaving;
  for (const auto& [index, tile] : tiles_) {
    // A tile holds the items that start in it, and one of them may run on into the span from the
    // left. Being outside the span is therefore not enough: the latest end of its children is
    // weighed against the span's left edge.
    if ((index < span.itemFirst || index > span.itemLast) && tg::itemTileOutOfSpanGoes(tile->latestChildEndMs(), span.leftMs))
      leaving.push_back(index);
  }
  for (int64_t index : leaving) removeItemTile(index);
  std::vector<int64_t> made;
  for (int64_t i = span.itemFirst; i <= span.itemLast; ++i)
    if (makeItemTile(i)) made.push_back(i);
  // The caption views next to a tile that came or went reach across it (connectors and the room
  // of their move triangles): draw them again.
  made.insert(made.end(), leaving.begin(), leaving.end());
  for (int64_t index : made) {
    for (const int64_t neighbour : {index - 1, index + 1}) {
      const auto found = tiles_.find(neighbour);
      if (found == tiles_.end()) continue;
      for (QBTimelineItemView* view : found->second->views())
        if (qobject_cast<QBTimelineCaptionView*>(view)) view->update();
    }
  }
  emit sceneChanged();
}

namespace {

// The items whose start lies in [from, to), by binary search on the start (the lists are ordered
// by start).
template <typename Ptr>
std::pair<typename std::vector<Ptr>::const_iterator, typename std::vector<Ptr>::const_iterator> startingIn(
    const std::vector<Ptr>& items, int64_t from, int64_t to) {
  // Both searches find the first start not below their bound, so the range includes from and
  // excludes to. With 1000 and 2000, starts of 1000 and 1999 are in and 2000 falls to the next
  // tile; no item lands in two tiles. The second search begins at the first result, so to must not
  // be less than from.
  const auto byStart = [](const Ptr& item, int64_t value) { return item->start() < value; };
  const auto first = std::lower_bound(items.begin(), items.end(), from, byStart);
  const auto last = std::lower_bound(first, items.end(), to, byStart);
  return {first, last};
}

}  // namespace

// Builds the tile and the views of everything that starts in it, and returns false if it already
// exists, so the caller redraws neighbours only for new tiles. The state must be set: it is used
// here without a check, and timelineScrollChanged returns early without it.
bool QBTimelineManager::makeItemTile(int64_t index) {
  if (tiles_.count(index)) return false;
  auto* tile = new QBTimelineTileView();
  tile->setTileIndex(index);
  const double tileWidth = qbtime::convertCMTimeToPoints(MediaTime::make(10, 1), frameDuration());
  tile->setFrame(QRectF(static_cast<double>(index) * tileWidth, 0, tileWidth, tg::timelineHeightPts));
  addShotChangeLinesToTile(tile);
  const double tileX = tile->frame().x();
  const int64_t from = tg::itemTileMilliseconds * index;
  const int64_t to = from + tg::itemTileMilliseconds;

  if (ad_->words()) {
    const auto [first, last] = startingIn(*ad_->words(), from, to);
    for (auto it = first; it != last; ++it) {
      const QBWordPtr& word = *it;
      auto* view = new QBTimelineWordView();
      view->setAd(ad_);
      view->setWord(word);
      styleWordView(view, word, true);
      view->setCornerRadius(QBTimelineCaptionView::cornerRadius);
      // A word may end past the tile's own edge. Recording its end lets the scroll code keep the
      // tile while the word still reaches into the span.
      tile->raiseLatestChildEndMs(word->end());
      tile->addView(view);
      // Item frames are relative to their tile. In a tile at x 1000, a word running from 1040 to
      // 1075 gets x 40 and width 35.
      const double x = timelineXForMilliseconds(word->start());
      view->setFrame(QRectF(x - tileX, tg::wordViewY, timelineXForMilliseconds(word->end()) - x, tg::wordViewHeight));
      word->setTimelineWordView(view);
      connect(view, &QBTimelineItemView::marked, this, &QBTimelineManager::sceneChanged);
    }
  }
  // On the timeline from here on, so that the page views below are placed in it.
  tiles_[index] = tile;
  if (ad_->captionPages()) {
    const auto [first, last] = startingIn(*ad_->captionPages(), from, to);
    for (auto it = first; it != last; ++it) {
      const QBCaptionPagePtr& page = *it;
      auto* view = new QBTimelineCaptionView();
      view->setAd(ad_);
      tile->raiseLatestChildEndMs(page->end());
      tile->addView(view);
      const double x = timelineXForMilliseconds(page->start());
      // This frame spans the page's own times only. The refresh below widens it when the words
      // reach further.
      view->setFrame(QRectF(x - tileX, tg::captionViewY, timelineXForMilliseconds(page->end()) - x,
                            QBTimelineCaptionView::captionViewHeight));
      view->setCaptionPage(page);
      // The refresh finds the view through the page, so this link has to be set before it.
      page->setTimelineCaptionView(view);
      connect(view, &QBTimelineItemView::marked, this, &QBTimelineManager::sceneChanged);
      if (QBCaptionsManager* captions = ad_->captionsManager()) captions->ensureMoveIndicatorsForCaptionPage(page);
      refreshCaptionViewForPage(page);
    }
  }
  return true;
}

void QBTimelineManager::removeItemTile(int64_t index) {
  const auto found = tiles_.find(index);
  if (found == tiles_.end()) return;
  QBTimelineTileView* tile = found->second;
  // The loop runs over a copy, since removeView changes the tile's own list.
  for (QBTimelineItemView* view : QList<QBTimelineItemView*>(tile->views())) {
    if (auto* wordView = qobject_cast<QBTimelineWordView*>(view)) {
      // The link is cut on both sides, so the word does not lead to a view that has left the
      // timeline.
      if (QBWordPtr word = wordView->word()) word->setTimelineWordView(nullptr);
      wordView->setWord(nullptr);
    }
    tile->removeView(view);
  }
  // The tile leaves the map before it is retired, and from then on liveView no longer accepts its
  // views.
  tiles_.erase(found);
  tile->retire();
}

void QBTimelineManager::makeWaveformTile(int64_t index) {
  if (waveformTiles_.count(index)) return;
  auto* layer = new QBTimelineWaveformTileLayer();
  layer->setAd(ad_);
  // All tiles render on the manager's own pool, which is what lets the destructor cancel and wait
  // for them in one place.
  layer->setRenderQueue(waveformTileRenders_.get());
  const double secondWidth = qbtime::convertCMTimeToPoints(MediaTime::make(1, 1), frameDuration());
  layer->setFrame(QRectF(static_cast<double>(index) * secondWidth, 0, secondWidth, tg::timelineHeightPts));
  // A picture rendered in the background must reach the screen even when nothing else moves.
  connect(layer, &QBTimelineWaveformTileLayer::imageChanged, this, &QBTimelineManager::sceneChanged);
  const QBAudioChannelPtr channel = audioChannel();
  // Without waveform data the tile is still placed, but empty; redrawVisibleWaveformTiles asks for
  // its picture later.
  if (channel && !channel->waveformData().isEmpty()) layer->drawWaveformInBackground();
  waveformTiles_[index] = layer;
}

void QBTimelineManager::clearTimelineTilesIncludingWaveform(bool includingWaveform) {
  if (!ad_) return;
  // Whole tiles go; their views stay attached to their words and pages until they are freed.
  for (auto& [index, tile] : tiles_) tile->retire();
  tiles_.clear();
  // Reloading words and pages keeps the waveform pictures. Resetting for a file drops them as
  // well.
  if (includingWaveform) {
    for (auto& [index, layer] : waveformTiles_) delete layer;
    waveformTiles_.clear();
  }
  emit sceneChanged();
}

// ---------------------------------------------------------------------------------------------
// Reloads

void QBTimelineManager::reloadTimelineItems() {
  forgetAddWordsBlockedFrames();
  // The old tiles must go first, because makeItemTile skips an index that is still in the map. The
  // scroll handler is then called directly, so the rebuild happens however little the timeline has
  // moved.
  clearTimelineTilesIncludingWaveform(false);
  timelineScrollChanged();
  refreshShotBoundaryBands();
  emit timelineItemsReloadRequested();
}

void QBTimelineManager::reloadTimelineItemsForWords(const WordList& words) {
  forgetAddWordsBlockedFrames();
  // The request goes out at once, even for an empty list; the views of the words are updated
  // later, from the main queue.
  emit timelineItemsReloadRequested();
  if (!ad_ || words.empty()) return;
  // Weak references let words freed before the posted block runs drop out instead of being kept
  // alive by it.
  std::vector<std::weak_ptr<QBWord>> pending(words.begin(), words.end());
  MainQueue::post(this, [this, pending = std::move(pending)] {
    QList<QBTimelineCaptionView*> captionViews;
    for (const auto& weak : pending) {
      const QBWordPtr word = weak.lock();
      if (!word) continue;
      if (QBCaptionPagePtr page = word->captionPage()) {
        if (auto* view = qobject_cast<QBTimelineCaptionView*>(page->timelineCaptionView().data());
            view && !captionViews.contains(view))
          captionViews.append(view);
      }
      auto* view = qobject_cast<QBTimelineWordView*>(word->timelineWordView().data());
      if (!view) continue;
      QBTimelineTileView* tile = view->tile();
      // The fill is left as it is; only border and opacity follow the word's new state.
      styleWordView(view, word, false);
      view->clearStaticTextCache();
      const double tileX = tile ? tile->frame().x() : 0;
      if (tile) {
        // The word may now end later than when the tile was built, so the tile's latest end has to
        // follow.
        tile->raiseLatestChildEndMs(word->end());
        tile->addView(view);
      }
      const double x = timelineXForMilliseconds(word->start());
      view->setFrame(QRectF(x - tileX, tg::wordViewY, timelineXForMilliseconds(word->end()) - x, tg::wordViewHeight));
    }
    for (QBTimelineCaptionView* view : captionViews) view->refreshView();
    emit sceneChanged();
  });
}

void QBTimelineManager::reloadTimelineItemsForSpeaker(const QBSpeakerPtr& speaker) {
  if (!ad_) return;
  for (const auto& [index, tile] : tiles_) {
    for (QBTimelineItemView* view : tile->views()) {
      if (auto* wordView = qobject_cast<QBTimelineWordView*>(view)) {
        const QBWordPtr word = wordView->word();
        // A word's speaker is looked up from the speaker range at its start time, so the words to
        // recolour are found by asking again for each word on the timeline.
        if (word && speakerAtTime(word->start()) == speaker)
          wordView->setBorderColor(wordBorderColorForSpeaker(speaker), 2, wordIsManualLineStart(word));
      } else if (qobject_cast<QBTimelineCaptionView*>(view)) {
        view->update();
      }
    }
  }
  emit sceneChanged();
}

QBSpeakerPtr QBTimelineManager::speakerAtTime(int64_t milliseconds) const {
  QBCaptionsManager* captions = ad_ ? ad_->captionsManager() : nullptr;
  const QBSpeakerRangePtr range = captions ? captions->speakerRangeAtTime(milliseconds) : nullptr;
  return range ? range->speaker() : nullptr;
}

bool QBTimelineManager::wordsShareSpeaker(const QBWordPtr& a, const QBWordPtr& b) const {
  // Two words that both lie outside any speaker range compare null with null and so count as
  // sharing a speaker. A missing word shares with nothing.
  return a && b && speakerAtTime(a->start()) == speakerAtTime(b->start());
}

QBWordPtr QBTimelineManager::pendingDragSelectionAnchorWord() const {
  if (!dragSelectionActive_ || !dragSelectAnchorWord_ || !ad_) return nullptr;
  const QBWordPtr& start = ad_->selectionWordStart();
  const QBWordPtr& end = ad_->selectionWordEnd();
  // The anchor is pending while the selection has not yet grown to two different words. A missing
  // end, or the same word at both ends, still returns the anchor.
  const bool several = start && end && start != end;
  return several ? nullptr : dragSelectAnchorWord_;
}

std::optional<QBColor> QBTimelineManager::wordBorderColorForSpeaker(const QBSpeakerPtr& speaker) const {
  // No speaker means no border colour at all, while lyrics get the neutral one whatever colour
  // their speaker has.
  if (!speaker) return std::nullopt;
  if (speaker->isLyrics()) return QBTimelineCaptionView::neutralBorderColor;
  return timelinePaletteColor(ad_, speaker->color());
}

bool QBTimelineManager::wordIsManualLineStart(const QBWordPtr& word) const {
  // A word without an identifier is turned away first, so it cannot match an empty entry in the
  // page's list.
  if (!word || word->uuid().isEmpty()) return false;
  const QBCaptionPagePtr page = word->captionPage();
  return page && page->manualLineStartUUIDs().contains(word->uuid());
}

void QBTimelineManager::styleWordView(QBTimelineWordView* view, const QBWordPtr& word, bool withFill) const {
  if (withFill) {
    const bool highlighted =
        std::find(contextHighlightedWords_.begin(), contextHighlightedWords_.end(), word) != contextHighlightedWords_.end();
    view->setFillColor(highlighted ? QBTimelineCaptionView::highlightFillColor : QBTimelineCaptionView::regularFillColor);
  }
  view->setBorderColor(wordBorderColorForSpeaker(speakerAtTime(word->start())), 2, wordIsManualLineStart(word));
  const QBFilePtr& file = ad_ ? ad_->currentFile() : nullptr;
  // The order of the cases matters: a verbatim-only word in clean mode that is also overridden is
  // drawn at 0.35, not 0.5.
  if (word->verbatimOnly() && file && file->wordsMode() == QLatin1String("clean"))
    view->setOpacity(0.35);
  else if (word->isOverridden())
    view->setOpacity(0.5);
  else
    view->setOpacity(1);
}

void QBTimelineManager::refreshCaptionViewForPage(const QBCaptionPagePtr& page) {
  // This comes before the checks, so the blocked frames are forgotten even when the page is null
  // or has no view.
  forgetAddWordsBlockedFrames();
  if (!page) return;
  auto* view = qobject_cast<QBTimelineCaptionView*>(page->timelineCaptionView().data());
  if (!view) return;
  // The text is updated even for a view off the timeline. The geometry below needs a tile to
  // measure from, and the hierarchy check ensures there is one.
  view->updateLineTextFieldsForLines(page->captionLines());
  if (!isViewInHierarchy(view)) return;
  const double s = view->tile()->frame().x();
  const double pp = static_cast<double>(qbtime::pointsPerFrame(frameDuration()));
  // The page strip follows the page's frame numbers while the line strip follows the word times in
  // milliseconds, so the two need not line up.
  const double pageStart = static_cast<double>(page->startFrame()) * pp - s;
  const double pageEnd = static_cast<double>(page->endFrame()) * pp - s;
  const QBWordPtr first = page->firstWord();
  const QBWordPtr last = page->lastWord();
  // Without words the line strip takes the page's edges and both strips coincide.
  const double lineStart = first ? timelineXForMilliseconds(first->start()) - s : pageStart;
  const double lineEnd = last ? timelineXForMilliseconds(last->end()) - s : pageEnd;
  // The view covers both strips, whose edges are then given relative to its left. With the page at
  // 100 to 180 and the words at 90 to 170, the view starts at 90 and is 90 wide; the page strip
  // runs from 10 to 90 and the line strip from 0 to 80.
  const double left = std::min(pageStart, lineStart);
  const double right = std::max(lineEnd, pageEnd);
  view->setFrame(QRectF(left, view->frame().y(), right - left, QBTimelineCaptionView::captionViewHeight));
  view->setStrips(pageStart - left, pageEnd - left, lineStart - left, lineEnd - left);
  // The layout reads the current geometry, so it comes after the frame and the strips.
  view->updateLayoutForCurrentGeometry();
}

double QBTimelineManager::captionPageContentOffsetForMilliseconds(int64_t milliseconds, const QBCaptionPagePtr& page) const {
  if (!page) return 0;
  const QBWordPtr first = page->firstWord();
  // Offsets count from the first word's start, or from the page's start when it has no words.
  // Times before that point give a negative offset.
  return timelineXForMilliseconds(milliseconds) - timelineXForMilliseconds(first ? first->start() : page->start());
}

QBWordPtr QBTimelineManager::wordNearestToX(double x, const QBCaptionPagePtr& page) const {
  if (!page) return nullptr;
  const QList<QBWordPtr> words = page->words();
  if (words.size() < 2) return nullptr;
  auto* view = qobject_cast<QBTimelineCaptionView*>(page->timelineCaptionView().data());
  const double lineStart = view ? view->lineStripStartX() : 0;
  QBWordPtr nearest;
  double best = std::numeric_limits<double>::infinity();
  // The search starts at the second word, so the page's first word is never the answer and fewer
  // than two words give none. With the line strip at 10, words at offsets 40 and 90 and x 60, the
  // distances are 9 and 41, and the word at 40 wins. On a tie the earlier word stays.
  for (qsizetype i = 1; i < words.size(); ++i) {
    const double distance =
        std::fabs(lineStart + captionPageContentOffsetForMilliseconds(words[i]->start(), page) + 1 - x);
    if (distance < best) {
      best = distance;
      nearest = words[i];
    }
  }
  return nearest;
}

// ---------------------------------------------------------------------------------------------
// Hit tests

QPointF QBTimelineManager::localPointInCaptionView(const QPointF& point, const QBTimelineCaptionView* view) const {
  // Tiles sit at y 0, so only their x is taken off; the view's own position accounts for the rest.
  const QBTimelineTileView* tile = view->tile();
  const double tileX = tile ? tile->frame().x() : 0;
  return QPointF(point.x() - tileX - view->frame().x(), point.y() - view->frame().y());
}

QBTimelineCaptionView* QBTimelineManager::captionViewAtTimelinePoint(const QPointF& point) const {
  // Three passes, so that a strip under the pointer wins over the bounds of another view.
  for (int pass = 0; pass < 3; ++pass) {
    // Views of neighbouring pages can overlap, because each covers its words as well as its page
    // frames. Every view is tried against one kind of area before the next kind counts, and within
    // a pass the first hit wins.
    for (const auto& [index, tile] : tiles_) {
      for (QBTimelineItemView* item : tile->views()) {
        auto* view = qobject_cast<QBTimelineCaptionView*>(item);
        if (!view) continue;
        const QPointF local = localPointInCaptionView(point, view);
        bool hit = false;
        if (pass == 0) {
          hit = view->isLocalPointInLineStripBand(local) && view->lineStripStartX() <= local.x() &&
                local.x() <= view->lineStripEndX();
        } else if (pass == 1) {
          const QRectF strip = view->pageStripRect();
          hit = strip.top() <= local.y() && local.y() <= strip.bottom() && view->pageStripStartX() <= local.x() &&
                local.x() <= view->pageStripEndX();
        } else {
          // The local point is measured from the view's corner, so the bounds start at 0, 0.
          hit = QRectF(0, 0, view->frame().width(), view->frame().height()).contains(local);
        }
        if (hit) return view;
      }
    }
  }
  return nullptr;
}

QBCaptionPagePtr QBTimelineManager::adjacentCaptionPageForPage(const QBCaptionPagePtr& page, bool searchForward,
                                                              bool requireSharedPageStripBoundary) const {
  if (!page || !ad_ || !ad_->captionPages() || ad_->captionPages()->empty()) return nullptr;
  const std::vector<QBCaptionPagePtr>& pages = *ad_->captionPages();
  const auto found = std::find(pages.begin(), pages.end(), page);
  if (found == pages.end()) return nullptr;
  const auto index = found - pages.begin();
  // Before the first page this gives -1 and after the last one the list's size; both mean there is
  // no neighbour.
  const auto other = searchForward ? index + 1 : index - 1;
  if (other < 0 || other >= static_cast<std::ptrdiff_t>(pages.size())) return nullptr;
  const QBCaptionPagePtr& neighbour = pages[static_cast<size_t>(other)];
  // A neighbour without a view is treated as absent, so callers get only pages they can reach on
  // the timeline.
  if (!neighbour->timelineCaptionView()) return nullptr;
  if (!requireSharedPageStripBoundary) return neighbour;
  // The boundary test takes the end of the earlier page and the start of the later one, so the
  // pair is put in time order whichever way the search went.
  const QBCaptionPagePtr& earlier = searchForward ? page : neighbour;
  const QBCaptionPagePtr& later = searchForward ? neighbour : page;
  const QBFilePtr& file = ad_->currentFile();
  const int64_t minGap = file && file->captionSettings() ? file->captionSettings()->minGapFrames() : 0;
  return tg::pagesShareBoundary(earlier->endFrame(), later->startFrame(), minGap, frameDuration()) ? neighbour : nullptr;
}

bool QBTimelineManager::lineStripBoundaryForCaptionView(QBTimelineCaptionView* view, QBTimelineCaptionView** left,
                                                        QBTimelineCaptionView** right, const QPointF& localPoint) const {
  // Only x is tested here, whereas the page strip's version checks y too. The out pointers may be
  // null, and they are written only when the result is true.
  const QBCaptionPagePtr page = view ? view->captionPage() : nullptr;
  if (!page) return false;
  const double x = localPoint.x();
  const auto sameSpeaker = [&](const QBCaptionPagePtr& earlier, const QBCaptionPagePtr& later) {
    return wordsShareSpeaker(earlier->lastWord(), later->firstWord());
  };
  const auto viewOf = [](const QBCaptionPagePtr& p) {
    return qobject_cast<QBTimelineCaptionView*>(p->timelineCaptionView().data());
  };
  if (view->lineStripStartX() <= x && x <= view->lineStripStartX() + tg::boundaryEdgeZone) {
    if (const QBCaptionPagePtr previous = adjacentCaptionPageForPage(page, false, false)) {
      // Pages of different speakers have no line boundary to offer. This ends the test at once,
      // even if the point also lies in the zone at the other end of a short strip.
      if (!sameSpeaker(previous, page)) return false;
      if (left) *left = viewOf(previous);
      if (right) *right = view;
      return true;
    }
  }
  if (view->lineStripEndX() - tg::boundaryEdgeZone <= x && x <= view->lineStripEndX()) {
    if (const QBCaptionPagePtr next = adjacentCaptionPageForPage(page, true, false)) {
      if (!sameSpeaker(page, next)) return false;
      if (left) *left = view;
      if (right) *right = viewOf(next);
      return true;
    }
  }
  return false;
}

bool QBTimelineManager::pageStripBoundaryForCaptionView(QBTimelineCaptionView* view, QBTimelineCaptionView** left,
                                                        QBTimelineCaptionView** right, const QPointF& localPoint) const {
  const QBCaptionPagePtr page = view ? view->captionPage() : nullptr;
  if (!page) return false;
  const QRectF strip = view->pageStripRect();
  if (localPoint.y() < strip.top() || localPoint.y() > strip.bottom()) return false;
  const double x = localPoint.x();
  const auto viewOf = [](const QBCaptionPagePtr& p) {
    return qobject_cast<QBTimelineCaptionView*>(p->timelineCaptionView().data());
  };
  // On a strip so short that the two edge zones overlap, the start edge wins.
  if (view->pageStripStartX() <= x && x <= view->pageStripStartX() + tg::boundaryEdgeZone) {
    if (const QBCaptionPagePtr previous = adjacentCaptionPageForPage(page, false, false)) {
      if (left) *left = viewOf(previous);
      if (right) *right = view;
    }
    // An outer edge with no neighbour is still a boundary, so the result is true with left and
    // right untouched. Callers that tell a free edge from a join by these pointers must set them
    // to null first.
    return true;
  }
  if (view->pageStripEndX() - tg::boundaryEdgeZone <= x && x <= view->pageStripEndX()) {
    if (const QBCaptionPagePtr next = adjacentCaptionPageForPage(page, true, false)) {
      if (left) *left = view;
      if (right) *right = viewOf(next);
    }
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The file

void QBTimelineManager::resetTimelineStateForCurrentFile() {
  forgetAddWordsBlockedFrames();
  // Without an open file the selections, hints and tiles are left as they were.
  if (!ad_ || !ad_->currentFile()) return;
  contextHighlightedWords_.clear();
  dragSelectAnchorWord_.reset();
  dragSelectionActive_ = false;
  authoringContext_.reset();
  // The hovered line view is let go before the tiles that hold such views are cleared.
  hoveredLineView_ = nullptr;
  shotChangeLineHovered_ = false;
  shotBoundaryBars_.clear();
  clearTimelineTilesIncludingWaveform(true);
  clearAddWordsSelection();
  clearCustomCaptionSelection();
  hideAddWordsHint();
  hideCustomCaptionHint();
  hideMinGapIndicator();
  hideMinDurationCap();
  audioChannel_.reset();
  // The limits depend on the new duration and bound the tile span, so they are set after the old
  // tiles are gone and before any scroll builds new ones. No tiles are built here.
  tileLimits_ = tg::tileLimitsForDuration(ad_->currentFile()->duration());
  recalculateTimelineFrameDimensions();
}

void QBTimelineManager::recalculateTimelineFrameDimensions() {
  if (!ad_ || !ad_->currentFile()) return;
  // The width comes from the file's duration and frame duration, so it has to be worked out again
  // when either changes.
  const double width = tg::timelineWidthForDuration(ad_->currentFile()->duration(), frameDuration());
  if (surface_) surface_->setWidth(width);
}

void QBTimelineManager::setAudioChannel(const QBAudioChannelPtr& channel) { audioChannel_ = channel; }

void QBTimelineManager::redrawVisibleWaveformTiles() {
  // Every waveform tile held is drawn again, including those placed earlier without data.
  for (auto& [index, layer] : waveformTiles_) layer->drawWaveformInBackground();
  emit visibleWaveformTilesRedrawRequested();
}

// ---------------------------------------------------------------------------------------------
// The caption engine's view seam

QBTimelineItemView* QBTimelineManager::liveView(QObject* view) const {
  auto* item = qobject_cast<QBTimelineItemView*>(view);
  if (!item) return nullptr;
  QBTimelineTileView* tile = item->tile();
  if (!tile || !tile->isLive()) return nullptr;
  // A view can outlive its place on the timeline, since words and pages may still point to it
  // after its tile was retired. The tile must therefore be live and be the very one stored under
  // its index; a tile rebuilt at the same index is a different object.
  const auto found = tiles_.find(tile->tileIndex());
  return found != tiles_.end() && found->second == tile ? item : nullptr;
}

void QBTimelineManager::removeViewFromTimeline(QObject* view) {
  auto* item = qobject_cast<QBTimelineItemView*>(view);
  if (!item) return;
  // The view's own tile is used without asking whether it is live, so a view on a retired tile can
  // be removed too.
  if (QBTimelineTileView* tile = item->tile()) tile->removeView(item);
  emit sceneChanged();
}

bool QBTimelineManager::isViewInHierarchy(QObject* view) const { return liveView(view) != nullptr; }

void QBTimelineManager::setViewNeedsDisplay(QObject* view) {
  // A view that has left the timeline is ignored, so callers may pass on whatever link a word or
  // page still holds.
  if (QBTimelineItemView* item = liveView(view)) item->update();
}

#include "moc_QBTimelineManager.cpp"
