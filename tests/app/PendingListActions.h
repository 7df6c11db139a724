#pragma once

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "intake/ui/QBFilesPendingTableView.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

// What a person does with the pending-files list of the launched application.
namespace pendinglist {

// Drops the files on the list, as from a file manager.
inline void dropFiles(QBFilesPendingTableView* table, const QStringList& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
  mime.setUrls(urls);
  const QPoint at(10, table->viewport()->height() - 4);
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table->viewport(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table->viewport(), &drop);
}

// Presses the first button of the sheet of that name once it shows.
inline void confirm(AppDelegate& app, const char* name) {
  QMessageBox* sheet = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    sheet = app.mainWindow()->findChild<QMessageBox*>(name);
    return sheet && sheet->isVisible();
  })) << name;
  for (QAbstractButton* button : sheet->buttons())
    if (sheet->buttonRole(button) == QMessageBox::AcceptRole) return button->click();
  FAIL() << "no confirming button on " << name;
}

}  // namespace pendinglist
