/*
 * Answers the mode transitions' questions and carries out their state changes by forwarding to the
 * application state, the user defaults, the cloud controller and the local file data. The state
 * and the defaults are there from construction. The cloud controller and the local data are set
 * later, and calls that need them skip that part while they are null.
 */
#include "AppStateModeHost.h"

#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "cloud/CloudController.h"
#include "cloud/LocalFileData.h"
#include "platform/system/MainQueue.h"
#include "model/QBFile.h"
#include "platform/system/UserDefaults.h"


int AppStateModeHost::currentMode() const { return static_cast<int>(state_.currentMode()); }
// The cast checks nothing, so `mode` must already be the number of a QBViewingMode value.
void AppStateModeHost::storeCurrentMode(int mode) { state_.setCurrentMode(static_cast<QBViewingMode>(mode)); }
bool AppStateModeHost::loadFileDoTransitionInProgress() const { return state_.loadFileDoTransitionInProgress(); }
void AppStateModeHost::setLoadFileDoTransitionInProgress(bool value) { state_.setLoadFileDoTransitionInProgress(value); }
// The caller gets a shared handle without the file's type, enough to hold it or compare it.
std::shared_ptr<const void> AppStateModeHost::currentFileHandle() const { return state_.currentFile(); }
OpenFileFacts AppStateModeHost::currentFileFacts() const { return openFileFacts(state_); }
bool AppStateModeHost::hasCurrentWord() const { return state_.currentWord() != nullptr; }

bool AppStateModeHost::showMissingMediaWarning() const {
  return defaults_.boolForKey(DefaultsKeys::QBShowMissingMediaWarning);
}

qint64 AppStateModeHost::defaultViewingMode() const { return defaults_.integerForKey(DefaultsKeys::QBDefaultViewingMode); }

void AppStateModeHost::setUserFilesStillToLoad(qint64 value) { state_.setUserFilesStillToLoad(value); }
void AppStateModeHost::appendDebugCharacterEditing(const QString& text) { state_.appendDebugCharacterEditing(text); }
void AppStateModeHost::setIsEditing(bool value) { state_.setIsEditing(value); }

void AppStateModeHost::setHasLocatedToLastMediaTime() {
  if (state_.currentFile()) state_.currentFile()->setHasLocatedToLastMediaTime(true);
}

void AppStateModeHost::recordLastOpened() {
  const QBFilePtr file = state_.currentFile();
  if (!file) return;
  // The time is set on the file first because the save below reads it back through lastOpened(),
  // so both hold the same moment. Without local data the file still gets its new time.
  file->setLastOpened(MainQueue::now());
  if (localData_)
    localData_->saveLocalDataForFileUUID(file->uuid(), false, false, -1, file->lastOpened(), std::nullopt, -1,
                                         std::nullopt, std::nullopt);
}

void AppStateModeHost::updateViewingOnlyStatus() {
  if (cloud_) cloud_->updateViewingOnlyStatus();
}
