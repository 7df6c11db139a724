#pragma once

// The open file of the caption benchmarks: a generated transcript with the caption settings of a
// typical file, in the shared state with its own captions manager.

#include "CaptionTranscriptGenerator.h"
#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBTimeConversions.h"
#include "platform/system/UserDefaults.h"

#include <QTemporaryDir>

namespace captionbench {

inline MediaTime frameDurationFor(int64_t fps) { return fps == 25 ? MediaTime::make(1, 25) : MediaTime::make(1001, 60000); }

// An open file with the generated transcript: 42 characters x 2 lines, 17 characters a second,
// pages of 1 to 6 seconds, a gap of 2 frames, a shot-change boundary of 7, a hold of 0.5 s.
struct OpenFile {
  explicit OpenFile(const GeneratedTranscript& t, int64_t fps)
      : defaults(dir.filePath(QStringLiteral("defaults.ini"))), manager(state, defaults) {
    auto settings = std::make_shared<QBCaptionSettings>();
    settings->setMaxCharactersPerLine(42);
    settings->setMaxLinesPerPage(2);
    settings->setMaxCharactersPerSecond(17);
    settings->setMinCaptionDurationSeconds(1.0);
    settings->setMaxCaptionDurationSeconds(6.0);
    settings->setMinGapFrames(2);
    settings->setShotChangeBoundaryFrames(7);
    settings->setTargetHoldSecondsAfterSpeechEnd(0.5);
    auto file = std::make_shared<QBFile>();
    file->setCaptionSettings(settings);
    file->setCaptionType(QStringLiteral("closed"));
    file->setCaptionsSpeakerMode(QStringLiteral("name"));
    file->setWordsMode(QStringLiteral("verbatim"));
    file->setLanguage(QStringLiteral("en-US"));
    file->setVideoFrameDuration(frameDurationFor(fps));
    file->setDuration(t.durationMs);
    state.setStartWords(LaunchTables::startWords());
    state.setStartWordsStrong(LaunchTables::startWordsStrong());
    state.setStartWordsUnitOpeners(LaunchTables::startWordsUnitOpeners());
    state.setCurrentFile(file);
    state.setWords(t.words);
    state.setSpeakerRanges(t.ranges);
    std::vector<qint64> shotChanges;
    for (int64_t ms : t.shotChangeMs) shotChanges.push_back(qbtime::convertMillisecondsToFrames(ms, file->videoFrameDuration()));
    state.setShotChangeFrames(std::move(shotChanges));
    manager.setFile(file);
  }
  QTemporaryDir dir;
  AppState state;
  UserDefaults defaults;
  QBCaptionsManager manager;
};

}  // namespace captionbench
