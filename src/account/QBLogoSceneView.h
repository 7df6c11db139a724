#pragma once

#include "app/Appearance.h"
#include "app/PanelViews.h"
#include "app/shell/WindowGeometry.h"

// The sign-in screen's logo scene, behind the sign-in form; it slides aside as the form comes in.
// The window places it; its content comes with its own issue.
class QBLogoSceneView : public PanelView {
  Q_OBJECT

 public:
  explicit QBLogoSceneView(QWidget* parent = nullptr) : PanelView(QStringLiteral("logoSceneView"), Appearance::grey(window::grey::kLogIn), parent) {}
};
