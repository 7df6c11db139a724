#pragma once

#include "app/state/StateTypes.h"

#include "model/QBColor.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class AppState;
class UndoManager;
class QBCaptionsManager;

// Speakers and speaker ranges of the open transcript.
class SpeakersController : public QObject {
  Q_OBJECT

 public:
  SpeakersController(AppState& ad, UndoManager& undoManager, QBCaptionsManager& captionsManager,
                     QObject* parent = nullptr);

  void addSpeakerRangeAutoSelect(bool autoSelect);
  void insertSpeakerRangesAutoSelect(bool autoSelect);
  void changeSpeakerRangeStartToCurrentWord();
  void changeNextSpeakerRangeStartToCurrentWord();
  void showSpeakerMenuForCurrentRange();
  void removeSpeakerRanges();
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const;
  qint64 getEndTimeForSpeakerRange(const QBSpeakerRangePtr& range, const std::vector<QBSpeakerRangePtr>& ranges) const;
  QString defaultNewSpeakerName() const;
  // A palette name not yet used by the open file's speakers while one is left; remembered as used.
  QString chooseRandomColorName();
  // The display colour of a palette name; "lyrics" is mid grey; unknown names have none.
  std::optional<QBColor> colorForColorName(const QString& name) const;
  void refreshSpeakerRangeChangesAllowed();
  void makeDeleteSpeakerRangeButtonVisibleForIndex(qint64 row);
  void resetAllDeleteSpeakerRangeButtonStates();
  void setRelativePositionOfNextHighlightWord(qint64 points);
  void updateSpeakerPopupsEnabledState();
  // Rebuilds the speakers panel's list, its table and its caption speaker-mode pop-up for the
  // loaded speakers; the panel comes with its subsystem, until then there is nothing to rebuild.
  void buildSpeakersList();

  // What a transcript speaker row's pop-up lists: the titles in order, the one that is the range's
  // speaker (-1 for none), the colour of its name tab, and whether to open the menu now.
  struct SpeakerRangePopup {
    QStringList titles;
    int selected = -1;
    std::optional<QBColor> color;
    bool showMenu = false;
  };
  // The pop-up of the speaker row of range `index`. The speakers subsystem builds the whole menu
  // (new speaker, lyrics, merging, hiding the name); until then it lists the open file's speakers
  // by name.
  SpeakerRangePopup buildSpeakerRangePopupForDataRow(qint64 index, bool showMenu) const;

  // Random source of chooseRandomColorName (tests fix it): returns a value in [0, bound).
  void setRandomSource(std::function<int(int bound)> source) { random_ = std::move(source); }

 signals:
  void speakerRangeChangesAllowedRefreshRequested();
  void deleteSpeakerRangeButtonsChanged();
  void speakerPopupsEnabledStateRefreshRequested();

 private:
  AppState& ad_;
  UndoManager& undoManager_;
  QBCaptionsManager& captionsManager_;
  std::function<int(int)> random_;
};
