#pragma once

// The process-wide switch of the open-caption drawing kernels (the rounded pill with its border
// and shading, the line blur, the block shadow). With them off every composition draws their
// fallbacks instead: plain pills, the generic blurs, drop shadows. It serves tests and, through
// the environment variable NIVORA_OPEN_CAPTION_KERNELS=off read on first use, diagnosis.
namespace openCaptionKernels {

bool available();
void setAvailable(bool available);

}  // namespace openCaptionKernels
