#pragma once
// Test hook: makes one chosen allocation of the media layer fail, so a test can check that the
// failure ends the job with an error instead of a crash or a success with audio dropped. Checked
// only where an allocation is made (never per sample); costs one relaxed atomic read there.

namespace media_internal {

enum class Allocation {
  CodecContext,     // a decoder's or encoder's codec context
  AudioFifo,        // the encoder's sample queue
  AudioFifoWrite,   // growing that queue for new samples
  Resampler,        // a sample-format or sample-rate converter
  Conversion,       // a resampler's conversion of one block (it allocates as it goes)
  VideoFrameImage,  // the picture of a decoded video frame
};

// The allocation of kind `what` after `skip` successful ones fails (once). Replaces an earlier request.
void failAllocation(Allocation what, int skip = 0);
// Forgets a request that has not fired yet.
void clearAllocationFailure();
// Whether the requested failure has fired since the request.
bool allocationFailureFired();

// For the media layer: true when this allocation of kind `what` is to fail.
bool allocationFails(Allocation what);

}  // namespace media_internal
