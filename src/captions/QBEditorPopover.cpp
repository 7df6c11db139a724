/*
 * Holds one editor widget in a window of fixed height and moves the window whenever its anchor or
 * width changes, since both setters end in place(). It serves a single showing: an accepted close
 * hides it and, through WA_DeleteOnClose, deletes it.
 */
#include "QBEditorPopover.h"

#include "captions/CaptionPageEditorText.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

QBEditorPopover::QBEditorPopover(QWidget* window) : QWidget(window, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("captionEditorPopover"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  resize(400, int(editortext::kPopoverHeight));
}

void QBEditorPopover::setContent(QWidget* content) {
  content_ = content;
  content->setParent(this);
  layout()->addWidget(content);
}

void QBEditorPopover::setAnchor(const QRect& globalAnchor) {
  anchor_ = globalAnchor;
  place();
}

void QBEditorPopover::applyPopoverWidth(double width) {
  resize(int(std::ceil(width)), int(editortext::kPopoverHeight));
  place();
}

void QBEditorPopover::place() {
  // Centred over the anchor, its bottom 6 points above the anchor's top, inside the screen.
  QPoint topLeft(anchor_.center().x() - width() / 2, anchor_.top() - 6 - height());
  if (const QScreen* screen = QGuiApplication::screenAt(anchor_.center())) {
    const QRect area = screen->availableGeometry();
    // std::clamp needs an upper bound no lower than its lower one, so area.left() takes over when
    // the popover is wider than the screen. With an area from 0 to 1919 and a width of 400, x
    // stops at 1519.
    topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - width())));
    topLeft.setY(std::max(topLeft.y(), area.top()));
  }
  move(topLeft);
}

void QBEditorPopover::present() {
  if (willShow) willShow();
  show();
  raise();
  activateWindow();
}

void QBEditorPopover::dismiss() { close(); }

void QBEditorPopover::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // An ignored close leaves the window open, so didClose must not run; the flag is set before the
  // call so that a nested close can't run it twice.
  if (closed_ || !event->isAccepted()) return;
  closed_ = true;
  if (didClose) didClose();
}

#include "moc_QBEditorPopover.cpp"
