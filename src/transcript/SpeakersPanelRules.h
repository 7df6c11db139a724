#pragma once

#include "state/StateTypes.h"

#include <QAbstractListModel>
#include <QString>
#include <optional>
#include <vector>

// The speakers panel's decisions, without a window: the caption pop-ups' items, titles, enabling
// and area height, the look of a row, and how the list of rows follows a change of the speakers.
namespace speakerspanel {

// The speaker-name mode pop-up in order: an empty value is a separator.
struct ModeItem {
  QString title;
  QString value;
};
std::vector<ModeItem> speakerModeItems();
// The item to select for a stored mode: its own, else "none".
QString selectableSpeakerMode(const QString& storedMode);

// "All Speakers" when every listed speaker is shown in captions, else "2 of 3 Speakers".
QString visibilityTitle(const std::vector<QBSpeakerPtr>& listed);

struct PopupsEnabled {
  bool speakerMode = false;
  bool visibility = false;
  bool lyricsFormat = false;
};
// Nothing while the player plays, the file is only viewed or a caption editor popover is open;
// the visibility pull-down also needs a speaker-name mode other than "none".
PopupsEnabled popupsEnabled(double playerRate, bool viewingOnly, bool captionEditorPopoverOpen,
                            const QString& speakerMode);

// The height of the area under the list that holds the three pop-ups: 88 points for open
// captions (no lyrics row), 116 for closed captions, 0 outside captions mode.
int captionsAreaHeight(bool captionsMode, bool openCaptions);

constexpr int kRowHeight = 35;
// A speaker's range count: 13 points bold one point up; from 100 ranges 11 points, 3 up.
struct RangeCountStyle {
  int pointSize = 13;
  int verticalOffset = -1;
};
RangeCountStyle rangeCountStyle(qint64 rangeCount);
// Whether a row's name and colour may be changed: never while the file is only viewed, nor for a
// speaker of the colour "gray".
bool rowEditable(const QBSpeakerPtr& speaker, bool fileEditable);

// How the rows follow the speakers: rows flagged deleted go (last first), speakers new to the list
// come in at their place, and a rename moves the one row that changed its sorted place. A table
// that does not show the old list, or a change the operations would not reproduce, reloads.
struct ResyncPlan {
  bool reload = false;
  std::vector<int> removedRows;   // old rows, descending
  std::vector<int> insertedRows;  // new rows, ascending
  std::optional<std::pair<int, int>> move;  // from old row to new row
  int recordedMoves = 0;
};
ResyncPlan planResync(const std::vector<QBSpeakerPtr>& tableRows, const std::vector<QBSpeakerPtr>& oldList,
                      const std::vector<QBSpeakerPtr>& newList);
// The list the plan's operations make of `oldList` (for the reload fallback's test).
std::vector<QBSpeakerPtr> applyPlan(const ResyncPlan& plan, const std::vector<QBSpeakerPtr>& oldList,
                                    const std::vector<QBSpeakerPtr>& newList);

// The panel's rows: one speaker each, in the panel's list order.
class SpeakersListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { SpeakerRole = Qt::UserRole + 1, RangeCountRole, ColorNameRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const std::vector<QBSpeakerPtr>& rows() const { return rows_; }
  QBSpeakerPtr speakerAt(int row) const;
  int rowOf(const QBSpeakerPtr& speaker) const;

  // Shows `list` at once (a reset).
  void reload(const std::vector<QBSpeakerPtr>& list);
  // Brings the rows from `oldList` (what the panel listed) to `newList` by the plan's removals,
  // insertions and move, or by a reset when the plan says so or its operations would not make the
  // new list; then every row's count is announced again. Returns the plan.
  ResyncPlan resync(const std::vector<QBSpeakerPtr>& oldList, const std::vector<QBSpeakerPtr>& newList);

 private:
  std::vector<QBSpeakerPtr> rows_;
};

}  // namespace speakerspanel
