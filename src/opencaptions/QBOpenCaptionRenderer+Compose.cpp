// Compositing a caption frame from a bake and a frame state, and the still image of a page.
#include "opencaptions/QBOpenCaptionRenderer.h"

#include "opencaptions/QBOpenCaptionTemplate.h"

QBOpenCaptionImage QBOpenCaptionRenderer::imageForBake(const QBOpenCaptionPageBake*, const QBOpenCaptionFrameState*,
                                                       const QBOpenCaptionTemplate*, QSizeF) {
  return {};
}
QImage QBOpenCaptionRenderer::newImageForCaptionPage(const QBCaptionPage&, const QBOpenCaptionTemplate&, QSizeF, double,
                                                     QRectF* blockRect) const {
  if (blockRect) *blockRect = QRectF();
  return {};
}
QBOpenCaptionRenderer::PillKernel QBOpenCaptionRenderer::pillKernel() { return nullptr; }
QBOpenCaptionRenderer::LineBlurKernel QBOpenCaptionRenderer::lineBlurKernel() { return nullptr; }
QBOpenCaptionRenderer::BlockShadowKernel QBOpenCaptionRenderer::blockShadowKernel() { return nullptr; }
