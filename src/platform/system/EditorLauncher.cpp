/*
 * Finds the program set for an application id, checks that it can be run and starts it detached,
 * so the editor can outlive this process.
 */
#include "platform/system/EditorLauncher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

EditorLauncher::Result ProcessEditorLauncher::open(const QString& applicationId, const QString& path) {
  const QString configured = programs_.value(applicationId);
  const QString program = configured.isEmpty() ? QString()
                          : QFileInfo(configured).isAbsolute() ? configured
                                                               : QStandardPaths::findExecutable(configured);
  // An id with no program, a program that is not found and a file that is not executable all give
  // the same error.
  if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
    return {false, kApplicationNotFound,
            QCoreApplication::translate("EditorLauncher", "The application %1 could not be found.").arg(applicationId)};
  }
  // The path is one argument as it is: quotes, backslashes and spaces are part of it.
  if (!QProcess::startDetached(program, {path})) {
    return {false, -1, QCoreApplication::translate("EditorLauncher", "%1 could not be started.").arg(program)};
  }
  // Success means the program was started, not that it opened the document.
  return {true, 0, {}};
}
