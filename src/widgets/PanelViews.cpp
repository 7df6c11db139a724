/*
 * Paints flat window areas and runs splitters whose dividers follow a caller's rule. A panel
 * passes size changes to its stored layout function, while colour changes only schedule a repaint.
 * A divider drag goes from the handle to the splitter, which consults the rule before moving; the
 * fixed flag is checked on each move, so it also halts a drag under way.
 */
#include "PanelViews.h"

#include <QMouseEvent>
#include <QPainter>

PanelView::PanelView(const QString& objectName, const QColor& background, QWidget* parent)
    : QWidget(parent), background_(background) {
  setObjectName(objectName);
}

void PanelView::setBackground(const QColor& colour) {
  background_ = colour;
  update();
}

void PanelView::setInset(bool inset) {
  inset_ = inset;
  update();
}

void PanelView::setLayoutFunction(std::function<void(PanelView*)> layout) {
  // Runs at once, so the children are placed without waiting for the next resize.
  layout_ = std::move(layout);
  relayout();
}

void PanelView::relayout() {
  if (layout_) layout_(this);
}

void PanelView::paintEvent(QPaintEvent*) {
  if (!background_.isValid() || background_.alpha() == 0) return;
  QPainter p(this);
  if (inset_) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(background_.lighter(135), 1));
    p.setBrush(background_);
    // A one-unit pen is centred on its path, so pulling the path in by half a unit keeps the whole
    // border inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  } else {
    p.fillRect(rect(), background_);
  }
}

void PanelView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

DualBackground::DualBackground(const QColor& left, const QColor& right, QWidget* parent)
    : QWidget(parent), left_(left), right_(right) {}

void DualBackground::setRightWidth(double width) {
  rightWidth_ = width;
  update();
}

void DualBackground::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A right part wider than the widget takes it all: width 300 with right width 400 puts the split
  // at 0.
  const double split = std::max(0.0, width() - rightWidth_);
  p.fillRect(QRectF(0, 0, split, height()), left_);
  p.fillRect(QRectF(split, 0, width() - split, height()), right_);
}

namespace {

class SnappingHandle : public QSplitterHandle {
 public:
  SnappingHandle(Qt::Orientation o, PanelSplitter* parent) : QSplitterHandle(o, parent), owner_(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x12, 0x12, 0x14));
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (owner_->dividersFixed() || e->button() != Qt::LeftButton) return;
    offset_ = pick(e->position().toPoint());
    pressed_ = true;
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!pressed_ || owner_->dividersFixed()) return;
    // Measured in the splitter's coordinates because the handle itself moves during the drag.
    // Subtracting the press offset keeps the grabbed point under the pointer: 210 with offset 2
    // proposes 208.
    const int pos = pick(parentWidget()->mapFromGlobal(e->globalPosition().toPoint())) - offset_;
    owner_->moveDivider(owner_->constrainPosition(pos, owner_->indexOf(this)), owner_->indexOf(this));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (pressed_) mouseMoveEvent(e);
    pressed_ = false;
  }

 private:
  int pick(const QPoint& p) const { return orientation() == Qt::Horizontal ? p.x() : p.y(); }
  PanelSplitter* owner_;
  int offset_ = 0;
  bool pressed_ = false;
};

}  // namespace

PanelSplitter::PanelSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
  setHandleWidth(1);
  setChildrenCollapsible(false);
}

int PanelSplitter::constrainPosition(int proposed, int handleIndex) const {
  return constrain_ ? constrain_(proposed, handleIndex) : proposed;
}

void PanelSplitter::setDividersFixed(bool fixed) {
  fixed_ = fixed;
  for (int i = 0; i < count(); ++i) {
    if (QSplitterHandle* h = handle(i)) h->setCursor(fixed ? Qt::ArrowCursor : (orientation() == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor));
  }
}

QSplitterHandle* PanelSplitter::createHandle() {
  auto* h = new SnappingHandle(orientation(), this);
  // Covers handles created after setDividersFixed(), which reaches only those that already exist.
  if (fixed_) h->setCursor(Qt::ArrowCursor);
  return h;
}

#include "moc_PanelViews.cpp"
