#pragma once

#include "account/QBAuthViewController.h"
#include "support/TestSupport.h"

#include <QMessageBox>

// The sign-in screen's alerts as the window makes them: window-modal on `parent`, one "OK"
// button, deleted once closed.
inline QBAuthViewController::AlertMaker windowModalAlerts(QWidget* parent) {
  return [parent](QMessageBox::Icon icon, const QString& name, const QString& message, const QString& info) {
    auto* box = new QMessageBox(icon, QString(), message, QMessageBox::Ok, parent);
    box->setObjectName(name);
    box->setInformativeText(info);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    return box;
  };
}

// The alert of that name on `window` once it shows; none when it does not within 10 s.
inline QMessageBox* visibleSheet(QWidget& window, const char* name) {
  QMessageBox* box = nullptr;
  testsupport::waitUntil([&] {
    box = window.findChild<QMessageBox*>(name);
    return box && box->isVisible();
  }, 10000);
  return box && box->isVisible() ? box : nullptr;
}
