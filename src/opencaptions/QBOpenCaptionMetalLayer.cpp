/*
 * Turns a caption page and a frame time into a picture and hands it to the presenter, doing the
 * work only when the frame state or the drawable size changes. After showing a frame it composes
 * the next one's state on the render queue; the result returns through the main queue and waits as
 * the prepared frame, which the next display call takes if state and size match. Otherwise that
 * call renders at once. Textures move between the pool, a render task and the prepared frame, so
 * each has one user at a time. Generation counters make results from before an invalidation
 * worthless.
 */
#include "opencaptions/QBOpenCaptionMetalLayer.h"

#include "opencaptions/QBOpenCaptionTiming.h"
#include "platform/system/MainQueue.h"
#include "platform/system/OwnedThread.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

// One thread running tasks in order. Tasks still waiting when it is destroyed never run; the one
// running is finished first.
class QBOpenCaptionMetalLayer::Worker {
 public:
  Worker() : thread_(QStringLiteral("caption layer pictures"), [this] { run(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      tasks_.clear();
    }
    wake_.notify_one();
    thread_.join();
  }
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Runs with the mutex released, so post() never waits for a render in progress.
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  // Declared last, so the mutex, the condition and the queue exist before the thread that uses
  // them.
  OwnedThread thread_;
};

namespace {

QImage transparentImage(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, and renderImage relies on everything outside the ink
  // being transparent.
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

QBOpenCaptionMetalLayer::QBOpenCaptionMetalLayer(QBOpenCaptionLayerSource& source, QBOpenCaptionRenderQueue renderQueue)
    : source_(source), anchor_(std::make_shared<Anchor>()) {
  // Queued tasks hold the anchor weakly instead of the layer itself, so they can outlive the layer
  // and find out that it is gone.
  anchor_->layer = this;
  if (renderQueue) {
    renderQueue_ = std::move(renderQueue);
  } else {
    worker_ = std::make_unique<Worker>();
    renderQueue_ = [worker = worker_.get()](std::function<void()> task) { worker->post(std::move(task)); };
  }
}

QBOpenCaptionMetalLayer::~QBOpenCaptionMetalLayer() {
  // The order matters: results still to come find no layer, the raised generation cuts a running
  // warm-up short, and only then does releasing the worker wait for its current task.
  anchor_->layer = nullptr;
  anchor_->warmUpGeneration.fetch_add(1);  // a running warm-up stops at its next state
  worker_.reset();
}

void QBOpenCaptionMetalLayer::setPresenter(QBOpenCaptionPresenter* presenter) {
  presenter_ = presenter;
  // A presenter attached late has missed earlier changes, so it is given the current visibility.
  if (presenter_) presenter_->setPresentedHidden(hidden_);
}

void QBOpenCaptionMetalLayer::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  if (presenter_) presenter_->setPresentedHidden(hidden);
}

void QBOpenCaptionMetalLayer::displayCaptionPage(const QBCaptionPagePtr& page, const MediaTime& frameTime) {
  QSize size(int(std::floor(frame_.width() * contentsScale_)), int(std::floor(frame_.height() * contentsScale_)));
  // With no drawable area nothing changes: the last picture, its remembered state and the prepared
  // frame all stay.
  if (size.width() < 1 || size.height() < 1) return;
  const std::optional<QBOpenCaptionFrameState> state = frameStateForCaptionPage(page, frameTime);

  // Never more pixels than the frames the bakes were made for, in the layer's aspect ratio.
  const QSizeF bakeSize = source_.openCaptionBakeFrameSize();
  if (bakeSize.width() >= 2 && bakeSize.height() >= 2) {
    // The smaller ratio wins and 1.0 rules out enlarging. A 3840x2000 layer with 1920x1080 bakes
    // gives min(0.5, 0.54, 1.0) = 0.5, so the drawable is 1920x1000.
    const double t = std::min({bakeSize.width() / size.width(), bakeSize.height() / size.height(), 1.0});
    if (t < 1) size = QSize(int(std::floor(size.width() * t)), int(std::floor(size.height() * t)));
  }
  drawableSize_ = size;

  if (!state) {
    setHidden(true);
    lastFrameState_.reset();
    lastFrameVisible_ = false;
  } else if (lastFrameState_ && *state == *lastFrameState_ && size == lastDrawableSize_) {
    // Its owner may have hidden the layer meanwhile; a state with nothing to show stays hidden.
    setHidden(!lastFrameVisible_);
  } else {
    Outcome outcome;
    if (prepared_ && prepared_->state == *state && prepared_->size == size) {
      // Moved out before use, so a prepared frame serves once and its texture can go back to the
      // pool.
      QBOpenCaptionPreparedFrame frame = std::move(*prepared_);
      prepared_.reset();
      if (frame.texture) {
        outcome = presentPreparedTexture(*frame.texture) ? Outcome::Shown : Outcome::Failed;
        poolTexture(std::move(frame.texture));
      } else {
        // A prepared frame without a texture records that its state composes to no picture, so
        // nothing is composed again here.
        setHidden(true);
        outcome = Outcome::NothingToShow;
      }
    } else {
      outcome = renderAndPresentState(*state, page, size);
    }
    // A picture that did not reach the screen is not remembered, so the next frame tries again.
    if (outcome != Outcome::Failed) {
      lastFrameState_ = *state;
      lastDrawableSize_ = size;
      lastFrameVisible_ = outcome == Outcome::Shown;
    }
  }
  // Comes last, so that the state just shown is known and its texture is back in the pool for the
  // next render.
  lookAheadFromFrameTime(frameTime, size);
}

std::optional<QBOpenCaptionFrameState> QBOpenCaptionMetalLayer::frameStateForCaptionPage(const QBCaptionPagePtr& page,
                                                                                         const MediaTime& frameTime) {
  if (!page) return std::nullopt;
  const QBOpenCaptionPageBakePtr bake = source_.openCaptionBakeForCaptionPage(page);
  if (!bake) return std::nullopt;
  const QBOpenCaptionPageTimingPtr timing = source_.openCaptionTimingForCaptionPage(page);
  if (timing && frameTime.isNumeric()) {
    // Page timings are looked up in whole milliseconds: a frame at 1001/30000 s is 33.37 ms and
    // becomes 33. Without a timing or a numeric time, the bake is asked with no timing and time 0.
    return bake->frameStateWithTiming(timing.get(), frameTime.convertScale(1000, MediaTime::Rounding::HalfAwayFromZero).value);
  }
  return bake->frameStateWithTiming(nullptr, 0);
}

void QBOpenCaptionMetalLayer::lookAheadFromFrameTime(const MediaTime& frameTime, QSize drawableSize) {
  const MediaTime frameDuration = source_.openCaptionVideoFrameDuration();
  // A zero duration would only look ahead to the frame already shown.
  if (!frameTime.isNumeric() || !frameDuration.isNumeric() || frameDuration.value == 0) return;
  const MediaTime next = MediaTime::add(frameTime, frameDuration);
  const QBCaptionPagePtr page = source_.openCaptionPageAtFrame(source_.openCaptionFloorFrameForTime(next));
  std::optional<QBOpenCaptionFrameState> state = frameStateForCaptionPage(page, next);
  if (!state) return;
  // No render is queued for a state that is on screen, already prepared at this size or being
  // rendered now.
  if (lastFrameState_ && *state == *lastFrameState_) return;
  if (prepared_ && prepared_->state == *state && prepared_->size == drawableSize) return;
  if (renderingState_ && *renderingState_ == *state) return;

  QBOpenCaptionPageBakePtr bake = source_.openCaptionBakeForCaptionPage(page);
  std::shared_ptr<const QBOpenCaptionTemplate> style = source_.openCaptionDrawTemplate();
  QBOpenCaptionComposer composer = source_.openCaptionComposer();
  if (!bake || !style || !composer) return;
  QBOpenCaptionTexturePtr texture = dequeuePreparedTextureOfSize(drawableSize);
  renderingState_ = *state;
  // The task owns all it needs and does not capture the layer, which may be destroyed before the
  // task runs. The generation is the one at queueing time, to be compared when the result arrives.
  renderQueue_([anchor = std::weak_ptr<Anchor>(anchor_), composer = std::move(composer), bake = std::move(bake),
                state = std::move(*state), style = std::move(style), texture = std::move(texture), drawableSize,
                generation = generation_]() mutable {
    if (anchor.expired()) return;
    const QBOpenCaptionImage image = composer(*bake, state, *style, drawableSize);
    const bool hasImage = !image.isNull();
    const bool rendered = hasImage && renderImage(image, *texture, drawableSize);
    // The layer's own members are touched only back on the main queue, where the anchor tells
    // whether the layer still exists.
    MainQueue::post([anchor = std::move(anchor), state = std::move(state), texture = std::move(texture), drawableSize,
                     generation, hasImage, rendered]() mutable {
      const std::shared_ptr<Anchor> alive = anchor.lock();
      if (!alive || !alive->layer) return;
      alive->layer->lookAheadFinished(std::move(state), std::move(texture), drawableSize, generation, hasImage,
                                      rendered);
    });
  });
}

void QBOpenCaptionMetalLayer::lookAheadFinished(QBOpenCaptionFrameState state, QBOpenCaptionTexturePtr texture,
                                                QSize size, uint64_t generation, bool hasImage, bool rendered) {
  // A newer render queued meanwhile keeps its mark.
  if (renderingState_ && *renderingState_ == state) renderingState_.reset();
  // A stale result, or a picture that failed to render (which is tried again when it is due),
  // leaves nothing prepared.
  if (generation != generation_ || (hasImage && !rendered)) {
    poolTexture(std::move(texture));
    return;
  }
  if (prepared_ && prepared_->texture) poolTexture(std::move(prepared_->texture));
  QBOpenCaptionPreparedFrame frame;
  frame.state = std::move(state);
  frame.size = size;
  // No image is a valid result too: the frame is kept without a texture, and the unused texture
  // returns to the pool.
  if (hasImage) {
    frame.texture = std::move(texture);
  } else {
    poolTexture(std::move(texture));
  }
  prepared_ = std::move(frame);
}

// Composes and draws in the calling thread, for a state that was not prepared in time. A missing
// bake, template or composer counts as nothing to show, which the caller remembers, so it is not
// tried again until the state or size changes or invalidate() is called.
QBOpenCaptionMetalLayer::Outcome QBOpenCaptionMetalLayer::renderAndPresentState(const QBOpenCaptionFrameState& state,
                                                                                const QBCaptionPagePtr& page,
                                                                                QSize size) {
  const QBOpenCaptionPageBakePtr bake = source_.openCaptionBakeForCaptionPage(page);
  const std::shared_ptr<const QBOpenCaptionTemplate> style = source_.openCaptionDrawTemplate();
  const QBOpenCaptionComposer composer = source_.openCaptionComposer();
  const QBOpenCaptionImage image =
      bake && style && composer ? composer(*bake, state, *style, size) : QBOpenCaptionImage{};
  if (image.isNull()) {
    setHidden(true);
    return Outcome::NothingToShow;
  }
  QBOpenCaptionTexturePtr texture = dequeuePreparedTextureOfSize(size);
  const bool shown = renderImage(image, *texture, size) && presentPreparedTexture(*texture);
  poolTexture(std::move(texture));
  return shown ? Outcome::Shown : Outcome::Failed;
}

bool QBOpenCaptionMetalLayer::presentPreparedTexture(const QBOpenCaptionTexture& texture) {
  // Without a presenter this fails, so the frame is not remembered and a later display call tries
  // again.
  if (!presenter_ || !presenter_->presentTexture(texture)) return false;
  // Shown only after the new picture is delivered, so the old one does not reappear first.
  setHidden(false);
  return true;
}

// Composes and draws the given states ahead of time on the render queue. All go into one scratch
// texture that is dropped with the task, so nothing here becomes a prepared frame.
void QBOpenCaptionMetalLayer::warmUpWithBake(const QBOpenCaptionPageBakePtr& bake,
                                             std::vector<QBOpenCaptionFrameState> states) {
  if (!bake || states.empty()) return;
  std::shared_ptr<const QBOpenCaptionTemplate> style = source_.openCaptionDrawTemplate();
  QBOpenCaptionComposer composer = source_.openCaptionComposer();
  if (!style || !composer) return;
  QSize size = drawableSize_;
  // Before the first display there is no drawable size yet, so the bake's own frame size stands
  // in.
  if (size.width() < 1 || size.height() < 1) {
    size = QSize(int(std::floor(bake->frameSize.width())), int(std::floor(bake->frameSize.height())));
  }
  if (size.width() < 1 || size.height() < 1) return;
  // fetch_add returns the old value: if the counter was 4, this warm-up is 5, and one still
  // running as 4 stops before its next state.
  const uint64_t generation = anchor_->warmUpGeneration.fetch_add(1) + 1;
  renderQueue_([anchor = std::weak_ptr<Anchor>(anchor_), composer = std::move(composer), bake, states = std::move(states),
                style = std::move(style), size, generation] {
    const std::shared_ptr<Anchor> alive = anchor.lock();
    if (!alive) return;
    QBOpenCaptionTexture texture{transparentImage(size), {}};
    for (const QBOpenCaptionFrameState& state : states) {
      if (alive->warmUpGeneration.load() != generation) return;
      const QBOpenCaptionImage image = composer(*bake, state, *style, size);
      if (!image.isNull()) renderImage(image, texture, size);
    }
  });
}

// Forgets everything remembered about shown and upcoming frames. The screen is left as it is until
// the next display call, which must then render anew; a look-ahead still under way carries the old
// generation and is discarded on arrival.
void QBOpenCaptionMetalLayer::invalidate() {
  lastFrameState_.reset();
  lastFrameVisible_ = false;
  prepared_.reset();  // its texture is released, not pooled
  renderingState_.reset();
  ++generation_;
  anchor_->warmUpGeneration.fetch_add(1);
}

QBOpenCaptionTexturePtr QBOpenCaptionMetalLayer::dequeuePreparedTextureOfSize(QSize size) {
  const auto match = std::find_if(spareTextures_.begin(), spareTextures_.end(),
                                  [size](const QBOpenCaptionTexturePtr& t) { return t->pixels.size() == size; });
  if (match != spareTextures_.end()) {
    QBOpenCaptionTexturePtr texture = std::move(*match);
    spareTextures_.erase(match);
    return texture;
  }
  // No spare has the wanted size, so all are left over from other sizes and are released.
  spareTextures_.clear();
  return std::make_shared<QBOpenCaptionTexture>(QBOpenCaptionTexture{transparentImage(size), {}});
}

void QBOpenCaptionMetalLayer::poolTexture(QBOpenCaptionTexturePtr texture) {
  if (texture) spareTextures_.push_back(std::move(texture));
}

// Replaces the texture's old picture with the image. Pixels outside inkRect must be transparent on
// entry and are so again on success, which is why clearing the old ink is enough.
bool QBOpenCaptionMetalLayer::renderImage(const QBOpenCaptionImage& image, QBOpenCaptionTexture& texture, QSize size) {
  QImage& pixels = texture.pixels;
  if (pixels.size() != size || pixels.format() != QImage::Format_ARGB32_Premultiplied || image.isNull()) return false;
  const int bytesPerPixel = 4;
  for (int y = texture.inkRect.top(); y <= texture.inkRect.bottom(); ++y) {
    std::memset(pixels.scanLine(y) + texture.inkRect.left() * bytesPerPixel, 0, size_t(texture.inkRect.width()) * bytesPerPixel);
  }
  const QImage source = image.image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image.image
                            : image.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The picture's origin is its bottom-left corner with y up; the texture's rows run down.
  const QRect placed(image.origin.x(), size.height() - image.origin.y() - source.height(), source.width(),
                     source.height());
  // Parts beyond the texture are cut off: with placed.left() at -10, copying starts at source
  // column 10. A picture wholly outside leaves empty ink and still succeeds.
  const QRect ink = placed.intersected(QRect(QPoint(0, 0), size));
  for (int y = ink.top(); y <= ink.bottom(); ++y) {
    std::memcpy(pixels.scanLine(y) + ink.left() * bytesPerPixel,
                source.constScanLine(y - placed.top()) + (ink.left() - placed.left()) * bytesPerPixel,
                size_t(ink.width()) * bytesPerPixel);
  }
  texture.inkRect = ink;
  return true;
}
