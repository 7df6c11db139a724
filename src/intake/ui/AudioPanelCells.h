#pragma once

#include "model/QBModelFwd.h"

#include <QCheckBox>
#include <QWidget>

class QBScrubWaveforms;
class QLabel;
class QToolButton;
class QVBoxLayout;

// The file checkbox: a click on a mixed or off box turns it on, on an on box off.
class QBAudioFileCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

// The file row of a media file: its checkbox, name and relink button. An offline file's row is
// striped.
class QBTableCellViewAudioFile : public QWidget {
  Q_OBJECT

 public:
  explicit QBTableCellViewAudioFile(QWidget* parent = nullptr);

  QBAudioFileCheckBox* enableButton = nullptr;
  QLabel* textField = nullptr;
  QToolButton* relinkButton = nullptr;
  QBMediaFilePtr mediaFile;
  bool mediaOnline = true;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The track row of a media file: one line per channel (checkbox, waveform, iXML name) under the
// scrub overlay. An offline file's row is 1 point of stripes.
class QBTableCellViewAudioTracks : public QWidget {
  Q_OBJECT

 public:
  explicit QBTableCellViewAudioTracks(QWidget* parent = nullptr);

  QBScrubWaveforms* scrubWaveforms = nullptr;
  QWidget* stackView = nullptr;
  QVBoxLayout* stackLayout = nullptr;
  QBMediaFilePtr mediaFile;
  bool mediaOnline = true;

  // Removes every channel line.
  void removeChannelLines();
  // Places the overlay over the waveform area of the lines.
  void placeOverlay();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

// The brush of an offline row: light stripes for a file row, dark for a track row.
QBrush missingMediaStripes(bool light);
