/*
 * Gives a test a working controller whose effects can be read back at three places: the list in
 * ad_, the stored node and the recorders. A test calls load() to set the open file and its list,
 * drives controller_, and then compares. Save requests leave the controller as a signal, which
 * OpenFileController turns into a write and saves_ counts. Writes and detector blocks arrive only
 * while the clock is advanced, so results are awaited through stored() or runUntil() rather than
 * read straight after the call.
 */
#pragma once

// The shot-change controller over an in-memory store, the real caption engine and recording fakes
// of the window, the timeline and caption editing's page saver.

#include "CaptionFixture.h"
#include "analysis/ShotChangesController.h"
#include "analysis/ShotChangesHost.h"
#include "state/AppState.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/OpenFileController.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"
#include "timeline/QBTimelineManager.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>

namespace shotchangestest {

// The window: sheets and alerts are recorded, and the test presses their buttons.
class RecordingHost : public ShotChangesHost {
 public:
  struct Sheet {
    std::function<void()> cancelled;
    std::vector<double> progress;
    std::optional<int> endCode;  // none while attached
  };

  int openShotChangeDetectionSheet(std::function<void()> cancelled) override {
    sheets.push_back({std::move(cancelled), {}, std::nullopt});
    // The index serves as the sheet's handle. Ending a sheet does not remove it, so handles stay
    // valid and a test can still examine an ended sheet.
    return int(sheets.size()) - 1;
  }
  void setShotChangeDetectionProgress(int sheet, double value) override {
    // Progress that arrives after the end is dropped, so the last entry is the last value shown
    // while the sheet was open.
    if (!sheets.at(size_t(sheet)).endCode) sheets.at(size_t(sheet)).progress.push_back(value);
  }
  void endShotChangeDetectionSheet(int sheet, int code) override {
    Sheet& s = sheets.at(size_t(sheet));
    // The first code wins. A run that ends its sheet after Cancel was pressed does not replace the
    // button's 1000.
    if (!s.endCode) s.endCode = code;
  }
  void showShotChangeDetectionFailedAlert() override { ++failedAlerts; }
  void showShotChangeTimingFixAlert(std::function<void()> fix) override { fixOffers.push_back(std::move(fix)); }
  void seekPlayerToTime(const MediaTime& time) override { seekSeconds.push_back(time.seconds()); }
  bool isTimelineHidden() const override { return timelineHidden; }

  // Cancel, the sheet's first button.
  void pressCancel(int sheet) {
    Sheet& s = sheets.at(size_t(sheet));
    ASSERT_FALSE(s.endCode);
    // The code is set before the callback runs, so that an end call made from inside it finds the
    // sheet closed already.
    s.endCode = 1000;
    s.cancelled();
  }
  // Answers the newest timing-fix alert.
  void answerFixOffer(bool fix) {
    ASSERT_FALSE(fixOffers.empty());
    // The offer is taken out of the list before it is called, so the fix may cause another offer
    // without disturbing the one that is running.
    std::function<void()> offer = std::move(fixOffers.back());
    fixOffers.pop_back();
    if (fix) offer();
  }

  std::vector<Sheet> sheets;
  int failedAlerts = 0;
  std::vector<std::function<void()>> fixOffers;
  std::vector<double> seekSeconds;
  bool timelineHidden = false;
};

// The timeline's shot-change operations, recorded in order.
class RecordingTimeline : public QBTimelineManager {
 public:
  void reloadShotChangeLines() override { calls << QStringLiteral("reloadLines"); }
  void showExclusionZonesForShotChangeAtFrame(qint64 frame) override { calls << QStringLiteral("zones %1").arg(frame); }
  void hideContextualShotExclusionZonesForced() override { calls << QStringLiteral("hideZonesForced"); }
  void setShotChangeLineHovered(bool hovered) override { calls << QStringLiteral("hovered %1").arg(hovered); }
  void showShotChangePopoverFromView(QObject* lineView, qint64 frame) override {
    calls << QStringLiteral("popover %1 %2").arg(lineView ? lineView->objectName() : QString()).arg(frame);
  }
  void updateShotChangePopoverForFrame(qint64 frame) override { calls << QStringLiteral("updatePopover %1").arg(frame); }
  void dismissShotChangePopover() override { calls << QStringLiteral("dismissPopover"); }
  QStringList calls;
};

// Caption editing whose page saver only records what it is given.
class RecordingCaptionEditing : public CaptionEditingController {
 public:
  using CaptionEditingController::CaptionEditingController;
  // The base method is not called, so it saves nothing. Each entry stands for one save and holds
  // shared pointers, so later changes to a page show through it.
  void saveUpdatedCaptionPages(const std::vector<QBCaptionPagePtr>& pages) override { savedPages.push_back(pages); }
  std::vector<std::vector<QBCaptionPagePtr>> savedPages;
};

// Two pages at 25 frames per second, the second starting at frame 99; shot changes stay 3 frames
// clear of page edges (and 2 more for ends).
inline const char* kTwoPages = R"({
  "file": {"frame_rate": 25},
  "settings": {"max_characters_per_line": 42, "min_caption_duration_seconds": 1,
               "max_caption_duration_seconds": 7, "min_gap_frames": 2, "shot_change_boundary_frames": 3,
               "max_characters_per_second": 20, "target_hold_seconds_after_speech_end": 0},
  "words": [{"name": "one", "start": 800, "end": 1600}, {"name": "two", "start": 4000, "end": 5000}],
  "pages": [{"lines": [[0, 0]], "start_frame": 20, "end_frame": 60},
            {"lines": [[1, 1]], "start_frame": 99, "end_frame": 140}]
})";

