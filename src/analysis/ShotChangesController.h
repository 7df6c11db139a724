#pragma once

#include <QObject>

class AppState;

// Shot changes added, moved and deleted by hand. The list stays ascending without repeats, and
// each change is saved.
class ShotChangesController : public QObject {
  Q_OBJECT

 public:
  explicit ShotChangesController(AppState& ad, QObject* parent = nullptr);

  void addShotChangeAtFrame(qint64 frame);
  void deleteShotChangeAtFrame(qint64 frame);
  void moveShotChangeFromFrame(qint64 fromFrame, qint64 toFrame);

 signals:
  // The frames changed and are to be written to the file's shot-changes node.
  void saveShotChangesRequested();

 private:
  AppState& ad_;
};
