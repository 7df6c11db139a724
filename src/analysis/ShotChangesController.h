#pragma once

// Qt first: moc cannot parse <compare> when it meets it before Qt has.
#include <QObject>

#include "analysis/ShotChangeErrors.h"
#include "model/QBModelFwd.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class QBShotChangeDetector;
namespace shotchange {
class ShotChangeMedia;
}
class QBCaptionsManager;
class QBTimelineManager;
class ShotChangesHost;
class UndoManager;

// The open file's shot changes in the application: detection for a captioned file that has none
// yet (under a sheet with progress and Cancel), the hand edits (add, delete, move; each saved at
// once and undoable), the timeline's requests for exclusion zones and the popover, and the offer
// to fix caption pages whose timing a hand edit made invalid. Main thread only.
//
// The list (AppState::shotChangeFrames) stays ascending without repeats; empty means not detected
// yet, and a single -1 means detected, none found. No hand edit mixes that marker with frames, and
// none writes it: a deletion that empties the list leaves the marker, as the store keeps it.
class ShotChangesController : public QObject {
  Q_OBJECT

 public:
  struct Services {
    UndoManager* undoManager = nullptr;
    QBCaptionsManager* captionsManager = nullptr;
    QBTimelineManager* timelineManager = nullptr;
    ShotChangesHost* host = nullptr;
  };
  // The detector's blocks (QBShotChangeDetector's own types).
  using Error = shotchange::ShotChangeError;
  using ProgressBlock = std::function<void(double value)>;
  using StatusBlock = std::function<void(int phase, int64_t confirmedCount)>;
  using CompletionBlock =
      std::function<void(const std::optional<std::vector<qint64>>& cutFrames, const std::optional<Error>& error)>;
  // The media a detection reads for the open file (its asset by default).
  using MediaSource = std::function<std::shared_ptr<shotchange::ShotChangeMedia>(const QBFilePtr& file)>;

  explicit ShotChangesController(AppState& ad, QObject* parent = nullptr);

  // Set once at launch; any service left null is skipped.
  void setServices(Services services) { s_ = services; }
  void setMediaSource(MediaSource source) { mediaSource_ = std::move(source); }

  // --- Detection ---
  // Runs detection when the open file has caption pages but no shot changes yet (and no failed
  // run): cancels any running detector and shows the progress sheet until the run completes.
  void detectMissingShotChangesForCaptionedFile();

  enum class FirstEntryDetection {
    NotNeeded,  // the list is not empty: nothing to detect
    Failed,     // a run for this file failed before: the panel tells so, nothing is started
    Started,
  };
  // Entering captions mode for a file without pages: the caption settings panel shows the run
  // through its own three blocks. A success saves; a failure other than a cancel marks the file.
  FirstEntryDetection detectShotChangesForFirstCaptionEntry(ProgressBlock progress,
                                                            StatusBlock status,
                                                            CompletionBlock completion);

  // --- Hand edits (also replayed by undo and redo) ---
  void addShotChangeAtFrame(qint64 frame);
  void deleteShotChangeAtFrame(qint64 frame);
  void moveShotChangeFromFrame(qint64 fromFrame, qint64 toFrame);
  // The timeline's context menu: the item's tag is the frame.
  void contextMenuAddShotChange(qint64 itemTag) { addShotChangeAtFrame(itemTag); }
  void contextMenuDeleteShotChange(qint64 itemTag) { deleteShotChangeAtFrame(itemTag); }

  // --- The shot-change line views' requests, passed on to the timeline ---
  void showShotChangeExclusionZonesForFrame(qint64 frame);
  void hideShotChangeExclusionZones();
  void showShotChangePopoverForFrame(qint64 frame, QObject* lineView);
  void updateShotChangePopoverForFrame(qint64 frame);
  void dismissShotChangePopover();

  // Offers to fix the pages whose edges a hand edit made illegal: those illegal now, less
  // `previouslyIllegal` (the same page objects). Never while undoing or redoing.
  void offerShotChangeTimingFixWithPreviouslyIllegal(const std::vector<QBCaptionPagePtr>& previouslyIllegal);

 signals:
  // The frames changed and are to be written to the file's shot-changes node.
  void saveShotChangesRequested();

 private:
  struct PageFrames {
    QBCaptionPagePtr page;
    int64_t startFrame;
    int64_t endFrame;
  };

  bool handEditsAllowed() const;
  std::vector<QBCaptionPagePtr> illegalPages() const;
  bool isReplaying() const;
  // Makes `frames` the list, saves it and redraws the lines.
  void applyFrames(std::vector<qint64> frames);
  void showFrameWhenReplaying(qint64 frame);
  // The exact list again (a move the reverse move cannot undo), with its own inverse.
  void restoreFrames(std::vector<qint64> frames, qint64 frame, std::vector<qint64> inverse, qint64 inverseFrame);
  void fixShotChangeTiming(const std::vector<QBCaptionPagePtr>& pages);
  void restoreCaptionPageFrames(const std::vector<PageFrames>& frames);
  void saveCaptionPages(const std::vector<PageFrames>& frames);
  // Cancels the running detector and makes a new one the running one.
  std::shared_ptr<QBShotChangeDetector> makeRunningDetector();
  void completeCaptionedFileDetection(const std::shared_ptr<QBShotChangeDetector>& detector, int sheet,
                                      const std::optional<Error>& error);
  void recalculateCaptionReadingSpeeds();

  AppState& ad_;
  Services s_;
  MediaSource mediaSource_;
};
