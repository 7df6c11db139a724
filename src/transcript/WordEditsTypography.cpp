#include "transcript/WordEditsTypography.h"

#include "app/state/AppState.h"
#include "transcript/WordEditingHost.h"

namespace wordedits {

const char* const kNoChangeError = "NoChange";
const char* const kUnknownError = "UnknownError";

TypographyResult processEditedWords(const TypographyInput&) {
  return {ProcessedEditedWords::failed(QString::fromUtf8(kNoChangeError)), {}};
}

std::optional<ProcessedEditedWords> processEditedWords(AppState&, const WordEditingHost&) {
  return ProcessedEditedWords::failed(QString::fromUtf8(kNoChangeError));
}

}  // namespace wordedits
