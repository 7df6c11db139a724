/*
 * Hosts a logo scene in a panel: it passes the view's size to the scene, paints it and drives its
 * repaints. Changes of the scene, showing and hiding all lead to updateTicking, which decides
 * whether the 16 ms timer runs; a tick does no more than ask for a repaint.
 */
#include "QBLogoSceneView.h"

#include <QPainter>
#include <QResizeEvent>

QBLogoSceneView::QBLogoSceneView(QWidget* parent)
    : PanelView(QStringLiteral("logoSceneView"), Appearance::grey(window::grey::kLogIn), parent) {
  setBrandColor(Appearance::kBrandColour);
  frameTimer_.setInterval(16);
  connect(&frameTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  connect(&scene_, &LogoScene::changed, this, [this] {
    update();
    updateTicking();
  });
  scene_.setViewSize(width(), height());
  scene_.prepare();
}

void QBLogoSceneView::setBrandColor(const QColor& colour) {
  scene_.setBrandColour(colour.toRgb());
  update();
}

void QBLogoSceneView::paintEvent(QPaintEvent* event) {
  PanelView::paintEvent(event);
  QPainter painter(this);
  scene_.paint(painter, size());
  // The first frame painted after a flight starts reveals the view; until then it stays clear, so
  // the blocks never show at a stale pose.
  if (scene_.isAwaitingFirstFrame() && scene_.state() == logo::StateFlying) scene_.didRenderFrame();
}

void QBLogoSceneView::resizeEvent(QResizeEvent* event) {
  PanelView::resizeEvent(event);
  scene_.setViewSize(event->size().width(), event->size().height());
}

void QBLogoSceneView::showEvent(QShowEvent* event) {
  PanelView::showEvent(event);
  updateTicking();
}

void QBLogoSceneView::hideEvent(QHideEvent* event) {
  PanelView::hideEvent(event);
  updateTicking();
}

void QBLogoSceneView::updateTicking() {
  const bool tick = isVisible() && scene_.isMoving();
  // Starting a running QTimer would begin its interval again, so frequent changes of the scene
  // could keep pushing the next tick back; hence the test.
  if (tick && !frameTimer_.isActive()) frameTimer_.start();
  else if (!tick) frameTimer_.stop();
}

#include "moc_QBLogoSceneView.cpp"
