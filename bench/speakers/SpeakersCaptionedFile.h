/*
 * Builds a ready-to-edit file and connects the speakers controller to the real caption engine
 * through a host whose view methods do nothing. An edit made on the controller reaches captions
 * through that host, which passes page snapshots, page restores and word relayouts to the caption
 * editing controller and range relayouts to the captions manager. The controller, the editing side
 * and the state are all given the same undo manager. The fixture's constructor does the whole
 * setup and waits for the store, so a benchmark can start timing as soon as it has the object.
 */
#pragma once

// The two-hour file of the caption benchmarks (18,000 words, about 300 speaker ranges, 25 fps,
// speaker names in captions) open in captions mode with its pages saved on a fresh SQLite store,
// and the speakers controller on it: what the benchmarks of speaker edits and of words added in a
// gap time their operations on.

#include "CaptionBenchFile.h"
#include "CaptionBenchStore.h"
#include "CaptionTranscriptGenerator.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionEditingHost.h"
#include "captions/CaptionPageStore.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "platform/system/UndoManager.h"
#include "transcript/SpeakersController.h"
#include "transcript/SpeakersHost.h"

#include <QElapsedTimer>

namespace speakerbench {

using captionbench::OpenFile;
using captionbench::StoredFile;

// The caption side of the speakers host, as the window wires it; the views are left out.
class CaptionsOnlySpeakersHost : public SpeakersHost {
 public:
  // Keeps references only, so both objects must outlive the host.
  CaptionsOnlySpeakersHost(CaptionEditingController& editing, QBCaptionsManager& manager)
      : editing_(editing), manager_(manager) {}
  void finishEditingIfNecessary() override {}
  // With no views there is no selection: this answer and the empty list below agree on that.
  bool hasMultipleWordsSelected() const override { return false; }
  WordList getSelectedWords() const override { return {}; }
  void clearSelection() override {}
  void reloadTranscriptTable(const QBSpeakerRangePtr&) override {}
  void openSpeakerMenuAtRangeIndex(qint64) override {}
  void reloadSpeakersTable() override {}
  void refreshSpeakersWithAnimation() override {}
  void rebuildSearchSpeakerMenu() override {}
  void refreshSpeakerModePopUpForCurrentFile() override {}
  void buildVisibilityMenu() override {}
  void changeSpeakerRangeCaptionVisibility(const QBSpeakerRangePtr& range, bool hidden) override {
    editing_.changeSpeakerRangeCaptionVisibility(range, hidden);
  }
  CaptionPagesSnapshot snapshotsForAllCaptionPages() override {
    return editing_.pageStore().sharedSnapshotsForAllCaptionPages();
  }
  // The reach comes from the page store's own constant, so the snapshot's extent follows any
  // change made to it there.
  CaptionPagesSnapshot snapshotsForCaptionPagesNearTimes(qint64 startMs, qint64 endMs) override {
    return editing_.pageStore().sharedSnapshotsForCaptionPagesNearTimes(startMs, endMs, CaptionPageStore::kRelayoutReach);
  }
  void relayoutCaptionPagesForSpeakerRange(const QBSpeakerRangePtr& range) override {
    manager_.relayoutCaptionPagesForSpeakerRange(range);
  }
  void relayoutCaptionPagesForSpeakerRanges(const std::vector<QBSpeakerRangePtr>& ranges) override {
    manager_.relayoutCaptionPagesForSpeakerRanges(ranges);
  }
  void relayoutCaptionPagesForLyricsTransitionWithRangeWords(const WordList& words) override {
    manager_.relayoutCaptionPagesForLyricsTransitionWithRangeWords(words);
  }
  // Passes on the engine's answer unchanged, so the timing around the call does not affect what
  // the controller sees.
  bool relayoutCaptionPagesForEditedWords(const WordList& words) override {
    QElapsedTimer timer;
    timer.start();
    const bool changed = editing_.relayoutCaptionPagesForWords(words);
    // Adds to the total and is not reset here: calls of 2 ms and 3 ms leave 5,000,000. A benchmark
    // that wants one run's share must take the difference or clear the field itself.
    relayoutNs += double(timer.nsecsElapsed());
    return changed;
  }
  // The time spent in the engine's relayout of edited words, for the benchmarks that report it apart.
  double relayoutNs = 0;
  void refreshCaptionDisplayAfterSpeakerChange() override { manager_.refreshCaptionDisplayAfterSpeakerChange(); }
  void reloadCaptionsDisplay() override { editing_.reloadCaptionsDisplay(); }
  void rebuildAllCaptionPages() override { manager_.rebuildAllCaptionPages(); }
  void updateNameCaptionForWords(const WordList& words) override { editing_.updateNameCaptionForWords(words); }
  void deleteWordsOverride(const QBCaptionWordsOverridePtr&) override {}
  void registerCaptionPageRestore(const CaptionPagesSnapshot& before, qint64 seekTime, const QString& actionName,
                                  bool registersReverseRestore) override {
    editing_.pageStore().registerCaptionPageRestore(before, seekTime, actionName, registersReverseRestore);
  }
  // There is no player, so the time is fixed at zero whatever was edited.
  qint64 playerCurrentTimeMilliseconds() const override { return 0; }
  // Nothing is sought, but the completion still runs, before this returns, so work the caller
  // placed in it is not lost. An empty completion is skipped.
  void locateMediaFileToMilliseconds(qint64, std::function<void()> completion) override {
    if (completion) completion();
  }
  void highlightWordAtPlayerTime() override {}
  // The callback is dropped without being called, so anything that depends on an answer to the
  // alert does not go on.
  void showAlert(const QString&, const QString&, const QString&, const QStringList&, std::function<void(int)>) override {}
  std::optional<HighlightPlace> highlightPlaceInRangeAtIndex(qint64) const override { return std::nullopt; }
  void changeNextSpeakerRangeStartToCurrentWord() override {}
  void resetFocus() override {}
  void updateCurrentFileTimestamp() override {}

