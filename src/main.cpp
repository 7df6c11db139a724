#include "app/AppDelegate.h"
#include "app/Appearance.h"
#include "app/MainWindow.h"
#include "app/TrayNotificationPresenter.h"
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

  AppDelegate appDelegate(UserDefaults::standard());
  appDelegate.applicationWillFinishLaunching();
  appDelegate.applicationDidFinishLaunching();
  appDelegate.mainWindow()->show();
  return app.exec();
}
