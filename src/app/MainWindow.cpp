#include "MainWindow.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Nivora"));
  setMinimumSize(960, 600);
  resize(1440, 900);

  // One page per screen: sign-in, files list, transcript. Their content comes with their panels.
  screens_ = new QStackedWidget(this);
  screens_->setObjectName(QStringLiteral("centralWidget"));
  for (const char* name : {"signInScreen", "filesScreen", "transcriptScreen"}) {
    auto* page = new QWidget(screens_);
    page->setObjectName(QString::fromLatin1(name));
    screens_->addWidget(page);
  }
  setCentralWidget(screens_);

  // The application menu; the launch adds "Check for Updates…" after its first item.
  menuBar()->setNativeMenuBar(false);
  applicationMenu_ = menuBar()->addMenu(QStringLiteral("Nivora"));
  settingsAction_ = applicationMenu_->addAction(tr("Settings…"));
  settingsAction_->setMenuRole(QAction::PreferencesRole);
  settingsAction_->setShortcut(QKeySequence::Preferences);
  connect(settingsAction_, &QAction::triggered, this, &MainWindow::settingsRequested);
}

void MainWindow::showMode(qint64 mode) {
  shownMode_ = mode;
  screens_->setCurrentIndex(mode <= 0 ? 0 : mode == 1 ? 1 : 2);
}

void MainWindow::setTransportControlsEnabled(bool enabled) { transportControlsEnabled_ = enabled; }

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized()) emit minimized();
}
