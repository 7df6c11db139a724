/*
 * Draws the caption area over the picture and lets its edges be dragged. Mouse events reach a
 * masked sibling widget, which forwards them to pressAt, dragTo and releaseAt. A press copies the
 * manager's area, moves change only that copy, and the release hands it to the manager. The copy's
 * presence is what marks a drag, and it decides which area is shown and how far the sibling
 * reaches. Geometry is computed with y upward and turned over for Qt, and the sibling must be
 * synced whenever the overlay's geometry, visibility or area changes.
 */
#include "QBOpenCaptionAreaOverlayView.h"

#include "captions/QBCaptionsManager.h"
#include "model/QBOpenCaptionArea.h"
#include "state/AppState.h"
#include "transcript/EditGuards.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using areaoverlay::Edge;

// The sibling that takes the mouse over the edge bands only (its mask), with the resize cursors.
class QBOpenCaptionAreaEdgeBands : public QWidget {
 public:
  QBOpenCaptionAreaEdgeBands(QBOpenCaptionAreaOverlayView& overlay, QWidget* parent)
      : QWidget(parent), overlay_(overlay) {
    setObjectName(QStringLiteral("openCaptionAreaEdgeBands"));
    // Without tracking, moves would arrive only with a button down, and the cursor could not
    // change on hover.
    setMouseTracking(true);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // An ignored press is passed on by Qt to the parent widget, so other buttons and misses are
    // not swallowed here.
    if (event->button() != Qt::LeftButton || !overlay_.pressAt(event->position())) event->ignore();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (overlay_.isDragging()) {
      overlay_.dragTo(event->position(), event->modifiers().testFlag(Qt::ControlModifier));
      return;
    }
    // The cursor follows the band under the mouse.
    const Edge edge = areaoverlay::edgeAtPoint(overlay_.displayedArea() ? areaRect() : QRectF(), yUp(event->position()));
    setCursor(edge == Edge::Left || edge == Edge::Right ? Qt::SizeHorCursor
              : edge == Edge::None                      ? Qt::ArrowCursor
                                                        : Qt::SizeVerCursor);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) overlay_.releaseAt();
  }

 private:
  // Uses this widget's own height, which matches the overlay's because syncEdgeBands gives both
  // the same geometry.
  QPointF yUp(QPointF p) const { return QPointF(p.x(), height() - p.y()); }
  QRectF areaRect() const { return areaoverlay::rectForArea(*overlay_.displayedArea(), QSizeF(size())); }
  QBOpenCaptionAreaOverlayView& overlay_;
};

QBOpenCaptionAreaOverlayView::QBOpenCaptionAreaOverlayView(QWidget* parent)
    : PanelView(QStringLiteral("openCaptionAreaOverlay"), Qt::transparent, parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (parent) {
    bands_ = new QBOpenCaptionAreaEdgeBands(*this, parent);
    bands_->hide();
  }
  hide();
}

// The bands belong to the overlay's parent, not to the overlay, so they are deleted here. If the
// parent has already destroyed them, the QPointer is null and the delete does nothing.
QBOpenCaptionAreaOverlayView::~QBOpenCaptionAreaOverlayView() { delete bands_.data(); }

void QBOpenCaptionAreaOverlayView::setManager(QBCaptionsManager* manager) {
  manager_ = manager;
  update();
}

bool QBOpenCaptionAreaOverlayView::isEditable() const {
  if (!manager_) return false;
  const QBOpenCaptionAreaPtr area = manager_->captionArea();
  return areaoverlay::isEditable(isHidden(), area.get(), EditGuards::fileIsEditable(manager_->ad()));
}

QBOpenCaptionAreaPtr QBOpenCaptionAreaOverlayView::displayedArea() const {
  if (draggingArea_) return draggingArea_;
  return manager_ ? manager_->captionArea() : nullptr;
}

// Turns a y-up rectangle over: in a view 360 high, y 40 with height 100 gets its top at 360 - 40 -
// 100 = 220.
QRectF QBOpenCaptionAreaOverlayView::yDown(const QRectF& r) const {
  return QRectF(r.x(), height() - r.y() - r.height(), r.width(), r.height());
}

QRegion QBOpenCaptionAreaOverlayView::edgeBandRegion() const {
  const QBOpenCaptionAreaPtr area = displayedArea();
  if (!area || !isEditable()) return {};
  const QRectF r = areaoverlay::rectForArea(*area, QSizeF(size()));
  const double half = areaoverlay::kEdgeBandWidth / 2;
  const double band = areaoverlay::kEdgeBandWidth;
  QRegion region;
  // Each band is centred on its edge, half its width to either side: 12 wide on an edge at x = 50
  // covers 44 to 56. The rectangles are still y-up, so r.bottom() is the upper edge on screen;
  // yDown turns them, and toAlignedRect rounds outward to whole pixels.
  for (const QRectF& b : {QRectF(r.left() - half, r.top(), band, r.height()), QRectF(r.right() - half, r.top(), band, r.height()),
                          QRectF(r.left(), r.bottom() - half, r.width(), band), QRectF(r.left(), r.top() - half, r.width(), band)})
    region += yDown(b).toAlignedRect();
  return region;
}

void QBOpenCaptionAreaOverlayView::syncEdgeBands() {
  if (!bands_) return;
  const QRegion region = edgeBandRegion();
  bands_->setGeometry(geometry());
  // During a drag the bands take the whole picture, so the drag goes on wherever the mouse moves.
  if (isDragging())
    bands_->clearMask();
  else if (!region.isEmpty())
    bands_->setMask(region);
  const bool shown = isDragging() || !region.isEmpty();
  bands_->setVisible(shown);
  if (shown) bands_->raise();
}

