// nivora-service: the local transcription service for one data folder.
#include "LocalService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] is watched by the main thread's notifier and [1] is written by the signal handler. It is
// global because a signal handler takes no context argument.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed; quitting
// Qt from here would not be. The byte's value carries no meaning, only its arrival does.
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
  // A team's networked store instead of the data folder's store file; also read from
  // <data-dir>/service/store.json, which these override.
  const QCommandLineOption storeUrl(QStringLiteral("store-url"), QStringLiteral("The networked store's gateway (wss://)."),
                                    QStringLiteral("URL"));
  const QCommandLineOption serviceKeyFile(QStringLiteral("service-key-file"),
                                          QStringLiteral("The service principal's key (a file only its owner reads)."),
                                          QStringLiteral("FILE"));
  const QCommandLineOption caCertificate(QStringLiteral("store-ca-certificate"),
                                         QStringLiteral("The certificate authority of the gateway's certificate (PEM)."),
                                         QStringLiteral("FILE"));
  const QCommandLineOption accountsKey(QStringLiteral("accounts-public-key"),
                                       QStringLiteral("The key that signs the accounts' ID tokens."), QStringLiteral("FILE"));
  parser.addOptions({dataDir, port, projectId, exitWithParent, storeUrl, serviceKeyFile, caCertificate, accountsKey});
  // Prints the help or an option error and exits by itself in those cases, so the code below sees
  // only a command line that parsed.
  parser.process(app);
  bool portOk = false;
  const int portNumber = parser.value(port).toInt(&portOk);
  // A port such as "abc" fails portOk and 70000 fails the range. Leaving the option out gives "0",
  // which passes. Usage errors exit with 2, failures to start with 1.
  if (!parser.isSet(dataDir) || !portOk || portNumber < 0 || portNumber > 65535) {
    std::fprintf(stderr,
                 "usage: nivora-service --data-dir D [--port 0] [--exit-with-parent] [--store-url URL "
                 "--service-key-file FILE [--store-ca-certificate FILE]] [--accounts-public-key FILE]\n");
    return 2;
  }
  if (parser.isSet(exitWithParent)) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Checked after prctl, because a parent that ended before that call sends no signal. An orphan
    // is then adopted by process 1, which shows here.
    if (::getppid() == 1) return 0;  // the parent is already gone
  }

  // Signals reach the main thread through a socket pair, so the stop runs as ordinary work there.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return 1;
  // The socket pair and notifier exist before the handlers are installed, so the handler never
  // writes to the initial -1. A signal that arrives while the service is starting leaves its byte
  // waiting in the socket, and the event loop quits as soon as it runs.
  QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);

  localservice::LocalService::Options options;
  options.dataFolder = parser.value(dataDir);
  options.port = portNumber;
  options.projectId = parser.value(projectId);
  QString problem;
  // Read first so that the options set below replace what the file gave. A false result ends the
  // program with the reason in problem.
  if (!localservice::LocalService::readStoreSettings(
          QDir(options.dataFolder).filePath(QStringLiteral("service/store.json")), options, &problem)) {
    std::fprintf(stderr, "nivora-service: %s\n", qPrintable(problem));
    return 1;
  }
  // Only options really given are copied; an absent one must not overwrite the file's setting with
  // an empty value. StrictMode makes a malformed URL invalid instead of repairing it.
  if (parser.isSet(storeUrl)) options.storeUrl = QUrl(parser.value(storeUrl), QUrl::StrictMode);
  if (parser.isSet(serviceKeyFile)) options.serviceKeyFile = parser.value(serviceKeyFile);
  if (parser.isSet(caCertificate)) options.caCertificateFile = parser.value(caCertificate);
  if (parser.isSet(accountsKey)) options.accountsPublicKeyFile = parser.value(accountsKey);
  localservice::LocalService service(options);
  // Anything but Started returns before the event loop. AlreadyRunning has its own fixed message,
  // while Failed prints the reason start() left in problem.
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
  // Output to a pipe is buffered in blocks, so without the flush a waiting parent would not see
  // the line while the service runs.
  std::fflush(stdout);
  const int code = app.exec();
  // Runs on the main thread after the loop has ended, whether by signal or otherwise, and before
  // service is destroyed. After a signal the exit code is 0.
  service.stop();
  return code;
}
