#pragma once

// A scrub owner that writes what a drag asks of it to a log: the main player or the pending-file
// panel's preview.

#include "playback/ScrubDrag.h"

#include <QStringList>

namespace playbacktest {

class RecordingOwner : public scrub::Owner {
 public:
  explicit RecordingOwner(bool main) : main_(main) {}
  QStringList log;
  double rate = 0;
  bool hasItem = true;

  double scrubPlayerRate() const override { return rate; }
  bool scrubPlayerHasItem() const override { return hasItem; }
  void pauseScrubPlayer() override {
    rate = 0;
    log << "pause";
  }
  void setIsScrubbingMedia(bool s) override { log << QStringLiteral("scrubbing %1").arg(s); }
  void positionMediaFileAsProportion(double p) override { log << QStringLiteral("at %1").arg(p); }
  void resumeAfterScrub(scrub::View v) override { log << (v == scrub::View::Bar ? "resume bar" : "resume waveforms"); }
  bool isMainPlayer() const override { return main_; }
  void closeAnimationPreview() override { log << "closePreview"; }

 private:
  bool main_;
};

}  // namespace playbacktest
