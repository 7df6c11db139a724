#pragma once

#include "AreaControllers.h"
#include "app/shell/hosts/TranscriptAreaHost.h"

class AppState;
class MainWindow;
class QBTableViewTranscript;
class TranscriptController;

// The transcript column's host: the word edit and the speakers go to their controllers, the
// navigation row is the window's.
class TranscriptArea : public TranscriptAreaHost {
 public:
  TranscriptArea(MainWindow& window, const AreaControllers& controllers) : window_(window), controllers_(controllers) {}

  void finishEditingIfNecessary() override;
  void setNavigationButtons(bool captionsMode) override;
  void setTransportNavigationEnabled(bool enabled) override;
  void setEditButtonOff() override;
  void reloadSpeakersTable() override;
  void configureEditingPanel(bool refreshEditingOptions) override;
  void highlightWordAtPlayerTime() override;
  void updateSpeakerPopupsEnabledState() override;

  // The transcript table shows the controller's rows and is the table the controller reloads.
  void connectTable(TranscriptController& transcript, AppState& state);
  QBTableViewTranscript* table() const;

 private:
  MainWindow& window_;
  const AreaControllers& controllers_;
};