// QWidget::update is not virtual, so a call through a QWidget pointer repaints without syncing the
// bands. Call it on this type when the area or the editing state has changed.
void QBOpenCaptionAreaOverlayView::update() {
  syncEdgeBands();
  PanelView::update();
}

bool QBOpenCaptionAreaOverlayView::pressAt(QPointF point) {
  if (!isEditable()) return false;
  const QPointF p = yUp(point);
  const Edge edge = areaoverlay::edgeAtPoint(areaoverlay::rectForArea(*manager_->captionArea(), QSizeF(size())), p);
  if (edge == Edge::None) return false;
  // The drag state must be set before update(), which then sees a drag and lifts the mask from the
  // bands.
  draggingEdge_ = edge;
  draggingArea_ = manager_->captionArea()->copy();
  draggingPoint_ = p;
  update();
  return true;
}

void QBOpenCaptionAreaOverlayView::dragTo(QPointF point, bool snapOff) {
  if (!draggingArea_) return;
  draggingPoint_ = yUp(point);
  std::optional<openCaptionArea::EdgeInsets> safe;
  // Without insets there is no snapping; they are read at each move, so pressing or releasing the
  // snap key takes effect in mid-drag.
  if (!snapOff && manager_) safe = openCaptionArea::insetsForSafeArea(manager_->openCaptionSafeArea());
  // Only a repaint is needed here: during a drag the bands already cover the whole view.
  if (areaoverlay::dragEdgeToPoint(*draggingArea_, draggingEdge_, draggingPoint_, QSizeF(size()), safe)) PanelView::update();
}

void QBOpenCaptionAreaOverlayView::releaseAt() {
  // The drag ends before the area is applied, so whatever runs inside applyCaptionArea already
  // sees the manager's area as the displayed one. A release without a drag, such as after the
  // overlay was hidden, finds no area and returns below.
  const QBOpenCaptionAreaPtr area = std::move(draggingArea_);
  draggingArea_.reset();
  draggingEdge_ = Edge::None;
  if (!area) return;
  // The captions keep the old area until here: only the outline and the badge followed the mouse.
  if (manager_) manager_->applyCaptionArea(area);
  update();
}

void QBOpenCaptionAreaOverlayView::paintEvent(QPaintEvent*) {
  const QBOpenCaptionAreaPtr area = displayedArea();
  if (!area || !manager_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QSizeF bounds(size());
  // 1. The picture outside the safe area, dimmed.
  QPainterPath outside;
  // With the odd-even rule the safe rectangle inside the full one becomes a hole, so only the
  // surroundings are dimmed, at 102 / 255 = 40% black.
  outside.setFillRule(Qt::OddEvenFill);
  outside.addRect(QRectF(QPointF(0, 0), bounds));
  outside.addRect(yDown(areaoverlay::safeAreaRect(openCaptionArea::insetsForSafeArea(manager_->openCaptionSafeArea()), bounds)));
  painter.fillPath(outside, QColor(0, 0, 0, 102));
  // 2. The area, outlined in alternating white and black dashes.
  const QRectF outline = areaoverlay::rectForArea(*area, bounds).adjusted(0.75, 0.75, -0.75, -0.75);
  // Dash and gap are 6 each, a pattern of 12. The black pass starts 6 further along, so its dashes
  // fall in the white one's gaps.
  for (const auto& [colour, phase] : {std::pair{QColor(Qt::white), 0.0}, std::pair{QColor(Qt::black), 6.0}}) {
    QPen pen(colour, 1.5);
    // Qt's dash lengths are in line widths.
    pen.setDashPattern({6 / 1.5, 6 / 1.5});
    pen.setDashOffset(phase / 1.5);
    painter.setPen(pen);
    painter.drawRect(yDown(outline));
  }
  // 3. The badge of the dragged edge.
  if (!draggingArea_ || draggingEdge_ == Edge::None) return;
  QFont font = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
  font.setWeight(QFont::Medium);
  font.setStyleHint(QFont::Monospace);
  const QString text = areaoverlay::badgeText(*area, draggingEdge_);
  const QFontMetricsF metrics(font);
  const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
  // badgeRect gets the y-up outline and mouse point, and its result is turned over only here.
  const QRectF badge = yDown(areaoverlay::badgeRect(draggingEdge_, textSize, outline, draggingPoint_, bounds));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 191));
  painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(badge, Qt::AlignCenter, text);
}

void QBOpenCaptionAreaOverlayView::resizeEvent(QResizeEvent* event) {
  PanelView::resizeEvent(event);
  // The bands are a sibling and do not follow the overlay by themselves, so resizing, moving and
  // showing each sync them.
  syncEdgeBands();
}

void QBOpenCaptionAreaOverlayView::moveEvent(QMoveEvent* event) {
  PanelView::moveEvent(event);
  syncEdgeBands();
}

void QBOpenCaptionAreaOverlayView::showEvent(QShowEvent* event) {
  PanelView::showEvent(event);
  syncEdgeBands();
}

void QBOpenCaptionAreaOverlayView::hideEvent(QHideEvent* event) {
  PanelView::hideEvent(event);
  // A hidden overlay takes no clicks; a drag under way ends without applying.
  draggingArea_.reset();
  draggingEdge_ = Edge::None;
  syncEdgeBands();
}

#include "moc_QBOpenCaptionAreaOverlayView.cpp"
