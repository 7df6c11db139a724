#include "AppState.h"

#include "model/QBFile.h"
#include "model/QBText.h"
#include "model/QBTimeConversions.h"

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

namespace {
MediaTime frameDurationOf(const QBFilePtr& file) { return file ? file->videoFrameDuration() : MediaTime::invalid(); }
}  // namespace

MediaTime AppState::convertFramesToCMTime(qint64 frame) const {
  return qbtime::convertFramesToCMTime(frame, frameDurationOf(currentFile_));
}
qint64 AppState::convertFramesToMilliseconds(qint64 frame) const {
  return qbtime::convertFramesToMilliseconds(frame, frameDurationOf(currentFile_));
}
qint64 AppState::convertMillisecondsToFrames(qint64 milliseconds) const {
  return qbtime::convertMillisecondsToFrames(milliseconds, frameDurationOf(currentFile_));
}
qint64 AppState::convertMillisecondsToTransitionFrames(qint64 milliseconds) const {
  return qbtime::convertMillisecondsToTransitionFrames(milliseconds, frameDurationOf(currentFile_));
}
qint64 AppState::convertFramesForHighFrameRate(qint64 frames) const {
  return qbtime::convertFramesForHighFrameRate(frames, frameDurationOf(currentFile_));
}
qint64 AppState::convertCMTimeToMilliseconds(const MediaTime& time) const { return qbtime::convertCMTimeToMilliseconds(time); }
qint64 AppState::convertCMTimeToFrames(const MediaTime& time) const {
  return qbtime::convertCMTimeToFrames(time, frameDurationOf(currentFile_));
}
qint64 AppState::convertCMTimeToFloorFrame(const MediaTime& time) const {
  return qbtime::convertCMTimeToFloorFrame(time, frameDurationOf(currentFile_));
}
qint64 AppState::pointsPerFrame() const { return qbtime::pointsPerFrame(frameDurationOf(currentFile_)); }
double AppState::convertCMTimeToPoints(const MediaTime& time) const {
  return qbtime::convertCMTimeToPoints(time, frameDurationOf(currentFile_));
}
qint64 AppState::convertPointsToMilliseconds(double points) const {
  return qbtime::convertPointsToMilliseconds(points, frameDurationOf(currentFile_));
}

QString AppState::timecodeFromCMTime(const MediaTime& time) const {
  return qbtime::timecodeFromCMTime(time, currentFile_ ? QBTimecodeFields::of(*currentFile_) : QBTimecodeFields{});
}

QString AppState::timeAsHMSTextFromCMTime(const MediaTime& time, bool useTimecode) const {
  return qbtime::timeAsHMSTextFromCMTime(time, useTimecode,
                                         currentFile_ ? QBTimecodeFields::of(*currentFile_) : QBTimecodeFields{});
}

bool AppState::languageIs(const QString& code) const { return currentFile_ && qbtext::languageIs(currentFile_->language(), code); }
bool AppState::languageIsNot(const QString& code) const {
  return currentFile_ && qbtext::languageIsNot(currentFile_->language(), code);
}
bool AppState::languageNeedsCurrencySpace() const {
  return currentFile_ && qbtext::languageNeedsCurrencySpace(currentFile_->language());
}
QString AppState::nbspJoinedTokenForString(const QString& first, const QString& second) const {
  return qbtext::nbspJoinedTokenForString(first, second, currentFile_ ? currentFile_->language() : QString());
}
