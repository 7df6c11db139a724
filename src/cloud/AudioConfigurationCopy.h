#pragma once

#include "model/QBModelFwd.h"

#include <QList>
#include <QString>

#include <vector>

class InternalPasteboard;

// The audio configuration panel of the pending-files list, as copying and pasting a pending
// file's channel choice see it.
class AudioConfigurationPanel {
 public:
  virtual ~AudioConfigurationPanel() = default;
  // The pending file the panel shows; null when it shows none.
  virtual QBFilePendingPtr currentFilePending() const = 0;
  virtual bool isShowing() const = 0;
  virtual void refreshDisplay() = 0;
};

// Copying one pending file's choice of audio channels and pasting it onto others of the same
// layout. The pasteboard holds only the source's uuid, so a paste after the source has left the
// list changes nothing.
namespace audioconfiguration {

inline const QString kPasteboardName = QStringLiteral("QBInternal");
inline const QString kPasteboardType = QStringLiteral("QBAudioConfiguration");

// Puts the uuid of the panel's pending file on the pasteboard, in place of what it held.
void copyAudioConfiguration(InternalPasteboard& pasteboard, const AudioConfigurationPanel& panel);

// Copies the source's channel flags onto the pending files at `selectedRows` (in ascending order),
// skipping the source itself, files of another layout and files without media. Only the media
// files, tracks and channels both files have are copied. Returns how many targets changed.
int pasteAudioConfiguration(const InternalPasteboard& pasteboard, const std::vector<QBFilePendingPtr>& filesPending,
                            QList<int> selectedRows, AudioConfigurationPanel* panel);

}  // namespace audioconfiguration
