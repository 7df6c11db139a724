#include "AppState.h"

AppState::AppState(QObject* parent) : QObject(parent) {}

AppState::~AppState() = default;

void AppState::setCurrentMode(QBViewingMode mode) {
  currentMode_ = mode;
  emit currentModeChanged(mode);
}

void AppState::setCaptionEditorPopoverOpen(bool open) {
  captionEditorPopoverOpen_ = open;
  emit refreshCaptionButtonsRequested();
  emit refreshNavigationControlsRequested();
  emit refreshWordAttributeButtonsRequested();
  emit refreshEditingOptionsRequested();
  emit updateSpeakerPopupsEnabledStateRequested();
  emit transportControlsEnabledChanged(!open);
}

void AppState::resetWordFastHighlightTiming() {
  currentWordStartTime_ = -1;
  currentWordEndTime_ = -1;
  nextWordStartTime_ = std::numeric_limits<qint64>::max();
}
