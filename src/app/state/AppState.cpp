/*
 * Implements the parts of the shared state that do more than store a value: setters that announce
 * a change, list mutators that bound their index, conversions that hand the open file's frame
 * duration, timecode or language to the model's functions, and player times in seconds. Values
 * that are announced only on a change pass through store(), while the mode and the popover flag
 * are announced on every call. The conversions that need the file read currentFile_ when called,
 * so their results change with the open file. Save completions go to the failure reporter if one
 * is set, otherwise to the log.
 */
#include "AppState.h"

#include "SaveFailures.h"

#include "app/shell/ViewingModeController.h"
#include "app/shell/ViewingModes.h"

#include "model/QBFile.h"
#include "model/QBText.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"
#include "platform/media/MediaPlayer.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

AppState::AppState(QObject* parent) : QObject(parent) {}

AppState::~AppState() = default;

// The mode is stored before the signal, so a receiver that reads currentMode() finds the value it
// was passed.
void AppState::setCurrentMode(QBViewingMode mode) {
  currentMode_ = mode;
  emit currentModeChanged(mode);
}

bool AppState::captionsModeAllowed() const {
  // The null test comes first: the file's facts are gathered only when a file is open.
  return currentFile_ && viewing::captionsModeAllowed(openFileFacts(*this).captions);
}

void AppState::setCaptionEditorPopoverOpen(bool open) {
  // Stored ahead of the first signal, so a directly connected receiver that reads
  // captionEditorPopoverOpen() gets the new state.
  captionEditorPopoverOpen_ = open;
  emit refreshCaptionButtonsRequested();
  emit refreshNavigationControlsRequested();
  emit refreshWordAttributeButtonsRequested();
  emit refreshEditingOptionsRequested();
  emit updateSpeakerPopupsEnabledStateRequested();
  emit transportControlsEnabledChanged(!open);
}

void AppState::appendDebugCharacterEditing(const QString& text) {
  debugCharacterEditing_ += text;
  // The oldest text goes first: at 262,150 characters the excess is 6, and the first 6 are
  // removed.
  if (debugCharacterEditing_.size() > kDebugCharacterEditingLimit)
    debugCharacterEditing_.remove(0, debugCharacterEditing_.size() - kDebugCharacterEditingLimit);
}

void AppState::resetWordFastHighlightTiming() {
  currentWordStartTime_ = -1;
  currentWordEndTime_ = -1;
  // With the largest value here, a test whether the playhead has reached the next word fails for
  // every smaller time.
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
// Needs nothing from the open file, so the result is the same with or without one.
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
  // Without a file, default-made fields take the place of the file's timecode.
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

namespace {
// Stores `value` and tells whether it changed.
template <typename T>
bool store(T& field, T value) {
  // Setting 14 over 14 returns false and the caller sends nothing; 15 over 14 is stored and
  // returns true.
  if (field == value) return false;
  field = std::move(value);
  return true;
}
}  // namespace

void AppState::setTextSizeDisplay(double value) {
  if (store(textSizeDisplay_, value)) emit textSizeDisplayChanged(value);
}
void AppState::setTextSizeExport(double value) {
  if (store(textSizeExport_, value)) emit textSizeExportChanged(value);
}
void AppState::setIsConnected(bool value) {
  if (store(isConnected_, value)) emit isConnectedChanged(value);
}
void AppState::setExternalServiceStatus(qint64 value) {
  if (store(externalServiceStatus_, value)) emit externalServiceStatusChanged(value);
}
void AppState::setUserStatus(qint64 value) {
  if (store(userStatus_, value)) emit userStatusChanged(value);
}
void AppState::setCurrentFile(QBFilePtr value) {
  // `value` is given up to the field, so the signal carries no file and receivers read
  // currentFile().
  if (store(currentFile_, std::move(value))) emit currentFileChanged();
}
void AppState::setIsViewingOnly(bool value) {
  if (store(isViewingOnly_, value)) emit isViewingOnlyChanged(value);
}

void AppState::insertFile(qsizetype index, QBFilePtr file) {
  // The clamp keeps the iterator within the list: with 3 files, index 9 inserts at 3 and index -1
  // at 0.
  files_.insert(files_.begin() + std::clamp<qsizetype>(index, 0, qsizetype(files_.size())), std::move(file));
}
// std::remove moves the kept files forward and erase cuts off the tail, so each entry equal to
// `file` goes; without a match the list stays as it is.
void AppState::removeFile(const QBFilePtr& file) { files_.erase(std::remove(files_.begin(), files_.end(), file), files_.end()); }

void AppState::insertWord(qsizetype index, QBWordPtr word) {
  Q_ASSERT(words_);
  // Q_ASSERT does nothing in release builds; there this return drops the word when no words are
  // loaded.
  if (!words_) return;
  words_->insert(words_->begin() + std::clamp<qsizetype>(index, 0, qsizetype(words_->size())), std::move(word));
}

// The player's own timescale for times made from seconds.
constexpr int32_t kSeekTimescale = 600000;

double AppState::currentTimeSeconds() const {
  const MediaTime time = player_ ? player_->currentTime() : MediaTime::zero();
  // A time that is not numeric reads as 0 instead of being passed on.
  return time.isNumeric() ? time.seconds() : 0.0;
}
void AppState::setCurrentTimeSeconds(double seconds) {
  if (player_) player_->seekToTime(MediaTime::makeWithSeconds(seconds, kSeekTimescale));
}
double AppState::durationSeconds() const {
  // An item's duration is known only once it is ready to play.
  const MediaPlayerItemPtr item = player_ ? player_->currentItem() : nullptr;
  if (!item || item->status() != MediaPlayerItem::Status::ReadyToPlay) return 0.0;
  const MediaTime duration = item->duration();
  return duration.isNumeric() ? duration.seconds() : 0.0;
}

clouddb::Completion AppState::saveCompletion(std::function<void(const clouddb::Error&)> then) const {
  // Chosen when the completion is made, not when the write ends: a reporter set in between does
  // not hear of this write.
  if (saveFailures_) return saveFailures_->completion(std::move(then));
  // Captures only `then` and not this object, so it does not depend on the state still existing
  // when the write ends.
  return [then = std::move(then)](const clouddb::Error& error, const clouddb::Reference&) {
    if (error) qWarning().noquote() << "A change could not be saved:" << error.message;
    // Runs after a successful write too, with an error that tests false.
    if (then) then(error);
  };
}