 private:
  CaptionEditingController& editing_;
  QBCaptionsManager& manager_;
};

// The open file in captions mode with its pages saved, the speakers controller on it.
struct CaptionedFile {
  // Members are built in the order they are declared, not the order listed here; `undo` and
  // `window` are default-built between `stored` and `editing`, so `undo` exists before `speakers`
  // takes it.
  CaptionedFile()
      : transcript(generateTranscript(20261216, TranscriptShape{})),
        open(transcript, 25),
        stored(open, QStringLiteral("speakers_captions")),
        editing(open.state, open.manager),
        host(editing, open.manager),
        speakers(open.state, undo, open.manager) {
    SpeakerSet all;
    // Each range adds one to its speaker's count, while the set holds a speaker once: three ranges
    // of one speaker raise its count by three and give one entry.
    for (const QBSpeakerRangePtr& range : *open.state.speakerRanges()) {
      range->speaker()->setRangeCount(range->speaker()->rangeCount() + 1);
      all.insert(range->speaker());
    }
    open.state.setSpeakers(all);
    open.state.setSpeakersDeleted(SpeakerSet{});
    open.state.setSpeakerRangesDeleted(SpeakerRangeSet{});
    open.state.setWordsDeleted(WordSet{});
    open.state.setSpeakersMetadataRef(stored.db.reference(QStringLiteral("transcripts/BENCHFILE/speakers")));
    open.state.setSpeakerRangesMetadataRef(stored.db.reference(QStringLiteral("transcripts/BENCHFILE/speaker_ranges")));
    open.state.setWordsMetadataRef(stored.db.reference(QStringLiteral("transcripts/BENCHFILE/words")));
    open.state.setUndoManager(&undo);
    open.state.setIsViewingOnly(false);
    open.state.setHasFullAccess(true);
    // The hosts, undo manager and caption editing are connected before the mode is set and the
    // pages are made.
    editing.setHost(&window);
    editing.setUndoManager(&undo);
    open.manager.setCaptionEditing(&editing);
    speakers.setHost(&host);
    open.state.setCurrentMode(QBViewingModeCaptions);
    open.manager.createAllCaptionPages();
    // Needs the pages to exist, and comes before the save so that the pages are stored after the
    // names were applied.
    open.manager.applySpeakerNamesToLoadedCaptionPages();
    editing.saveAllCaptionPages();
    stored.settle();
    // Clears whatever the setup registered, so a benchmark's first undo reverts its own change.
    undo.removeAllActions();
  }
  // The manager lives in `open`, which is destroyed after `editing`, so its pointer is cleared
  // while both still exist.
  ~CaptionedFile() {
    speakers.setHost(nullptr);
    open.manager.setCaptionEditing(nullptr);
  }
  // Asks the state on each call, so it gives the list the state holds now, not the one first
  // generated.
  const std::vector<QBSpeakerRangePtr>& ranges() const { return *open.state.speakerRanges(); }

  // The order of these members matters: each is built from ones above it and destroyed before
  // them, so a new member belongs below whatever it refers to.
  GeneratedTranscript transcript;
  OpenFile open;
  StoredFile stored;
  UndoManager undo;
  NoCaptionEditingWindow window;
  CaptionEditingController editing;
  CaptionsOnlySpeakersHost host;
  SpeakersController speakers;
};

}  // namespace speakerbench
