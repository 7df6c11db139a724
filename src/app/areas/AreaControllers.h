#pragma once

class CaptionEditingController;
class CloudController;
class EditingPanelController;
class IntakeController;
class FilesListController;
class PlaybackController;
class QBCaptionsManager;
class QBFilesViewController;
class QBTimelineManager;
class SpeakersController;
class TranscriptController;
class WordEditingController;

// The controllers the window's areas call into, once the application has made them; an area whose
// controller is missing leaves the call undone.
struct AreaControllers {
  WordEditingController* wordEditing = nullptr;
  CloudController* cloud = nullptr;
  PlaybackController* playback = nullptr;
  CaptionEditingController* captions = nullptr;
  SpeakersController* speakers = nullptr;
  QBCaptionsManager* captionsManager = nullptr;
  FilesListController* filesList = nullptr;
  QBFilesViewController* filesView = nullptr;
  IntakeController* intake = nullptr;
  TranscriptController* transcript = nullptr;
  EditingPanelController* editingPanel = nullptr;
  QBTimelineManager* timeline = nullptr;
};
