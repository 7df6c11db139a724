#pragma once

#include <QMainWindow>

// The application's one window. Its panels are placed by the controllers that own them.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
};
