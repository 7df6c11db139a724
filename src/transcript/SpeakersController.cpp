#include "SpeakersController.h"

#include "app/state/AppState.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "captions/QBCaptionsManager.h"
#include "platform/system/UndoManager.h"

#include <QRandomGenerator>
#include <algorithm>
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
QBSpeakerRangePtr SpeakersController::speakerRangeForWord(const QBWordPtr& word) const {
  if (!word) return nullptr;
  return captionsManager_.speakerRangeAtTime(word->start());
}

qint64 SpeakersController::getEndTimeForSpeakerRange(const QBSpeakerRangePtr& range,
                                                     const std::vector<QBSpeakerRangePtr>& ranges) const {
  const auto at = std::find(ranges.begin(), ranges.end(), range);
  if (at == ranges.end() || std::next(at) == ranges.end() || !*std::next(at)) return std::numeric_limits<qint64>::max();
  return (*std::next(at))->start();
}

QString SpeakersController::defaultNewSpeakerName() const {
  const qsizetype index =
      ad_.currentFile() ? ad_.availableLanguagesCodes().indexOf(ad_.currentFile()->language()) : qsizetype(-1);
  if (index < 0 || index >= ad_.availableLanguagesNewSpeakerNames().size()) return QStringLiteral("New Speaker");
  return ad_.availableLanguagesNewSpeakerNames().at(index);
}

QString SpeakersController::chooseRandomColorName() {
  const auto& palette = ad_.speakerColorPalette();
  if (palette.empty()) return QString();
  std::vector<QString> names;
  for (const auto& entry : palette) names.push_back(entry.first);
  bool allUsed = true;
  for (const QString& name : names) allUsed = allUsed && ad_.speakerColorUsed().contains(name);
  QString name = names[size_t(random_(int(names.size())))];
  while (!allUsed && ad_.speakerColorUsed().contains(name)) name = names[size_t(random_(int(names.size())))];
  ad_.addSpeakerColorUsed(name);
  return name;
}

std::optional<QBColor> SpeakersController::colorForColorName(const QString& name) const {
  if (name == QLatin1String("lyrics")) return QBColor{0.5, 0.5, 0.5, 1.0};
  const auto& palette = ad_.speakerColorPalette();
  const auto found = palette.find(name);
  if (found == palette.end()) return std::nullopt;
  return found->second;
}

void SpeakersController::refreshSpeakerRangeChangesAllowed() { emit speakerRangeChangesAllowedRefreshRequested(); }

void SpeakersController::makeDeleteSpeakerRangeButtonVisibleForIndex(qint64) {}

void SpeakersController::resetAllDeleteSpeakerRangeButtonStates() {
  ad_.setDeleteSpeakerRangeButtonsVisible({});
  ad_.setDeleteSpeakerRangeButtonsFadingIn({});
  ad_.setDeleteSpeakerRangeButtonsFadingOut({});
  emit deleteSpeakerRangeButtonsChanged();
}

void SpeakersController::setRelativePositionOfNextHighlightWord(qint64 points) {
  ad_.setRelativePositionOfNextHighlightWord(points);
}

void SpeakersController::updateSpeakerPopupsEnabledState() { emit speakerPopupsEnabledStateRefreshRequested(); }

void SpeakersController::buildSpeakersList() {}

SpeakersController::SpeakerRangePopup SpeakersController::buildSpeakerRangePopupForDataRow(qint64 index,
                                                                                            bool showMenu) const {
  SpeakerRangePopup popup;
  popup.showMenu = showMenu;
  const auto& ranges = ad_.speakerRanges();
  if (!ranges || index < 0 || index >= static_cast<qint64>(ranges->size())) return popup;
  const QBSpeakerPtr& speaker = ranges->at(static_cast<size_t>(index))->speaker();
  std::vector<QBSpeakerPtr> listed;
  if (ad_.speakers())
    for (const QBSpeakerPtr& s : *ad_.speakers()) listed.push_back(s);
  if (speaker && std::find(listed.begin(), listed.end(), speaker) == listed.end()) listed.push_back(speaker);
  std::sort(listed.begin(), listed.end(), [](const QBSpeakerPtr& a, const QBSpeakerPtr& b) {
    return QString::localeAwareCompare(a->name(), b->name()) < 0;
  });
  for (const QBSpeakerPtr& s : listed) {
    if (s == speaker) popup.selected = static_cast<int>(popup.titles.size());
    popup.titles.append(s->name());
  }
  if (speaker) popup.color = colorForColorName(speaker->color());
  return popup;
}
