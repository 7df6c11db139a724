#pragma once

#include "support/TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// The service program as a child of the test, always ended (by its own pid) when the test ends.
struct ServiceChild {
  QProcess process;
  QString output;

  explicit ServiceChild(const QString& dataDir, const QStringList& more = {}) {
    process.start(QStringLiteral(NIVORA_SERVICE_PROGRAM),
                  QStringList{QStringLiteral("--data-dir"), dataDir, QStringLiteral("--port"), QStringLiteral("0"),
                              QStringLiteral("--exit-with-parent")} +
                      more);
  }
  ~ServiceChild() { kill(); }

  // SIGKILL to its pid: no clean stop.
  void kill() {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(30000);
  }

  bool waitForLine(const QString& start) {
    return testsupport::waitUntil([&] {
      output += QString::fromUtf8(process.readAllStandardOutput());
      return output.contains(start) && output.endsWith(u'\n');
    });
  }
  // The port of "listening on http://127.0.0.1:PORT", once printed; 0 when it never is.
  int waitForPort() {
    if (!waitForLine(QStringLiteral("listening on http://127.0.0.1:"))) return 0;
    return output.trimmed().section(u':', -1).toInt();
  }
};
