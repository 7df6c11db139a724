#pragma once

#include "account/LogoScene.h"
#include "widgets/Appearance.h"
#include "widgets/PanelViews.h"
#include "widgets/WindowGeometry.h"

#include <QTimer>
#include <functional>

// The sign-in screen's logo scene, behind the sign-in form; it slides aside as the form comes in.
// It paints what LogoScene hands out with QPainter: perspective from the camera, facets back to
// front, shaded sides with the circling light's sheen. It repaints at 60 Hz only while it is visible
// and something moves.
class QBLogoSceneView : public PanelView {
  Q_OBJECT

 public:
  explicit QBLogoSceneView(QWidget* parent = nullptr);

  void flyInWithCompletion(std::function<void()> completion) { scene_.flyIn(std::move(completion)); }
  void resetToStart() { scene_.resetToStart(); }
  void setBrandColor(const QColor& colour);
  LogoScene& scene() { return scene_; }
  const LogoScene& scene() const { return scene_; }
  bool isRepainting() const { return frameTimer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void updateTicking();

  LogoScene scene_;
  QTimer frameTimer_;
};
