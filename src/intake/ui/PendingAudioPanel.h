#pragma once

#include "app/state/StateTypes.h"

#include <QList>
#include <QWidget>

// The audio panel of the selected pending file, as the list uses it. Until the panel's channels
// and waveforms are built it shows nothing and asks for the 40 points of its header.
class PendingAudioPanel : public QWidget {
  Q_OBJECT

 public:
  explicit PendingAudioPanel(QWidget* parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("pendingAudioPanel")); }

  void loadPendingFile(const QBFilePendingPtr& file) { file_ = file; }
  QBFilePendingPtr pendingFile() const { return file_; }
  void setMediaFiles(const QList<QBMediaFilePtr>& files) { mediaFiles_ = files; }
  const QList<QBMediaFilePtr>& mediaFiles() const { return mediaFiles_; }
  void refreshDisplay() { update(); }
  double calculatePanelHeight() const { return 40; }
  void setCustomWordsHeight(double height) { customWordsHeight_ = height; }
  double customWordsHeight() const { return customWordsHeight_; }
  void setShowing(bool showing) { isShowing_ = showing; }
  bool isShowing() const { return isShowing_; }
  void setScrollViewHeight(double height) { scrollViewHeight_ = height; }
  double scrollViewHeight() const { return scrollViewHeight_; }

 private:
  QBFilePendingPtr file_;
  QList<QBMediaFilePtr> mediaFiles_;
  double customWordsHeight_ = 0;
  double scrollViewHeight_ = 0;
  bool isShowing_ = false;
};