// Builds the expected stored form, with one key per frame and the value true: {60, 130} becomes
// {"60": true, "130": true}, and the marker becomes {"-1": true}.
inline clouddb::Value framesRecord(const std::vector<qint64>& frames) {
  clouddb::Value::Object record;
  for (const qint64 frame : frames) record.emplace(QString::number(frame), clouddb::Value(true));
  return clouddb::Value(std::move(record));
}

class ShotChangesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    store_ = std::make_shared<clouddb::MemoryStore>();
    db_ = std::make_unique<clouddb::Database>(store_, QStringLiteral("shotchanges"));
    db_->setPrincipal(clouddb::Principal::service());
    const clouddb::Reference root = db_->rootReference();
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return db_->isConnected(); }));
    ad_.setTranscriptsMetadataRef(db_->reference("transcripts"));
    ad_.setUndoManager(&undo_);
    defaults_ = std::make_unique<UserDefaults>(dir_.path() + "/defaults.ini");
    captions_ = std::make_unique<QBCaptionsManager>(ad_, *defaults_);
    // The caption engine and its editing controller need each other, so the second is built on the
    // first and then handed back to it as a plain pointer. The fixture owns both.
    editing_ = std::make_unique<RecordingCaptionEditing>(ad_, *captions_);
    captions_->setCaptionEditing(editing_.get());
    openFile_ = std::make_unique<OpenFileController>(ad_, OpenFileController::Services{});
    controller_ = std::make_unique<ShotChangesController>(ad_);
    // The services are plain pointers to things the fixture owns, which is why TearDown() destroys
    // the controller before any of them goes.
    controller_->setServices({&undo_, captions_.get(), &timeline_, &host_});
    QObject::connect(controller_.get(), &ShotChangesController::saveShotChangesRequested, openFile_.get(),
                     &OpenFileController::saveShotChangesToFirebase);
    // This is a second receiver of the same signal, so saves_ counts requests; whether the write
    // arrived is checked through stored().
    QObject::connect(controller_.get(), &ShotChangesController::saveShotChangesRequested, [this] { ++saves_; });
    QObject::connect(&timeline_, &QBTimelineManager::timelineItemsReloadRequested, [this] { ++timelineReloads_; });
  }

  void TearDown() override {
    controller_.reset();
    db_.reset();
  }

  // Makes the fixture the open file "f1" (with its transcript) and its list `frames`.
  void load(const QByteArray& json, std::optional<std::vector<qint64>> frames) {
    QString error;
    std::optional<captionfixture::CaptionFixture> parsed = captionfixture::parseFixture(json, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    fixture_ = *parsed;
    captionfixture::installFixture(ad_, fixture_, captions_->captionContext());
    // The id has to match the path that stored() reads.
    fixture_.file->setUuid(QStringLiteral("f1"));
    fixture_.file->setHasTranscript(true);
    captions_->setFile(fixture_.file);
    // An absent list is passed on as nullopt and stays distinct from an empty one in ad_, although
    // frames() reads both as empty.
    ad_.setShotChangeFrames(std::move(frames));
    if (ad_.captionPages())
      for (const QBCaptionPagePtr& page : *ad_.captionPages()) page->calculateReadingSpeed();
  }

  std::vector<qint64> frames() const { return ad_.shotChangeFrames().value_or(std::vector<qint64>{}); }
  // There must be caption pages, as the optional is used without a check; at() catches an index
  // past the end.
  QBCaptionPagePtr page(size_t i) const { return ad_.captionPages()->at(i); }
  // The stored node once every write has reached the store.
  clouddb::Value stored() {
    EXPECT_TRUE(testsupport::advanceUntil(clock_, [&] { return db_->pendingWriteCount() == 0; }));
    clock_.advance(0);
    // The value is read from the store itself, not through the Database, so it shows what was
    // really written. A node that was never written reads as null.
    return store_->valueAt(QStringLiteral("transcripts/f1/shot_changes").split('/'));
  }
  // Runs the main thread (the detector's blocks arrive through it) until `done` holds.
  bool runUntil(const std::function<bool()>& done) {
    return testsupport::waitUntil([&] {
      // Advancing by 0 runs the work that is due without moving virtual time on, and it is
      // repeated because the detector posts its blocks from another thread.
      clock_.advance(0);
      return done();
    });
  }

  // Members are destroyed in reverse order of declaration, so the clock, the store and ad_ outlive
  // the controllers built on them.
  VirtualClock clock_;
  QTemporaryDir dir_;
  std::shared_ptr<clouddb::MemoryStore> store_;
  std::unique_ptr<clouddb::Database> db_;
  AppState ad_;
  UndoManager undo_;
  RecordingHost host_;
  RecordingTimeline timeline_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<QBCaptionsManager> captions_;
  std::unique_ptr<RecordingCaptionEditing> editing_;
  std::unique_ptr<OpenFileController> openFile_;
  std::unique_ptr<ShotChangesController> controller_;
  captionfixture::CaptionFixture fixture_;
  int saves_ = 0;
  int timelineReloads_ = 0;
};

}  // namespace shotchangestest
