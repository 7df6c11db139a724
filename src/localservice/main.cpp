// nivora-service: the local transcription service for one data folder.
#include "LocalService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Local transcription service"));
  parser.addHelpOption();
  const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("The data folder."), QStringLiteral("D"));
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free one)."),
                                QStringLiteral("PORT"), QStringLiteral("0"));
  const QCommandLineOption projectId(QStringLiteral("project-id"), QStringLiteral("Audience of accepted ID tokens."),
                                     QStringLiteral("ID"));
  const QCommandLineOption exitWithParent(QStringLiteral("exit-with-parent"), QStringLiteral("Stop when the parent ends."));
  parser.addOptions({dataDir, port, projectId, exitWithParent});
  parser.process(app);
  bool portOk = false;
  const int portNumber = parser.value(port).toInt(&portOk);
  if (!parser.isSet(dataDir) || !portOk || portNumber < 0 || portNumber > 65535) {
    std::fprintf(stderr, "usage: nivora-service --data-dir D [--port 0] [--exit-with-parent]\n");
    return 2;
  }
  if (parser.isSet(exitWithParent)) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() == 1) return 0;  // the parent is already gone
  }

  // Signals reach the main thread through a socket pair, so the stop runs as ordinary work there.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return 1;
  QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);

  localservice::LocalService service({parser.value(dataDir), portNumber, parser.value(projectId)});
  QString problem;
  switch (service.start(&problem)) {
    case localservice::LocalService::StartResult::AlreadyRunning:
      std::fprintf(stderr, "already running\n");
      return 1;
    case localservice::LocalService::StartResult::Failed:
      std::fprintf(stderr, "nivora-service: %s\n", qPrintable(problem));
      return 1;
    case localservice::LocalService::StartResult::Started:
      break;
  }
  const QString base = service.apiBase().chopped(QStringLiteral("/api").size());
  std::printf("listening on %s\n", qPrintable(base));
  std::fflush(stdout);
  const int code = app.exec();
  service.stop();
  return code;
}
