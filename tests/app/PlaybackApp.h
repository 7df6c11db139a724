#pragma once

#include "LaunchedApp.h"

#include "CaptionFixture.h"
#include "captions/QBCaptionsManager.h"

#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaFixtures.h"
#include "playback/PlaybackController.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <initializer_list>
#include <memory>

// A video or audio file whose transcript is loaded, made the open file, as the load chain leaves it
// before the player is set up.
inline QBFilePtr openLoadedFile(AppState& state, bool hasVideo) {
  auto f = std::make_shared<QBFile>();
  f->setUuid(QStringLiteral("F1"));
  f->setName(QStringLiteral("Harbour interview.mov"));
  f->setHasVideo(hasVideo);
  f->setFileType(1);
  f->setCreated(1700000000000);
  f->setHasTranscript(true);
  f->setAppVersion(4);
  f->setHasLoadedTranscript(true);
  f->setHasLoadedShotChanges(true);
  state.setCurrentFile(f);
  state.setHasPreloadedRowsToLastMediaTime(true);
  return f;
}

// Words with these texts, half a second apart and 400 ms long from 1 s on, as the open file's
// transcript in one speaker range, shown in transcript mode.
inline void setWordsInOneRange(AppState& state, std::initializer_list<const char*> texts) {
  auto range = std::make_shared<QBSpeakerRange>();
  range->setUuid(QStringLiteral("R1"));
  WordList words;
  for (const char* name : texts) {
    auto w = std::make_shared<QBWord>();
    w->setName(QString::fromLatin1(name));
    w->setUuid(QStringLiteral("W%1").arg(words.size()));
    w->setStart(1000 + 500 * qint64(words.size()));
    w->setEnd(w->start() + 400);
    words.push_back(w);
  }
  state.setSpeakerRanges(std::vector<QBSpeakerRangePtr>{range});
  state.setWords(words);
  state.setCurrentMode(QBViewingModeTranscript);
}

// The launched application in a 1440 x 900 window, once its first sign-in report is in: where the
// playback wiring tests start.
class PlaybackAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath("settings.ini"));
    app_ = launchApplication(*defaults_);
    app_->mainWindow()->resize(1440, 900);
    ASSERT_TRUE(testsupport::waitUntil([&] { return app_->state().hasCheckedAuthOnLaunch(); }));
  }
  void TearDown() override { app_.reset(); }

  // Opens a loaded file with the generated video (or a tone without video) and waits for its
  // transcript screen.
  void openFile(bool hasVideo) {
    openLoadedFile(app_->state(), hasVideo);
    app_->playback()->setUpPlaybackOfAsset(
        MediaAsset::assetWithPath(hasVideo ? mediafixtures::wideClip() : mediafixtures::sineWav()),
        {QStringLiteral("tracks")});
    ASSERT_TRUE(testsupport::waitUntil([&] { return app_->state().currentMode() == QBViewingModeTranscript; }));
  }

  // Makes a caption fixture the open file, loaded with a video and no shot changes (detected
  // before, none found: entering captions mode starts no detection), before the player is set up.
  QBFilePtr installCaptionFixture(const QByteArray& json) {
    AppState& state = app_->state();
    QString error;
    const auto fixture = captionfixture::parseFixture(json, &error);
    EXPECT_TRUE(fixture) << error.toStdString();
    if (!fixture) return nullptr;
    captionfixture::installFixture(state, *fixture, state.captionsManager()->captionContext());
    const QBFilePtr file = fixture->file;
    file->setUuid(QStringLiteral("F1"));
    file->setHasVideo(true);
    file->setFileType(1);
    file->setHasTranscript(true);
    file->setHasLoadedTranscript(true);
    file->setHasLoadedShotChanges(true);
    state.setHasPreloadedRowsToLastMediaTime(true);
    state.setShotChangeFrames(std::vector<qint64>{-1});
    return file;
  }

  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<AppDelegate> app_;
};
