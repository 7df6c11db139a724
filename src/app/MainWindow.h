#pragma once

#include <QMainWindow>

class QMenu;
class QStackedWidget;

// The application's one window. Its panels are placed by the controllers that own them.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);

  // The application menu ("Nivora"); its first item opens the settings.
  QMenu* applicationMenu() const { return applicationMenu_; }
  QAction* settingsAction() const { return settingsAction_; }

  // The screen of the viewing mode: 0 sign-in, 1 files, 2 and 3 the transcript.
  void showMode(qint64 mode);
  qint64 shownMode() const { return shownMode_; }
  // The timeline view, once the transcript screen has one.
  QObject* timelineView() const { return nullptr; }

  bool transportControlsEnabled() const { return transportControlsEnabled_; }
  void setTransportControlsEnabled(bool enabled);

 signals:
  void minimized();
  void transcriptScrolled();
  void viewerFrameChanged();
  void settingsRequested();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QMenu* applicationMenu_ = nullptr;
  QAction* settingsAction_ = nullptr;
  QStackedWidget* screens_ = nullptr;
  qint64 shownMode_ = -1;
  bool transportControlsEnabled_ = true;
};
