#pragma once

#include "transcript/KeyHandlerNeighbours.h"

class AppState;
class CaptionEditingController;
class PlaybackController;
class QBCaptionsManager;
class SpeakersController;
class TranscriptController;
class WordEditingController;

// The controllers the key commands run on; a missing one leaves its commands undone.
struct KeyCommandControllers {
  WordEditingController* wordEditing = nullptr;
  PlaybackController* playback = nullptr;
  TranscriptController* transcript = nullptr;
  SpeakersController* speakers = nullptr;
  CaptionEditingController* captions = nullptr;
  QBCaptionsManager* captionsManager = nullptr;
};

// Runs the key table's commands and the editing view's hand-offs on the controllers. What only
// the window knows (its buttons, the full-screen viewer, the panels, the sound) is left to the
// application's subclass; here those do the least.
class TranscriptKeyCommands : public KeyHandlerNeighbours {
 public:
  TranscriptKeyCommands(AppState& ad, KeyCommandControllers controllers);

  bool hasSelectedWords() const override;
  bool animationPreviewUp() const override;
  void perform(const KeyCommand& command) override;
  void showPasteLimitErrorMessage() override;
  void willEditText(EditableTextView& view, QBTextRun range, const QString& replacement) override;

 protected:
  // Window commands: the pending files' audio panel's play button, the custom-words panel's
  // deletion, the template browser.
  virtual void pendingAudioPlayPause() {}
  virtual void deleteSelectedCustomWords() {}
  virtual void hideTemplateBrowser() {}

  AppState& ad_;
  KeyCommandControllers c_;
};
