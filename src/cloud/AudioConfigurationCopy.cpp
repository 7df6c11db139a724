/*
 * Carries one pending file's channel flags to others by way of a pasteboard that holds only a
 * uuid. Pasting looks that uuid up in the list it is given and reads the flags as they stand then,
 * so edits made to the source after the copy are pasted too. Flags are matched by position alone:
 * media file, then track, then channel.
 */
#include "AudioConfigurationCopy.h"

#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "platform/system/InternalPasteboard.h"

#include <algorithm>

namespace audioconfiguration {

void copyAudioConfiguration(InternalPasteboard& pasteboard, const AudioConfigurationPanel& panel) {
  // Cleared before the panel is asked, so copying with no file shown does not leave an earlier
  // uuid behind to be pasted.
  pasteboard.clearContents();
  const QBFilePendingPtr source = panel.currentFilePending();
  pasteboard.setString(source ? source->uuid() : QString(), kPasteboardType);
}

namespace {

// A list entry at `index`, or null past its end.
template <typename T>
T at(const QList<T>& list, qsizetype index) {
  return index >= 0 && index < list.size() ? list.at(index) : T{};
}

}  // namespace

int pasteAudioConfiguration(const InternalPasteboard& pasteboard, const std::vector<QBFilePendingPtr>& filesPending,
                            QList<int> selectedRows, AudioConfigurationPanel* panel) {
  if (!pasteboard.hasType(kPasteboardType)) return 0;
  const QString uuid = pasteboard.stringForType(kPasteboardType);
  const auto found = std::find_if(filesPending.begin(), filesPending.end(),
                                  [&](const QBFilePendingPtr& file) { return file && file->uuid() == uuid; });
  if (found == filesPending.end()) return 0;
  const QBFilePendingPtr source = *found;

  // The list came by value, so sorting it leaves the caller's selection as it was. A row given
  // twice is pasted and counted twice.
  std::sort(selectedRows.begin(), selectedRows.end());
  int changed = 0;
  for (int row : selectedRows) {
    if (row < 0 || row >= static_cast<int>(filesPending.size())) continue;
    const QBFilePendingPtr& target = filesPending[static_cast<size_t>(row)];
    if (!target || target == source || target->audioLayoutType() != source->audioLayoutType() ||
        target->mediaFiles().isEmpty())
      continue;
    const bool shownInPanel = panel && panel->currentFilePending() == target;
    // Equal signatures promise equal layouts, but the records may have changed since the signature
    // was made: every index is checked against the target, and what it lacks is skipped.
    for (qsizetype i = 0; i < target->mediaFiles().size(); ++i) {
      const QBMediaFilePtr sourceMedia = at(source->mediaFiles(), i);
      const QBMediaFilePtr targetMedia = target->mediaFiles().at(i);
      if (!sourceMedia || !targetMedia) continue;
      for (qsizetype j = 0; j < sourceMedia->audioTracks().size(); ++j) {
        const QBAudioTrackPtr sourceTrack = sourceMedia->audioTracks().at(j);
        const QBAudioTrackPtr targetTrack = at(targetMedia->audioTracks(), j);
        if (!sourceTrack || !targetTrack) continue;
        // Runs over the source's channels: with 4 in the source and 2 in the target, k = 2 and 3
        // find null and are passed over. With 2 in the source and 4 in the target, the last two
        // keep their own flags.
        for (qsizetype k = 0; k < sourceTrack->audioChannels().size(); ++k) {
          const QBAudioChannelPtr sourceChannel = sourceTrack->audioChannels().at(k);
          const QBAudioChannelPtr targetChannel = at(targetTrack->audioChannels(), k);
          if (sourceChannel && targetChannel) targetChannel->setEnabled(sourceChannel->enabled());
        }
      }
      if (shownInPanel && panel->isShowing()) panel->refreshDisplay();
    }
    // Counts a file that passed the checks above, even when its flags already equalled the
    // source's.
    ++changed;
  }
  return changed;
}

}  // namespace audioconfiguration
