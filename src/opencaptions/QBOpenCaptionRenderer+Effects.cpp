// Blur, softening and glow effects of open captions.
#include "opencaptions/QBOpenCaptionRenderer.h"

#include "opencaptions/QBOpenCaptionTemplate.h"

std::optional<QBOpenCaptionRenderer::DirectionalBlur> QBOpenCaptionRenderer::offsetBlurForInkIndex(
    size_t, const QBOpenCaptionPageBake&, const QBOpenCaptionFrameState&, const QBOpenCaptionTemplate&) {
  return std::nullopt;
}
QBOpenCaptionRenderer::Softening QBOpenCaptionRenderer::softeningForInkIndex(size_t, const QBOpenCaptionFrameState&,
                                                                            const QBOpenCaptionTemplate&, double) {
  return {};
}
std::optional<QBOpenCaptionRenderer::GlowStrength> QBOpenCaptionRenderer::emphasisGlowForInkIndex(
    size_t, const QBOpenCaptionFrameState&, const QBOpenCaptionTemplate&, double) {
  return std::nullopt;
}
int QBOpenCaptionRenderer::lineBlurReach(double) { return 0; }
QBOpenCaptionImage QBOpenCaptionRenderer::imageWithOffsetBlur(const QBOpenCaptionImage& image, size_t,
                                                              const QBOpenCaptionPageBake&,
                                                              const QBOpenCaptionFrameState&,
                                                              const QBOpenCaptionTemplate&) {
  return image;
}
QBOpenCaptionImage QBOpenCaptionRenderer::imageWithSoft(const QBOpenCaptionImage& image, size_t,
                                                        const QBOpenCaptionFrameState&, const QBOpenCaptionTemplate&,
                                                        double) {
  return image;
}
QBOpenCaptionImage QBOpenCaptionRenderer::emphasisGlowImageForInk(const QBOpenCaptionImage&, size_t,
                                                                  const QBOpenCaptionFrameState&,
                                                                  const QBOpenCaptionTemplate&, double) {
  return {};
}
QBOpenCaptionImage QBOpenCaptionRenderer::glowImageForSource(const QBOpenCaptionImage&, double, double,
                                                             const QBColor&, const QBOpenCaptionTemplate&) {
  return {};
}
QBOpenCaptionImage QBOpenCaptionRenderer::lineBlurred(const QBOpenCaptionImage& image, double, double) { return image; }
QBOpenCaptionImage QBOpenCaptionRenderer::gaussianBlurred(const QBOpenCaptionImage& image, double) { return image; }
