#pragma once

#include "playback/ScrubDrag.h"

#include <QWidget>

// What the scrub bar and the waveform overlay share: a played proportion set from outside (which
// repaints), the owner they drive, the scrub cursor, and the mouse side of a drag. A left-button
// press starts a drag at the pointer's proportion of the width, moves reposition, the release ends
// it; Qt delivers the moves and the release to the pressed view, so the rest of the application
// keeps running between them.
class ScrubView : public QWidget {
  Q_OBJECT

 public:
  void setOwners(scrub::Owners owners) { owners_ = std::move(owners); }
  // True: the view drives the pending-file preview of the pending-files list's audio panel.
  bool isForPendingFiles() const { return isForPendingFiles_; }
  void setIsForPendingFiles(bool value);
  float proportionValue() const { return proportionValue_; }
  void setProportionValue(float value);
  bool isDragging() const { return drag_.isDragging(); }

 protected:
  ScrubView(scrub::View view, const QString& objectName, QWidget* parent);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double proportionOf(const QMouseEvent* event) const;

  scrub::Owners owners_;
  scrub::Drag drag_;
  bool isForPendingFiles_ = false;
  float proportionValue_ = 0;
};
