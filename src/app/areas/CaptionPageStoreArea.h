#pragma once

#include "AreaControllers.h"
#include "captions/CaptionPageStore.h"

// What the caption page store asks of the rest of the application, over the controllers: the
// player's seek, the transcript rows of overridden words, and the caption, speaker and word
// attribute controls that follow a restore or a full save.
class CaptionPageStoreArea : public CaptionPageStoreHost {
 public:
  explicit CaptionPageStoreArea(AreaControllers controllers) : c_(controllers) {}

  void seekPlayerToMilliseconds(qint64 milliseconds) override;
  void reloadCaptionsDisplay() override;
  void refreshCaptionButtons() override;
  void reloadTranscriptRowsForWords(const WordList& words) override;
  void refreshOverrideControls() override;
  void refreshSpeakerRangeChangesAllowed() override;
  void refreshWordAttributeButtons() override;
  void refreshCurrentFileCaptionTypeBadge() override;
  void refreshLyricsFormatPopUpForCurrentFile() override;

 private:
  AreaControllers c_;
};
