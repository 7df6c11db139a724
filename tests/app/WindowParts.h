#pragma once

#include "app/MainWindow.h"
#include "widgets/PanelViews.h"

#include "support/TestSupport.h"

#include <QLabel>
#include <QMessageBox>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

// The window's widgets are private to it; tests find them by their object names.
template <class T = QWidget>
T* part(const MainWindow& window, const char* objectName) {
  return window.findChild<T*>(QString::fromLatin1(objectName));
}

// The window's alert of that name once it shows; null when it never does.
inline QMessageBox* shownAlert(const MainWindow& window, const QString& objectName) {
  QMessageBox* found = nullptr;
  testsupport::waitUntil([&] {
    found = window.findChild<QMessageBox*>(objectName);
    return found && found->isVisible();
  });
  return found;
}
