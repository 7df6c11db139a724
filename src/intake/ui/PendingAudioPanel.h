#pragma once

#include "intake/QBAudioConfigurationViewController.h"

// The audio panel of the selected pending file, as the pending-files list makes it: the audio
// configuration panel in its pending-file mode, with its own preview player.
class PendingAudioPanel : public QBAudioConfigurationViewController {
  Q_OBJECT

 public:
  explicit PendingAudioPanel(QWidget* parent = nullptr) : QBAudioConfigurationViewController(parent) {
    setObjectName(QStringLiteral("pendingAudioPanel"));
    setIsForPendingFiles(true);
  }
};
