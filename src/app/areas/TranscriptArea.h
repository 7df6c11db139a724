#pragma once

#include "AreaControllers.h"
#include "app/shell/hosts/TranscriptAreaHost.h"

class MainWindow;

// The transcript column's host: the word edit and the speakers go to their controllers, the
// navigation row is the window's.
class TranscriptArea : public TranscriptAreaHost {
 public:
  TranscriptArea(MainWindow& window, const AreaControllers& controllers) : window_(window), controllers_(controllers) {}

  void finishEditingIfNecessary() override;
  void setNavigationButtons(bool captionsMode) override;
  void setTransportNavigationEnabled(bool enabled) override;
  void setEditButtonOff() override {}
  void reloadSpeakersTable() override {}
  void configureEditingPanel(bool) override {}
  void highlightWordAtPlayerTime() override;
  void updateSpeakerPopupsEnabledState() override;

 private:
  MainWindow& window_;
  const AreaControllers& controllers_;
};
