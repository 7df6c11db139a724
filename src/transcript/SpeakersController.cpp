#include "SpeakersController.h"

#include "app/state/AppState.h"
#include "captions/QBCaptionsManager.h"
#include "platform/system/UndoManager.h"

#include <QRandomGenerator>
#include <limits>

SpeakersController::SpeakersController(AppState& ad, UndoManager& undoManager, QBCaptionsManager& captionsManager,
                                       QObject* parent)
    : QObject(parent), ad_(ad), undoManager_(undoManager), captionsManager_(captionsManager) {
  random_ = [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); };
}

// Range edits come with the speakers subsystem; until then there is no range to add or move.
void SpeakersController::addSpeakerRangeAutoSelect(bool) {}
void SpeakersController::insertSpeakerRangesAutoSelect(bool) {}
void SpeakersController::changeSpeakerRangeStartToCurrentWord() {}
void SpeakersController::changeNextSpeakerRangeStartToCurrentWord() {}
void SpeakersController::showSpeakerMenuForCurrentRange() {}
void SpeakersController::removeSpeakerRanges() {}
QBSpeakerRangePtr SpeakersController::speakerRangeForWord(const QBWordPtr&) const { return nullptr; }

qint64 SpeakersController::getEndTimeForSpeakerRange(const QBSpeakerRangePtr&,
                                                     const std::vector<QBSpeakerRangePtr>&) const {
  return std::numeric_limits<qint64>::max();
}

QString SpeakersController::defaultNewSpeakerName() const { return QStringLiteral("New Speaker"); }

QString SpeakersController::chooseRandomColorName() {
  const auto& palette = ad_.speakerColorPalette();
  if (palette.empty()) return QString();
  std::vector<QString> names;
  for (const auto& entry : palette) names.push_back(entry.first);
  bool allUsed = true;
  for (const QString& name : names) allUsed = allUsed && ad_.speakerColorUsed().contains(name);
  QString name = names[size_t(random_(int(names.size())))];
  while (!allUsed && ad_.speakerColorUsed().contains(name)) name = names[size_t(random_(int(names.size())))];
  ad_.speakerColorUsed().insert(name);
  return name;
}

std::optional<QColor> SpeakersController::colorForColorName(const QString& name) const {
  if (name == QLatin1String("lyrics")) return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);
  const auto& palette = ad_.speakerColorPalette();
  const auto found = palette.find(name);
  if (found == palette.end()) return std::nullopt;
  return found->second;
}

void SpeakersController::refreshSpeakerRangeChangesAllowed() { emit speakerRangeChangesAllowedRefreshRequested(); }

void SpeakersController::makeDeleteSpeakerRangeButtonVisibleForIndex(qint64) {}

void SpeakersController::resetAllDeleteSpeakerRangeButtonStates() {
  ad_.deleteSpeakerRangeButtonsVisible().clear();
  ad_.deleteSpeakerRangeButtonsFadingIn().clear();
  ad_.deleteSpeakerRangeButtonsFadingOut().clear();
  emit deleteSpeakerRangeButtonsChanged();
}

void SpeakersController::setRelativePositionOfNextHighlightWord(qint64 points) {
  ad_.setRelativePositionOfNextHighlightWord(points);
}

void SpeakersController::updateSpeakerPopupsEnabledState() { emit speakerPopupsEnabledStateRefreshRequested(); }
