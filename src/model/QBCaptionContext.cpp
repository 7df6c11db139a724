/*
 * Default lyrics hooks: no line counts as lyrics, and both text hooks return their text unchanged.
 */
#include "model/QBCaptionContext.h"

bool QBCaptionContext::isLyricsLine(const QBCaptionLine&) const { return false; }

std::optional<QString> QBCaptionContext::lyricsPageStartCapitalizedText(const QString& text) const { return text; }

QString QBCaptionContext::applyLyricsAssemblyRulesToLine(const QBCaptionLine&, const QString& text) const {
  return text;
}
