#pragma once

#include "captions/QBAttributedText.h"
#include "model/QBColor.h"
#include "model/QBModelFwd.h"

#include <QFont>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <memory>
#include <optional>

class AppState;
class QPainter;

// What the timeline shows the manager needs to know about: the surface it slides on and the core
// objects of its scene. The one widget (the timeline view) paints these; nothing here needs a
// display, so the tiling, the reloads, the hit tests and the drawing are tested without one.

// The surface the timeline slides on: the x of media time 0 relative to the visible panel (the
// visible left edge lies at minus it), the width of the whole timeline and of the visible panel,
// and half the width of the window, where the playhead stands.
class TimelineSurface {
 public:
  virtual ~TimelineSurface() = default;
  virtual double origin() const = 0;
  virtual void setOrigin(double origin) = 0;
  virtual double width() const = 0;
  virtual void setWidth(double width) = 0;
  virtual double visibleWidth() const = 0;
  virtual double halfWindowWidth() const = 0;
};

class QBTimelineTileView;

// The timeline's text: the UI font at 14 points, with the bold and italic traits of a run.
namespace timelinetext {

constexpr double pointSize = 14;
QFont font(bool bold = false, bool italic = false);

// One piece of text in one font.
struct Run {
  QString text;
  QFont font;
};

// The runs of an attributed text (its font attribute, else `base`), cut in the middle with an
// ellipsis until they fit `width`: the start and the end stay, each character in its own font, so
// bold and italic words keep their face on both sides of the cut. Nothing fits below the
// ellipsis's own width.
QList<Run> runsTruncatedInMiddle(const QBAttributedText& text, const QFont& base, double width);
double widthOfRuns(const QList<Run>& runs);

}  // namespace timelinetext

QColor toQColor(const QBColor& color);
// A palette colour of the speakers by its name; none for an unknown name.
std::optional<QBColor> timelinePaletteColor(const AppState* ad, const QString& name);

// A view of the scene: a frame in its tile's coordinates (y up from the tile's bottom), a picture
// drawn into a cached image, and a mark that asks for that picture to be drawn again.
class QBTimelineItemView : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  QRectF frame() const { return frame_; }
  void setFrame(const QRectF& frame);
  QBTimelineTileView* tile() const;
  // True while the view is in a tile that is on the timeline.
  bool isInLiveTile() const;

  // Draws the view into a painter whose origin is the view's top-left corner, y down, in points.
  virtual void draw(QPainter& painter) const = 0;
  // The view's picture at a pixel scale: drawn again only when marked, resized or rescaled.
  const QImage& image(double scale);

  bool needsDisplay() const { return needsDisplay_; }
  // Marks the view for drawing (called by name from the model, hence invokable) and tells the
  // timeline, which repaints on its next turn.
  Q_INVOKABLE void update() {
    needsDisplay_ = true;
    emit marked();
  }
  // How often the picture was drawn (tests and the benchmark read it).
  int64_t drawCount() const { return drawCount_; }

 signals:
  void marked();

 private:
  QRectF frame_;
  bool needsDisplay_ = true;
  QImage image_;
  int64_t drawCount_ = 0;
};

// One word's box in the add-words band.
class QBTimelineWordView : public QBTimelineItemView {
  Q_OBJECT

 public:
  using QBTimelineItemView::QBTimelineItemView;

  AppState* ad() const { return ad_; }
  void setAd(AppState* ad) { ad_ = ad; }
  QBWordPtr word() const { return word_.lock(); }
  void setWord(const QBWordPtr& word) {
    word_ = word;
    update();
  }
  // A text to show when the view has no word or the word has no caption text.
  QString name() const { return name_; }
  void setName(const QString& name) {
    name_ = name;
    update();
  }

  QBColor fillColor() const { return fill_; }
  void setFillColor(const QBColor& fill) {
    fill_ = fill;
    update();
  }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
  }
  std::optional<QBColor> borderColor() const { return borderColor_; }
  double borderWidth() const { return borderWidth_; }
  bool manualLineStartMarked() const { return manualLineStartMarked_; }
  // A word that starts a caption line by hand shows its border broken by white dashes.
  void setBorderColor(const std::optional<QBColor>& color, double width, bool manualLineStartMarked);
  double opacity() const { return opacity_; }
  void setOpacity(double opacity) {
    opacity_ = opacity;
    update();
  }
  // Forgets the rendered text so the next drawing lays it out again.
  void clearStaticTextCache() { update(); }

  // The text shown: the word's caption text (for open captions the open layout's display text),
  // else the view's name; empty for neither.
  QString displayText() const;
  // The font of the text: the UI font at 14 points with the word's bold and italic.
  QFont textFont() const;
  // The text's place: its line's bottom-left corner 5 points right of and 4 above the box's
  // bottom-left corner.
  static constexpr double textOffsetX = 5;
  static constexpr double textOffsetY = 4;
  // The box, its border (dashed white over the speaker's colour for a hand-set line start), its
  // text; the whole at the view's opacity.
  void draw(QPainter& painter) const override;

 private:
  AppState* ad_ = nullptr;
  std::weak_ptr<QBWord> word_;
  QString name_;
  QBColor fill_{0, 0, 0, 1};
  double cornerRadius_ = 0;
  std::optional<QBColor> borderColor_;
  double borderWidth_ = 0;
  bool manualLineStartMarked_ = false;
  double opacity_ = 1;
};

// Ten seconds of words and caption pages. Its views are its children, in the order they were
// added; a view added again moves to the front (the end of the list).
class QBTimelineTileView : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  int64_t tileIndex() const { return tileIndex_; }
  void setTileIndex(int64_t index) { tileIndex_ = index; }
  int64_t latestChildEndMs() const { return latestChildEndMs_; }
  void raiseLatestChildEndMs(int64_t end) {
    if (end > latestChildEndMs_) latestChildEndMs_ = end;
  }
  QRectF frame() const { return frame_; }
  void setFrame(const QRectF& frame) { frame_ = frame; }

  // False once the tile is taken off the timeline: it no longer paints nor takes the mouse, and
  // it is freed on the next turn of the event loop.
  bool isLive() const { return live_; }
  void retire();

  void addView(QBTimelineItemView* view);
  // Below every other view (the start of the list): shot-change lines stay under the items.
  void addViewAtBack(QBTimelineItemView* view);
  void removeView(QBTimelineItemView* view);
  const QList<QBTimelineItemView*>& views() const { return views_; }

 private:
  int64_t tileIndex_ = 0;
  int64_t latestChildEndMs_ = 0;
  QRectF frame_;
  bool live_ = true;
  QList<QBTimelineItemView*> views_;
};

// The fixed playhead over the middle of the timeline: a line in the brand colour that brightens
// what lies under it (screen blending).
namespace timelineplayhead {
constexpr double width = 2;
void draw(QPainter& painter, double centreX, double height, const QBColor& brandColor);
}  // namespace timelineplayhead
