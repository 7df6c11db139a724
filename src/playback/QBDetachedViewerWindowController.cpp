/*
 * Moves the main window's viewer and caption widgets into a frameless black window that covers one
 * screen, then puts them back. showFullScreenOnScreen reparents the two borrowed widgets under the
 * content view and returnViewer reverses that; isShowingViewer_ turns a repeated call of either
 * into a no-op. Keys reach the content view, which turns Escape into returnViewer and passes the
 * others to the key target. Both directions end by refreshing the caption layers and then emitting
 * showingChanged.
 */
#include "playback/QBDetachedViewerWindowController.h"

#include "widgets/PanelViews.h"
#include "platform/system/MainQueue.h"
#include "playback/IdleCursor.h"
#include "playback/QBPlayerView.h"
#include "playback/QBViewerOverlayControlsView.h"
#include "playback/VideoSurfaceWidget.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

QBDetachedViewerWindow::QBDetachedViewerWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("detachedViewerWindow"));
  // A plain QWidget subclass paints its style sheet background only with this attribute. The
  // selector names the object, so the black does not cascade to the child widgets.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#detachedViewerWindow { background: black; }"));
  resize(1280, 720);
}

QBDetachedViewerContentView::QBDetachedViewerContentView(QBDetachedViewerWindowController* controller,
                                                         QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("detachedViewerContentView"));
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
}

// Escape stops here and is not forwarded. sendEvent delivers synchronously, so the event, which Qt
// still owns, stays valid while the target handles it.
void QBDetachedViewerContentView::keyPressEvent(QKeyEvent* event) {
  if (!controller_) return;
  if (event->key() == Qt::Key_Escape) {
    controller_->returnViewer();
    return;
  }
  if (QWidget* target = controller_->keyTarget()) QApplication::sendEvent(target, event);
}

void QBDetachedViewerContentView::keyReleaseEvent(QKeyEvent* event) {
  if (controller_ && controller_->keyTarget()) QApplication::sendEvent(controller_->keyTarget(), event);
}

void QBDetachedViewerContentView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Every child fills the screen: the viewer, the captions and the overlay.
  for (QObject* child : children()) {
    if (auto* w = qobject_cast<QWidget*>(child)) w->setGeometry(rect());
  }
}

QBDetachedViewerWindowController::QBDetachedViewerWindowController(MainWindowViews views, QObject* parent)
    : QObject(parent), views_(views) {
  window_ = new QBDetachedViewerWindow;
  contentView_ = new QBDetachedViewerContentView(this, window_);
  overlayControls_ = new QBViewerOverlayControlsView(contentView_);
  overlayControls_->setShowsExitState(true);
  overlayControls_->setShowsControlBar(true);
  overlayControls_->setHidesCursorWhenIdle(true);
  overlayControls_->show();
  contentView_->setGeometry(window_->rect());
}

QBDetachedViewerWindowController::~QBDetachedViewerWindowController() {
  // The borrowed views must leave first: deleting the window deletes its child widgets, and these
  // two belong to the main window.
  returnViewer();
  delete window_;
}

void QBDetachedViewerWindowController::showFullScreenOnScreen(QScreen* screen) {
  if (!screen) screen = QGuiApplication::primaryScreen();
  // A call while showing returns here, so it does not move the window to another screen; that
  // takes returnViewer first.
  if (!screen || isShowingViewer_) return;
  if (!views_.viewerView || !views_.captionsView || !views_.containerViewer) return;

  window_->setGeometry(screen->geometry());
  contentView_->setGeometry(window_->rect());
  // From back to front: the viewer, the captions, the overlay.
  for (QWidget* view : {static_cast<QWidget*>(views_.viewerView), views_.captionsView}) {
    view->setParent(contentView_);
    // stackUnder works among siblings, so it follows setParent. Each view lands directly below the
    // overlay, which puts the captions, handled second, above the viewer. setParent also hides a
    // widget, hence the show().
    view->stackUnder(overlayControls_);
    view->setGeometry(contentView_->rect());
    view->show();
  }
  isShowingViewer_ = true;
  window_->setScreen(screen);
  window_->showFullScreen();
  window_->raise();
  window_->activateWindow();
  contentView_->setFocus(Qt::OtherFocusReason);

  idlecursor::hideUntilMouseMoves();
  overlayControls_->revealChrome();
  refreshViewerLayersForScreen(screen);
  emit showingChanged(true);
}

void QBDetachedViewerWindowController::returnViewer() {
  if (!isShowingViewer_) return;
  for (QWidget* view : {static_cast<QWidget*>(views_.viewerView), views_.captionsView}) {
    view->setParent(views_.containerViewer);
    if (views_.viewerOverlayControls) view->stackUnder(views_.viewerOverlayControls);
    view->show();
  }
  // The container's layout places the two as before they left.
  views_.containerViewer->relayout();

  // Cleared after the views are home and before the signal, so a slot on showingChanged finds the
  // viewer in place and a nested returnViewer does nothing.
  isShowingViewer_ = false;
  idlecursor::stopHiding();
  window_->hide();
  if (views_.mainWindow) {
    views_.mainWindow->raise();
    views_.mainWindow->activateWindow();
  }
  QScreen* screen = views_.mainWindow ? views_.mainWindow->screen() : nullptr;
  refreshViewerLayersForScreen(screen ? screen : QGuiApplication::primaryScreen());
  emit showingChanged(false);
}

void QBDetachedViewerWindowController::updateControlBarWithProportion(double proportion, bool isPlaying,
                                                                      const QString& timeText) {
  overlayControls_->updateControlBarWithProportion(proportion, isPlaying, timeText);
}

QRectF QBDetachedViewerWindowController::videoRect() const {
  return views_.viewerView && views_.viewerView->surface() ? views_.viewerView->surface()->videoRect() : QRectF();
}

void QBDetachedViewerWindowController::refreshViewerLayersForScreen(QScreen* screen) {
  if (setScale_ && screen) setScale_(screen->devicePixelRatio());
  if (!resized_) return;
  resized_(videoRect());
  QPointer<QBDetachedViewerWindowController> self(this);
  // The posted call may come up after the controller is gone, hence the guarded pointer. It reads
  // the rectangle and the handler anew, not the values of this turn.
  MainQueue::post(this, [self] {
    if (self && self->resized_) self->resized_(self->videoRect());
  });
}

#include "moc_QBDetachedViewerWindowController.cpp"
