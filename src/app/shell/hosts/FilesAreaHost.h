#pragma once

// The files tab: the pending files and the files list.
class FilesAreaHost {
 public:
  virtual ~FilesAreaHost() = default;

  virtual void scrollFilesListToTop() = 0;
  virtual void updateFilesLayout() = 0;
  virtual void makeFilesTableFirstResponder() = 0;
  virtual void emptyPendingFiles() = 0;
  virtual void resetFilesListToLoadingState() = 0;
  virtual void sortFilesByLastOpened() = 0;
  virtual void markCurrentFileVerified() = 0;       // status 40, interface updated
  virtual void refreshCurrentFileThumbnail() = 0;  // when its video is online
};
