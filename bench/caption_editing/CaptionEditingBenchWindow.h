#pragma once

// The window and player of the caption editing benchmarks: as far as an edit and its undo reach
// the window, the caption at the player's time redrawn and the toolbar's state computed again; a
// player paused where the benchmark puts it.

#include "CaptionBenchFile.h"
#include "CaptionBenchStore.h"
#include "CaptionTranscriptGenerator.h"
#include "captions/CaptionDisplayView.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionEditingHost.h"
#include "platform/system/UndoManager.h"
#include "state/ViewingModes.h"

class RedisplayingHost : public NoCaptionEditingWindow {
 public:
  explicit RedisplayingHost(CaptionEditingController& editing) : editing_(editing) {}
  void reloadCaptionsDisplay() override { editing_.reloadCaptionsDisplay(); }
  void refreshCaptionButtons() override { editing_.refreshCaptionButtons(); }

 private:
  CaptionEditingController& editing_;
};

class PausedPlayer : public CaptionDisplayPlayer {
 public:
  double rate() const override { return 0; }
  MediaTime currentTime() const override { return time; }
  MediaTime time = MediaTime::zero();
};

// The seeded two-hour file at 25 fps in captions mode, its pages built, shown over a 1920 x 1080
// video and saved whole to a fresh SQLite store named `storeName`, with caption editing over the
// window above, a paused player and an undo manager.
struct CaptionEditingBenchFile {
  explicit CaptionEditingBenchFile(const QString& storeName)
      : transcript(generateTranscript(20261218, TranscriptShape{})),
        open(transcript, 25),
        stored(open, storeName),
        editing(open.state, open.manager),
        host(editing) {
    undo.setLevelsOfUndo(20);
    undo.setGroupsByEvent(false);
    open.state.setUndoManager(&undo);
    open.state.setCurrentMode(QBViewingModeCaptions);
    open.state.setIsViewingOnly(false);
    editing.setUndoManager(&undo);
    editing.setHost(&host);
    open.manager.setCaptionEditing(&editing);
    open.manager.setDisplayPlayer(&player);
    open.manager.createAllCaptionPages();
    open.manager.viewerResizedToVideoRect(QRectF(0, 0, 1920, 1080));
    editing.saveAllCaptionPages();
    stored.settle();
  }
  const std::vector<QBCaptionPagePtr>& pages() const { return *open.state.captionPages(); }

  GeneratedTranscript transcript;
  captionbench::OpenFile open;
  captionbench::StoredFile stored;
  UndoManager undo;
  PausedPlayer player;
  CaptionEditingController editing;
  RedisplayingHost host;
};
