#pragma once

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"

#include <QList>
#include <QString>
#include <QStringList>

// Pointing a media file of the open file at another file on disk from the audio panel: what the
// open panel says, and whether the chosen file may take its place. Pure; the panel runs the open
// panel and the sheets, and the controller carries out the relink.
namespace mediarelink {

// The open panel's message for the media file: empty when its stored path has no file name.
QString openPanelMessage(const QBMediaFilePtr& mediaFile);

// What was learnt of the chosen file.
struct Chosen {
  MediaTime duration = MediaTime::invalid();
  bool hasVideo = false;
  QString audioLayout;  // the layout signature ("T1C2…")
  // The frame duration the open-caption exporter would use for it; invalid without a first video
  // track with a valid minimum frame duration.
  MediaTime generatedFrameDuration = MediaTime::invalid();
};

// The open file as the checks see it.
struct OpenFile {
  QList<QBMediaFilePtr> mediaFiles;
  bool hasCaptions = false;
  MediaTime captionFrameDuration = MediaTime::invalid();
  // False on a computer that may only view the file: nothing may be deleted from the store.
  bool editable = true;
};

enum class Outcome {
  Relink,                 // the relink follows at once
  AskToDeleteCaptions,    // "Delete captions and relink?" first
  DurationError,          // more than one second shorter or longer
  TracksError,            // video lost, or another audio layout
  CaptionsCannotBeDeleted // another frame rate on a file this computer may only view
};

struct Decision {
  Outcome outcome = Outcome::Relink;
  // Every media file with the same stored path (the pressed one included), in the file's order.
  QList<int> toRelink;
  // The pressed media file's layout was unknown: any layout is taken and the media-files record
  // is rewritten.
  bool layoutWasUnknown = false;
};

// The checks in order: duration within one second either way (both ends included), video never
// lost for any media file of the same path, the layout signature equal (or unknown), then the
// caption frame rate. `storedLayout` is the pressed media file's signature.
Decision decide(const OpenFile& file, int index, const QString& storedLayout, const Chosen& chosen);

// The sheet of an outcome other than Relink.
struct Sheet {
  QString objectName;
  bool critical = true;
  QString message;
  QString informativeText;
  QStringList buttons;  // the first is the default; for the question, the second deletes
};
Sheet sheetFor(Outcome outcome);

}  // namespace mediarelink
