#pragma once

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"
#include "opencaptions/QBOpenCaptionBake.h"
#include "opencaptions/QBOpenCaptionImage.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBOpenCaptionTemplate;

// The caption picture of one frame at the drawable size. Every pixel of `pixels` is defined: the
// ones outside `inkRect` are transparent, so a texture can be written again by clearing only the
// rectangle it last held.
struct QBOpenCaptionTexture {
  QImage pixels;  // QImage::Format_ARGB32_Premultiplied, first row at the top
  QRect inkRect;  // rows counted from the top; empty when all of it is transparent
};
using QBOpenCaptionTexturePtr = std::shared_ptr<QBOpenCaptionTexture>;

// Where the live layer puts its pictures: a transparent surface over the video.
class QBOpenCaptionPresenter {
 public:
  virtual ~QBOpenCaptionPresenter() = default;
  // Copies the texture to the screen at once (the texture is written again later); false when
  // there is no surface to draw on now.
  virtual bool presentTexture(const QBOpenCaptionTexture& texture) = 0;
  virtual void setPresentedHidden(bool hidden) = 0;
};

// Composes the caption picture of a state at a destination size in pixels; a null image when
// there is nothing to draw. Called on the main thread and on the render thread at once.
using QBOpenCaptionComposer = std::function<QBOpenCaptionImage(
    const QBOpenCaptionPageBake& bake, const QBOpenCaptionFrameState& state, const QBOpenCaptionTemplate& style,
    QSize destinationSize)>;

// Runs a task on the layer's render thread, in the order given.
using QBOpenCaptionRenderQueue = std::function<void(std::function<void()>)>;

// What the live layer reads of the open captions: the bakes, timings and template of the pages,
// and the open file's frame grid. Main thread only.
class QBOpenCaptionLayerSource {
 public:
  virtual ~QBOpenCaptionLayerSource() = default;
  // The page's bake, made now when it has none; none when the page cannot be drawn.
  virtual QBOpenCaptionPageBakePtr openCaptionBakeForCaptionPage(const QBCaptionPagePtr& page) = 0;
  virtual QBOpenCaptionPageTimingPtr openCaptionTimingForCaptionPage(const QBCaptionPagePtr& page) const = 0;
  // The template to draw with. It is never changed afterwards: the render thread reads it.
  virtual std::shared_ptr<const QBOpenCaptionTemplate> openCaptionDrawTemplate() = 0;
  virtual QBOpenCaptionComposer openCaptionComposer() const = 0;
  // The frame size the bakes are made for, in pixels.
  virtual QSizeF openCaptionBakeFrameSize() = 0;
  // The displayed page covering the frame, or none.
  virtual QBCaptionPagePtr openCaptionPageAtFrame(int64_t frame) const = 0;
  // The open file's video frame duration; invalid without an open file.
  virtual MediaTime openCaptionVideoFrameDuration() const = 0;
  virtual int64_t openCaptionFloorFrameForTime(const MediaTime& time) const = 0;
};

// The open captions over the playing video. Once per displayed frame (on the main thread) it
// works out the caption's frame state, skips the frame when the same state is already on screen,
// presents a picture rendered ahead when one matches, and otherwise renders now. Then it has its
// render thread compose the next video frame's picture, so that during playback the main thread
// usually only copies a finished picture to the screen.
//
// Results of the render thread come back to the main thread as posted calls, and are used only
// while `generation` is unchanged since they were asked for: `invalidate` drops whatever is on its
// way. Tasks hold the layer weakly: a layer destroyed meanwhile makes them do nothing.
class QBOpenCaptionMetalLayer : public QObject {
 public:
  // Without a render queue the layer runs one thread of its own.
  explicit QBOpenCaptionMetalLayer(QBOpenCaptionLayerSource& source, QBOpenCaptionRenderQueue renderQueue = {});
  ~QBOpenCaptionMetalLayer() override;

