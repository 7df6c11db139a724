#pragma once

// The transcript column and the speakers beside it: the table, the word edit, the editing panel
// and the navigation row of the transcript toolbar.
class TranscriptAreaHost {
 public:
  virtual ~TranscriptAreaHost() = default;

  virtual void finishEditingIfNecessary() = 0;
  virtual void setNavigationButtons(bool captionsMode) = 0;
  virtual void setTransportNavigationEnabled(bool enabled) = 0;
  virtual void setEditButtonOff() = 0;
  virtual void reloadSpeakersTable() = 0;
  virtual void configureEditingPanel(bool refreshEditingOptions) = 0;
  virtual void highlightWordAtPlayerTime() = 0;
  virtual void updateSpeakerPopupsEnabledState() = 0;
};
