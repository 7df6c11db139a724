#include "app/AppDelegate.h"
#include "widgets/Appearance.h"
#include "app/MainWindow.h"
#include "app/TrayNotificationPresenter.h"
#include "intake/OpenFilesChannel.h"
#include "platform/system/MainQueue.h"
#include "platform/system/Notifier.h"
#include "platform/system/UserDefaults.h"

#include "Version.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Nivora"));
  QApplication::setOrganizationName(QStringLiteral("Nivora"));
  QApplication::setApplicationVersion(QString::fromLatin1(nivora::kVersionString));
  Appearance::apply(app);

  auto presenter = Notifier::makeDesktopPresenter();
  if (!presenter && TrayNotificationPresenter::isAvailable()) presenter = std::make_unique<TrayNotificationPresenter>();
  Notifier::shared().setPresenter(std::move(presenter));

  // Files named on the command line (the desktop entry passes them as %F). With an instance already
  // running on this data folder, they go to it and this one ends.
  const QStringList paths = OpenFilesChannel::pathsFromArguments(QApplication::arguments());
  const QString channelName = OpenFilesChannel::defaultServerName();
  if (OpenFilesChannel::sendToRunningInstance(channelName, paths)) return 0;

  AppDelegate appDelegate(UserDefaults::standard());
  appDelegate.applicationWillFinishLaunching();
  appDelegate.applicationDidFinishLaunching();
  appDelegate.mainWindow()->show();
  OpenFilesChannel channel;
  appDelegate.listenForFilesOfLaterLaunches(channel, channelName);
  if (!paths.isEmpty()) appDelegate.openFiles(paths);
  // For the start-up benchmark: once the first window is up and the event loop has taken its
  // first turn (the window laid out and painted), say so and end.
  if (qEnvironmentVariableIsSet("NIVORA_STARTUP_PROBE")) {
    MainQueue::post([] {
      std::fputs("first window\n", stdout);
      std::fflush(stdout);
      QApplication::quit();
    });
  }
  return app.exec();
}