  void setPresenter(QBOpenCaptionPresenter* presenter);
  // The layer's rectangle in points (over the video) and the pixels per point.
  QRectF frame() const { return frame_; }
  void setFrame(const QRectF& frame) { frame_ = frame; }
  double contentsScale() const { return contentsScale_; }
  void setContentsScale(double scale) { contentsScale_ = scale; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  QSize drawableSize() const { return drawableSize_; }

  // Shows the caption of the page (none: no caption due) at the play time, then prepares the
  // next video frame's picture ahead.
  void displayCaptionPage(const QBCaptionPagePtr& page, const MediaTime& frameTime);
  // The page's state at the time: none without a page or a bake; at rest (0 ms, no timing) for
  // an invalid time or a page without a timing.
  std::optional<QBOpenCaptionFrameState> frameStateForCaptionPage(const QBCaptionPagePtr& page,
                                                                  const MediaTime& frameTime);
  // Queues the picture of the video frame after `frameTime` on the render thread, unless it is
  // already on screen, prepared or on its way.
  void lookAheadFromFrameTime(const MediaTime& frameTime, QSize drawableSize);
  // Renders the states once on the render thread, keeping nothing, so that the drawing's caches
  // are warm before playback needs them. A warm-up stops at its next state after `invalidate`.
  void warmUpWithBake(const QBOpenCaptionPageBakePtr& bake, std::vector<QBOpenCaptionFrameState> states);
  // Forgets what is shown, prepared and on its way; the next display renders afresh.
  void invalidate();

  // A texture of the size from the spare pool, or a new one (emptying the pool of other sizes).
  QBOpenCaptionTexturePtr dequeuePreparedTextureOfSize(QSize size);
  // Writes the picture into the texture (which must have the size), clearing what it held.
  static bool renderImage(const QBOpenCaptionImage& image, QBOpenCaptionTexture& texture, QSize size);

  // --- State, for the owner and for tests ---
  const std::optional<QBOpenCaptionFrameState>& lastFrameState() const { return lastFrameState_; }
  QSize lastDrawableSize() const { return lastDrawableSize_; }
  const std::optional<QBOpenCaptionPreparedFrame>& prepared() const { return prepared_; }
  const std::optional<QBOpenCaptionFrameState>& renderingState() const { return renderingState_; }
  uint64_t generation() const { return generation_; }
  uint64_t warmUpGeneration() const { return anchor_->warmUpGeneration.load(); }
  size_t spareTextureCount() const { return spareTextures_.size(); }

 private:
  // What render-thread tasks hold instead of the layer: the layer clears `layer` when it goes.
  struct Anchor {
    QBOpenCaptionMetalLayer* layer = nullptr;  // main thread only
    std::atomic<uint64_t> warmUpGeneration{0};
  };
  enum class Outcome { Shown, NothingToShow, Failed };
  class Worker;

  Outcome renderAndPresentState(const QBOpenCaptionFrameState& state, const QBCaptionPagePtr& page, QSize size);
  bool presentPreparedTexture(const QBOpenCaptionTexture& texture);
  void lookAheadFinished(QBOpenCaptionFrameState state, QBOpenCaptionTexturePtr texture, QSize size,
                         uint64_t generation, bool hasImage, bool rendered);
  void poolTexture(QBOpenCaptionTexturePtr texture);

  QBOpenCaptionLayerSource& source_;
  QBOpenCaptionPresenter* presenter_ = nullptr;
  QRectF frame_;
  double contentsScale_ = 1;
  bool hidden_ = true;
  QSize drawableSize_{0, 0};

  std::optional<QBOpenCaptionFrameState> lastFrameState_;
  QSize lastDrawableSize_{0, 0};
  // Whether showing `lastFrameState_` put a picture on screen: an unchanged state may only make
  // the layer visible again when it did, or an older picture would show for it.
  bool lastFrameVisible_ = false;
  std::optional<QBOpenCaptionPreparedFrame> prepared_;
  std::optional<QBOpenCaptionFrameState> renderingState_;
  uint64_t generation_ = 0;
  std::vector<QBOpenCaptionTexturePtr> spareTextures_;

  std::shared_ptr<Anchor> anchor_;
  std::unique_ptr<Worker> worker_;
  QBOpenCaptionRenderQueue renderQueue_;
};
