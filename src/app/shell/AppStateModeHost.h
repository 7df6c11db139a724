#pragma once

#include "ViewingModeController.h"

class AppState;
class CloudController;
class LocalFileData;
class UserDefaults;

// The mode transitions' state host over the application state and the user's settings. The
// viewing-only status is decided by the cloud controller once the application has made it.
class AppStateModeHost : public ModeStateHost {
 public:
  AppStateModeHost(AppState& state, UserDefaults& defaults) : state_(state), defaults_(defaults) {}

  void setCloud(CloudController* cloud) { cloud_ = cloud; }
  // Where the time a file was last opened on this computer is kept.
  void setLocalData(LocalFileData* localData) { localData_ = localData; }

  int currentMode() const override;
  void storeCurrentMode(int mode) override;
  bool loadFileDoTransitionInProgress() const override;
  void setLoadFileDoTransitionInProgress(bool value) override;
  std::shared_ptr<const void> currentFileHandle() const override;
  OpenFileFacts currentFileFacts() const override;
  bool hasCurrentWord() const override;
  bool showMissingMediaWarning() const override;
  qint64 defaultViewingMode() const override;
  void setUserFilesStillToLoad(qint64 value) override;
  void appendDebugCharacterEditing(const QString& text) override;
  void setIsEditing(bool value) override;
  void setHasLocatedToLastMediaTime() override;
  void recordLastOpened() override;
  void updateViewingOnlyStatus() override;

 private:
  AppState& state_;
  UserDefaults& defaults_;
  CloudController* cloud_ = nullptr;
  LocalFileData* localData_ = nullptr;
};
