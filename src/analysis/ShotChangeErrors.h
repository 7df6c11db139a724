#pragma once

#include "platform/media/MediaTypes.h"

#include <QString>
#include <cstdint>

// The errors a shot-change detection ends with. The detector's own are in one domain with fixed
// codes; errors of the media layer are passed on unchanged in theirs.
namespace shotchange {

inline const QString kDetectorErrorDomain = QStringLiteral("QBShotChangeDetectorErrorDomain");
inline const QString kMediaErrorDomain = QStringLiteral("MediaErrorDomain");

enum QBShotChangeDetectorErrorCode : int {
  kErrorCancelled = 1,
  kErrorAssetKeyNotLoaded = 2,
  kErrorReaderNotStarted = 3,
  kErrorExtractionFailed = 4,
  kErrorTimedOut = 6,
};

struct ShotChangeError {
  QString domain;
  int code = 0;
  QString message;

  bool isDetectorError(int detectorCode) const { return domain == kDetectorErrorDomain && code == detectorCode; }
  friend bool operator==(const ShotChangeError&, const ShotChangeError&) = default;
};

ShotChangeError mediaError(const MediaError& error);

ShotChangeError cancelledError();
ShotChangeError timedOutError();
ShotChangeError assetKeyNotLoadedError(const QString& key);
ShotChangeError refinementReaderNotCreatedError();
ShotChangeError refinementReadingNotStartedError();
ShotChangeError coarseSignatureFailedError();
ShotChangeError coarseSampleFailedError();
ShotChangeError refinementOutputNotAttachedError();
ShotChangeError refinementFailedError();
ShotChangeError signatureStoreNotAllocatedError();
ShotChangeError misalignedFramesError(int64_t count);
ShotChangeError signatureStoreIncompleteError(int64_t firstMissingFrame, int64_t gridLength);

}  // namespace shotchange
