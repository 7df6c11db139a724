#pragma once

#include "app/MainWindow.h"
#include "app/PanelViews.h"

#include <QLabel>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

// The window's widgets are private to it; tests find them by their object names.
template <class T = QWidget>
T* part(const MainWindow& window, const char* objectName) {
  return window.findChild<T*>(QString::fromLatin1(objectName));
}
