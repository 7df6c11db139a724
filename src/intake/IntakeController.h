#pragma once

#include "app/state/StateTypes.h"

#include <QObject>

class AppState;

// The pending-files list and its audio configuration: what the rest of the application asks of it.
class IntakeController : public QObject {
  Q_OBJECT

 public:
  explicit IntakeController(AppState& ad, QObject* parent = nullptr);

  void refreshPendingView();
  void refreshBusyErrorStatus();
  // Reads a start timecode from the media's metadata into the pending file or the file.
  bool getBWFMP3TimecodeForFilePending(const QBFilePendingPtr& pending, const QBFilePtr& file);

 signals:
  void pendingViewRefreshRequested();
  void busyErrorStatusRefreshRequested();

 private:
  AppState& ad_;
};
