#pragma once

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <cstdint>

#include "captions/CaptionLayerGeometry.h"
#include "model/QBModelFwd.h"

class QBCaptionsManager;
class QPainter;

// What the layer shows: the page; the page with a character count beside each line; the dual
// preview of the two pages on either side of a seam over two video frames.
enum QBCaptionLayerDisplayMode : int64_t {
  QBCaptionLayerDisplayModePage = 0,
  QBCaptionLayerDisplayModePageWithCounts = 1,
  QBCaptionLayerDisplayModeDualPreview = 2,
};

// The closed caption over the video: white text on dark boxes at one of nine places of the frame.
// It is a drawing object, not a widget: display() draws it into its contents at its frame's size,
// which a transparent widget over the video paints; drawInContext also draws it on any painter
// (the timeline's thumbnails, the tests). Changing the page or the mode does not draw by itself:
// the owner marks the layer as needing display.
//
// Its arithmetic is in y-up coordinates (the origin at the bottom left); the block rectangles are
// given in them too.
class QBCaptionLayer : public QObject {
  Q_OBJECT

 public:
  explicit QBCaptionLayer(const QBCaptionsManager* manager = nullptr, QObject* parent = nullptr);

  int64_t displayMode() const { return displayMode_; }
  void setDisplayMode(int64_t mode) { displayMode_ = mode; }
  // The page to draw; when none, the manager's current page is drawn.
  const QBCaptionPagePtr& captionPage() const { return captionPage_; }
  void setCaptionPage(QBCaptionPagePtr page) { captionPage_ = std::move(page); }
  const QBCaptionPagePtr& topPreviewCaptionPage() const { return topPreviewCaptionPage_; }
  void setTopPreviewCaptionPage(QBCaptionPagePtr page) { topPreviewCaptionPage_ = std::move(page); }
  const QBCaptionPagePtr& bottomPreviewCaptionPage() const { return bottomPreviewCaptionPage_; }
  void setBottomPreviewCaptionPage(QBCaptionPagePtr page) { bottomPreviewCaptionPage_ = std::move(page); }
  const QImage& topPreviewImage() const { return topPreviewImage_; }
  void setTopPreviewImage(QImage image) { topPreviewImage_ = std::move(image); }
  const QImage& bottomPreviewImage() const { return bottomPreviewImage_; }
  void setBottomPreviewImage(QImage image) { bottomPreviewImage_ = std::move(image); }
  // Where each preview page's caption block was last drawn; null when none.
  QRectF topPreviewCaptionBlockRect() const { return topPreviewCaptionBlockRect_; }
  QRectF bottomPreviewCaptionBlockRect() const { return bottomPreviewCaptionBlockRect_; }

  // The video's height over its width (0.5625 until the viewer knows its video); above 1 the
  // video is portrait and the text smaller. The window sets it.
  double viewerAspectMultiplier() const { return viewerAspectMultiplier_; }
  void setViewerAspectMultiplier(double multiplier) { viewerAspectMultiplier_ = multiplier; }
  // Device pixels per point of the contents; at least 1 where it is used.
  double contentsScale() const { return contentsScale_; }
  void setContentsScale(double scale) { contentsScale_ = scale; }

  // The layer starts hidden; the caption display shows it while a closed page is current.
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  // The layer's rectangle in the view that hosts it (y-down, as widgets place it).
  QRectF frame() const { return frame_; }
  void setFrame(const QRectF& frame);

  // Asks for a drawing at the next paint of the widget that shows the layer.
  void setNeedsDisplay();
  bool needsDisplay() const { return needsDisplay_; }
  // Draws the contents now and signals contentsChanged.
  void display();
  void displayIfNeeded();
  // The last drawing, at the frame's size times the contents scale; null for an empty frame.
  const QImage& contents() const { return contents_; }
  // How many times the contents were drawn.
  int64_t displayCount() const { return displayCount_; }

  // --- Drawing ---
  QBCaptionPagePtr singleCaptionPageToDraw() const;
  double fontSizeForBoundsSize(QSizeF size) const;
  // Where a closed-caption page's line boxes and texts go in the region, as measured in the
  // caption font for the bounds (no lines without caption lines or a readable font size).
  captionlayer::PageGeometry layoutCaptionPage(const QBCaptionPage& page, QSizeF bounds, const QRectF& region) const;
  // Draws the layer for its mode on a painter whose origin is the layer's top-left corner.
  void drawInContext(QPainter& painter, QSizeF bounds);
  // Draws one page into the region (y-up) and returns the union of its line boxes (null when
  // nothing was drawn). Open captions are drawn only in the dual preview, by the open-caption
  // renderer.
  QRectF drawCaptionPage(const QBCaptionPagePtr& page, QPainter& painter, QSizeF bounds, const QRectF& region,
                         bool showsCount, int64_t layoutMode);
  // Draws one half of the dual preview: the part of the frame where the page's row puts it, with
  // the page; returns the caption block in layer coordinates (null when nothing was drawn).
  QRectF drawDualPreviewPage(const QBCaptionPagePtr& page, const QImage& frameImage, const QRectF& region,
                             QPainter& painter, QSizeF bounds);

 signals:
  void hiddenChanged(bool hidden);
  void frameChanged(const QRectF& frame);
  void contentsChanged();
  void displayNeeded();

 private:
  QRectF drawClosedCaptionPage(const QBCaptionPagePtr& page, QPainter& painter, QSizeF bounds, const QRectF& region,
                               bool showsCount);
  QRectF drawOpenCaptionPage(const QBCaptionPagePtr& page, QPainter& painter, QSizeF bounds);
  bool isCaptionTypeOpen() const;
  int64_t maxCharactersPerLine() const;

  const QBCaptionsManager* manager_;
  int64_t displayMode_ = QBCaptionLayerDisplayModePage;
  QBCaptionPagePtr captionPage_;
  QBCaptionPagePtr topPreviewCaptionPage_;
  QBCaptionPagePtr bottomPreviewCaptionPage_;
  QImage topPreviewImage_;
  QImage bottomPreviewImage_;
  QRectF topPreviewCaptionBlockRect_;
  QRectF bottomPreviewCaptionBlockRect_;
  double viewerAspectMultiplier_ = 0.5625;
  double contentsScale_ = 1;
  bool hidden_ = true;
  QRectF frame_;
  bool needsDisplay_ = false;
  QImage contents_;
  int64_t displayCount_ = 0;
};
