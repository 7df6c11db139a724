#pragma once

#include <QObject>
#include <QPointer>

#include "analysis/ShotChangesHost.h"

#include <functional>
#include <map>

class QMessageBox;
class QProgressBar;
class QWidget;

// The window's side of shot changes: the detection sheet with its progress bar, and the two
// alerts, each a window-modal message box over the main window opened without blocking. The
// player and the timeline's container are reached through the functions the application gives.
class ShotChangeSheets : public QObject, public ShotChangesHost {
  Q_OBJECT

 public:
  using Seek = std::function<void(const MediaTime& time)>;
  using TimelineHidden = std::function<bool()>;

  ShotChangeSheets(QWidget* window, Seek seek, TimelineHidden timelineHidden, QObject* parent = nullptr);

  int openShotChangeDetectionSheet(std::function<void()> cancelled) override;
  void setShotChangeDetectionProgress(int sheet, double value) override;
  void endShotChangeDetectionSheet(int sheet, int code) override;
  void showShotChangeDetectionFailedAlert() override;
  void showShotChangeTimingFixAlert(std::function<void()> fix) override;
  void seekPlayerToTime(const MediaTime& time) override;
  bool isTimelineHidden() const override;

  // The sheet while it is open, else null.
  QMessageBox* detectionSheet(int sheet) const;
  QProgressBar* detectionProgressBar(int sheet) const;

 private:
  QMessageBox* makeAlert(int icon, const QString& objectName, const QString& text);

  QPointer<QWidget> window_;
  Seek seek_;
  TimelineHidden timelineHidden_;
  std::map<int, QPointer<QMessageBox>> sheets_;
  int nextSheet_ = 1;
};
