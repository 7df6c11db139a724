#pragma once

#include "transcript/TranscriptKeyCommands.h"

class MainWindow;
class PlayerArea;

// The key commands over the window: the buttons whose enabled or shown state gates a command, the
// full-screen viewer, and the refusal sound.
class KeyCommandsArea : public TranscriptKeyCommands {
 public:
  KeyCommandsArea(MainWindow& window, AppState& state, PlayerArea& player, KeyCommandControllers controllers)
      : TranscriptKeyCommands(state, controllers), window_(window), player_(player) {}

  bool viewerShowing() const override;
  void readControlStates(KeyState& state) const override;
  void perform(const KeyCommand& command) override;
  void beep() override;
  void deleteSelectedCustomWords() override;
  // Escape while the template browser is in ends its hover preview and slides it out.
  bool templateBrowserVisible() const override;
  void hideTemplateBrowser() override;

 private:
  MainWindow& window_;
  PlayerArea& player_;
};
