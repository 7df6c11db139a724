#include "CaptionEditingController.h"

#include "QBCaptionsManager.h"
#include "app/state/AppState.h"
#include "model/QBFile.h"
#include "model/QBWord.h"

#include <algorithm>

CaptionEditingController::CaptionEditingController(AppState& ad, QBCaptionsManager& captionsManager, QObject* parent)
    : QObject(parent), ad_(ad), captionsManager_(captionsManager) {}

// Caption editing comes with its own subsystem; until then there are no pages to save or move.
void CaptionEditingController::buttonPressedCaptions(bool) {}
void CaptionEditingController::saveAllCaptionPages() {}
void CaptionEditingController::saveCaptionPagesRemovingPages(const std::vector<QBCaptionPagePtr>&,
                                                             const std::vector<QBCaptionPagePtr>&) {}
void CaptionEditingController::updateNameCaptionForWords(const WordList&) {}
QString CaptionEditingController::defaultLyricsSpeakerName() const {
  const qsizetype index =
      ad_.currentFile() ? ad_.availableLanguagesCodes().indexOf(ad_.currentFile()->language()) : qsizetype(-1);
  if (index < 0 || index >= ad_.availableLanguagesLyricsNames().size()) return QStringLiteral("Lyrics");
  return ad_.availableLanguagesLyricsNames().at(index);
}
bool CaptionEditingController::wordsContainOverriddenWord(const WordList& words) const {
  return std::any_of(words.begin(), words.end(), [](const QBWordPtr& word) { return word && word->isOverridden(); });
}

void CaptionEditingController::reloadCaptionsDisplay() {
  captionsManager_.displayCaptionPageAtTime(MediaTime::zero(), true);
}

void CaptionEditingController::moveToCaptionLineWithOffset(int) {}
void CaptionEditingController::moveToCaptionPageWithOffset(int) {}
void CaptionEditingController::splitCaptionPage() {}
void CaptionEditingController::mergeCaptionPagePrevious() {}
void CaptionEditingController::mergeCaptionPageNext() {}
void CaptionEditingController::moveLineToPreviousPage() {}
void CaptionEditingController::moveLineToNextPage() {}
void CaptionEditingController::moveWordToPreviousCaptionLine() {}
void CaptionEditingController::moveWordToNextCaptionLine() {}
void CaptionEditingController::overrideAdd() {}
void CaptionEditingController::overrideDelete() {}
void CaptionEditingController::refreshCaptionButtons() { emit captionButtonsRefreshRequested(); }
void CaptionEditingController::refreshCaptionControlsPanelVisibility() {
  emit captionControlsPanelVisibilityRefreshRequested();
}
void CaptionEditingController::refreshCurrentFileCaptionTypeBadge() { emit captionTypeBadgeRefreshRequested(); }
void CaptionEditingController::refreshOverrideControls() { emit overrideControlsRefreshRequested(); }
