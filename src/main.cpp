#include "app/AppDelegate.h"
#include "widgets/Appearance.h"
#include "app/MainWindow.h"
#include "app/TrayNotificationPresenter.h"
#include "intake/OpenFilesChannel.h"
#include "platform/system/Notifier.h"
#include "platform/system/UserDefaults.h"

#include "Version.h"

#include <QApplication>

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
  return app.exec();
}
