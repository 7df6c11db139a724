#pragma once

#include "model/QBModelFwd.h"

#include <QStringList>

class AppState;

// The removal of a file's caption data from the database: its caption pages and words overrides
// (transcripts/<file>/captions) and the seven caption keys of its file record. The caption store is
// the one writer of caption data, so this is where every such write passes the view-only guard.
namespace captiondata {

// The caption keys of files/<file>, in the order they are removed.
const QStringList& fileCaptionKeys();

// Removes transcripts/<file>/captions, then each of fileCaptionKeys() from files/<file>, one
// removal each, every one with the state's save completion (a refusal reaches the save-failed
// alert). A file that can only be viewed writes nothing: the refusal is logged. False when nothing
// was written. The records in memory are left to the caller.
bool removeCaptionData(const AppState& ad, const QBFilePtr& file);

}  // namespace captiondata
