#pragma once

#include "AreaControllers.h"
#include "app/shell/hosts/FilesAreaHost.h"

class AppState;
class MainWindow;

// The files tab's host: the window lays the two lists out; the files list controller and its view
// do the rest.
class FilesArea : public FilesAreaHost {
 public:
  FilesArea(MainWindow& window, AppState& state, const AreaControllers& controllers)
      : window_(window), state_(state), controllers_(controllers) {}

  void scrollFilesListToTop() override;
  void updateFilesLayout() override;
  void makeFilesTableFirstResponder() override;
  void emptyPendingFiles() override {}
  void resetFilesListToLoadingState() override;
  void sortFilesByLastOpened() override;
  void markCurrentFileVerified() override;
  void refreshCurrentFileThumbnail() override;

 private:
  MainWindow& window_;
  AppState& state_;
  const AreaControllers& controllers_;
};
