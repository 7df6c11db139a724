/*
 * Deletes a file's caption data from two separate places in the database, the captions node under
 * its transcript and a fixed set of keys on its file record, and reports whether any removal was
 * issued.
 */
#include "CaptionDataRemoval.h"

#include "captions/CaptionsLog.h"
#include "cloud/DatabaseReference.h"
#include "cloud/MetadataTree.h"
#include "model/QBFile.h"
#include "state/AppState.h"
#include "transcript/EditGuards.h"

namespace captiondata {

const QStringList& fileCaptionKeys() {
  namespace key = metadata::file;
  static const QStringList keys{key::kCaptionSettings,    key::kCaptionWordsMode,   key::kCaptionTemplateUUID,
                                key::kCaptionSpeakerMode, key::kCaptionLyricsFormat, key::kCaptionType,
                                key::kCaptionFrameDuration};
  return keys;
}

bool removeCaptionData(const AppState& ad, const QBFilePtr& file) {
  if (!file) return false;
  if (!EditGuards::fileIsEditable(ad)) {
    qCInfo(lcCaptions).noquote()
        << QStringLiteral("caption data of file %1 not removed: the file can only be viewed").arg(file->uuid());
    return false;
  }
  bool wrote = false;
  // An empty uuid would name no transcript of its own. This step and the file record step below
  // are independent: either can run without the other.
  if (ad.transcriptsMetadataRef().isValid() && !file->uuid().isEmpty()) {
    ad.transcriptsMetadataRef().child(file->uuid()).child(metadata::transcript::kCaptions).removeValue(ad.saveCompletion());
    wrote = true;
  }
  if (const DatabaseReferencePtr& record = file->fileMetadataRef()) {
    for (const QString& key : fileCaptionKeys()) record->child(key).removeValue(ad.saveCompletion());
    wrote = true;
  }
  // True means removals were requested; how each one ended goes to the save completion.
  return wrote;
}

}  // namespace captiondata
