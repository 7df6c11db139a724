/*
 * Turns each way a shot-change detection can end into a ShotChangeError of domain, code and text.
 * Errors the detector raises itself go through one helper that fixes their domain, while media
 * errors keep their own code and description. Callers branch on domain and code, so the text only
 * explains. Several functions share a code, and only their messages tell them apart.
 */
#include "analysis/ShotChangeErrors.h"

namespace shotchange {

namespace {
ShotChangeError detectorError(int code, QString message) { return {kDetectorErrorDomain, code, std::move(message)}; }
}  // namespace

ShotChangeError mediaError(const MediaError& error) { return {kMediaErrorDomain, int(error.code), error.description}; }

// ShotChangesController recognises this domain and code, so a cancelled run does not mark the file
// as failed.
ShotChangeError cancelledError() {
  return detectorError(kErrorCancelled, QStringLiteral("Simple hard-cut detection was cancelled."));
}

// Has a code of its own, so the controller's cancel check does not match it and a timeout is
// handled as a failure.
ShotChangeError timedOutError() {
  return detectorError(kErrorTimedOut, QStringLiteral("Simple hard-cut detection timed out."));
}

ShotChangeError assetKeyNotLoadedError(const QString& key) {
  return detectorError(kErrorAssetKeyNotLoaded,
                       QStringLiteral("Simple hard-cut detector failed to load asset key '%1'.").arg(key));
}

// Shares its code with the next error: isDetectorError cannot tell a reader that was not created
// from one that did not start.
ShotChangeError refinementReaderNotCreatedError() {
  return detectorError(kErrorReaderNotStarted, QStringLiteral("Simple hard-cut detector could not create a refinement reader."));
}

ShotChangeError refinementReadingNotStartedError() {
  return detectorError(kErrorReaderNotStarted,
                       QStringLiteral("Simple hard-cut detector could not start reading refinement frames."));
}

ShotChangeError coarseSignatureFailedError() {
  return detectorError(kErrorExtractionFailed,
                       QStringLiteral("Simple hard-cut detector could not extract a coarse image signature."));
}

ShotChangeError coarseSampleFailedError() {
  return detectorError(kErrorExtractionFailed,
                       QStringLiteral("Simple hard-cut detector could not generate a coarse image sample."));
}

ShotChangeError refinementOutputNotAttachedError() {
  return detectorError(kErrorExtractionFailed, QStringLiteral("Simple hard-cut detector could not attach a refinement output."));
}

ShotChangeError refinementFailedError() {
  return detectorError(kErrorExtractionFailed, QStringLiteral("Simple hard-cut detector failed while refining frames."));
}

ShotChangeError signatureStoreNotAllocatedError() {
  return detectorError(kErrorExtractionFailed,
                       QStringLiteral("Simple hard-cut detector could not allocate the signature store."));
}

ShotChangeError misalignedFramesError(int64_t count) {
  return detectorError(kErrorExtractionFailed,
                       QStringLiteral("Simple hard-cut detector found %1 frame timestamps not aligned to the frame "
                                      "duration (variable frame rate content is not supported).")
                           .arg(count));
}

// The two numbers fill %1 and %2 in call order: 12 and 300 give "first missing frame 12 of 300".
ShotChangeError signatureStoreIncompleteError(int64_t firstMissingFrame, int64_t gridLength) {
  return detectorError(kErrorExtractionFailed,
                       QStringLiteral("Simple hard-cut detector signature store is incomplete (first missing frame %1 "
                                      "of %2).")
                           .arg(firstMissingFrame)
                           .arg(gridLength));
}

}  // namespace shotchange
