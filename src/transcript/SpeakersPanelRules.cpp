/*
 * Turns plain values into what the speakers panel shows, and keeps its list model in step with the
 * speakers. A list change goes through planResync, which derives row operations from the old and
 * new lists, then applyPlan, which tries them on a copy, and then the model, which repeats them on
 * its own rows or resets. Both places run removals, then insertions, then the move, because each
 * step's row numbers count on the steps before it.
 */
#include "SpeakersPanelRules.h"

#include "model/QBSpeaker.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>

namespace speakerspanel {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("SpeakersPanel", text); }
}  // namespace

std::vector<ModeItem> speakerModeItems() {
  return {{tr("None"), QStringLiteral("none")},
          {},
          {tr("- (without space)"), QStringLiteral("hyphenNoSpace")},
          {tr("- (with space)"), QStringLiteral("hyphen")},
          {},
          {tr("Name:"), QStringLiteral("name")},
          {tr("NAME:"), QStringLiteral("nameUpper")},
          {tr("[Name]"), QStringLiteral("bracketsName")},
          {tr("[NAME]"), QStringLiteral("bracketsNameUpper")},
          {tr(">> NAME:"), QStringLiteral("arrowsNameUpper")}};
}

QString selectableSpeakerMode(const QString& storedMode) {
  // Separators are skipped, so an empty stored mode falls through to "none" instead of matching
  // one.
  for (const ModeItem& item : speakerModeItems())
    if (!item.value.isEmpty() && item.value == storedMode) return storedMode;
  return QStringLiteral("none");
}

QString visibilityTitle(const std::vector<QBSpeakerPtr>& listed) {
  // Entries must not be null. An empty list counts 0 of 0 and reads "All Speakers".
  const auto shown = std::count_if(listed.begin(), listed.end(), [](const QBSpeakerPtr& s) { return !s->hideInCaptions(); });
  if (size_t(shown) == listed.size()) return tr("All Speakers");
  return tr("%1 of %2 Speakers").arg(QString::number(shown), QString::number(listed.size()));
}

PopupsEnabled popupsEnabled(double playerRate, bool viewingOnly, bool captionEditorPopoverOpen,
                            const QString& speakerMode) {
  const bool allowed = playerRate == 0 && !viewingOnly && !captionEditorPopoverOpen;
  // An empty mode counts as "none"; with the player paused and nothing else in the way the result
  // is {true, false, true}.
  const bool none = speakerMode.isEmpty() || speakerMode == QLatin1String("none");
  return {allowed, allowed && !none, allowed};
}

int captionsAreaHeight(bool captionsMode, bool openCaptions) {
  if (!captionsMode) return 0;
  return openCaptions ? 88 : 116;
}

RangeCountStyle rangeCountStyle(qint64 rangeCount) {
  if (rangeCount >= 100) return {11, -3};
  return {13, -1};
}

bool rowEditable(const QBSpeakerPtr& speaker, bool fileEditable) {
  return fileEditable && speaker && speaker->color() != QLatin1String("gray");
}

ResyncPlan planResync(const std::vector<QBSpeakerPtr>& tableRows, const std::vector<QBSpeakerPtr>& oldList,
                      const std::vector<QBSpeakerPtr>& newList) {
  ResyncPlan plan;
  // Removals and moves are numbered by `oldList`, so they would hit the wrong rows in a table that
  // shows anything else.
  if (tableRows != oldList) {
    plan.reload = true;
    return plan;
  }
  // Counting down keeps the remaining numbers valid while rows are erased: with rows 1 and 3
  // deleted, 3 goes before 1.
  for (int i = int(oldList.size()) - 1; i >= 0; --i)
    if (oldList[size_t(i)]->deleted()) plan.removedRows.push_back(i);
  struct Move {
    int from, to;
  };
  std::vector<Move> moves;
  for (int i = 0; i < int(newList.size()); ++i) {
    const auto at = std::find(oldList.begin(), oldList.end(), newList[size_t(i)]);
    if (at == oldList.end()) {
      plan.insertedRows.push_back(i);
      continue;
    }
    // After a removal or insertion a changed position may be a mere shift, so no further moves are
    // recorded.
    if (!plan.removedRows.empty() || !plan.insertedRows.empty()) continue;
    const int j = int(at - oldList.begin());
    if (j != i) moves.push_back({j, i});
  }
  // This counts displaced rows, not operations: A, B, C becoming B, C, A records 1 to 0, 2 to 1
  // and 0 to 2, and the last of these becomes the single move.
  plan.recordedMoves = int(moves.size());
  if (moves.size() == 2) {
    plan.move = std::make_pair(moves[0].from, moves[0].to);
  } else if (moves.size() >= 3) {
    // One speaker moved by more than one place; its neighbours each moved by one.
    const auto far = std::find_if(moves.begin(), moves.end(), [](const Move& m) { return std::abs(m.to - m.from) >= 2; });
    if (far != moves.end()) plan.move = std::make_pair(far->from, far->to);
  } else if (moves.empty() && plan.removedRows.empty() && plan.insertedRows.empty()) {
    plan.reload = true;
  }
  return plan;
}

std::vector<QBSpeakerPtr> applyPlan(const ResyncPlan& plan, const std::vector<QBSpeakerPtr>& oldList,
                                    const std::vector<QBSpeakerPtr>& newList) {
  std::vector<QBSpeakerPtr> rows = oldList;
  for (int row : plan.removedRows) rows.erase(rows.begin() + row);
  // Numbers are final positions, which works because they ascend: A, B becoming A, X, B, Y puts X
  // at 1, then Y at 3. A number past the end gives an empty list, which cannot equal `newList`, so
  // resync resets.
  for (int row : plan.insertedRows) {
    if (row > int(rows.size())) return {};
    rows.insert(rows.begin() + row, newList[size_t(row)]);
  }
  if (plan.move) {
    const auto [from, to] = *plan.move;
    if (from >= int(rows.size()) || to >= int(rows.size())) return {};
    QBSpeakerPtr moving = rows[size_t(from)];
    rows.erase(rows.begin() + from);
    rows.insert(rows.begin() + to, std::move(moving));
  }
  return rows;
}

int SpeakersListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant SpeakersListModel::data(const QModelIndex& index, int role) const {
  const QBSpeakerPtr speaker = index.isValid() ? speakerAt(index.row()) : nullptr;
  if (!speaker) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return speaker->name();
    case RangeCountRole: return qlonglong(speaker->rangeCount());
    case ColorNameRole: return speaker->color();
    default: return {};
  }
}

QBSpeakerPtr SpeakersListModel::speakerAt(int row) const {
  return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : nullptr;
}

int SpeakersListModel::rowOf(const QBSpeakerPtr& speaker) const {
  const auto at = std::find(rows_.begin(), rows_.end(), speaker);
  return at == rows_.end() ? -1 : int(at - rows_.begin());
}

void SpeakersListModel::reload(const std::vector<QBSpeakerPtr>& list) {
  beginResetModel();
  rows_ = list;
  endResetModel();
}

ResyncPlan SpeakersListModel::resync(const std::vector<QBSpeakerPtr>& oldList, const std::vector<QBSpeakerPtr>& newList) {
  // A speaker that left the list without being flagged deleted gets no removal; the trial on the
  // copy then differs from `newList` and leads to a reset before any row was touched.
  ResyncPlan plan = planResync(rows_, oldList, newList);
  // Item models need operations that make exactly the new list; anything else is shown afresh.
  if (!plan.reload && applyPlan(plan, oldList, newList) != newList) plan.reload = true;
  if (plan.reload) {
    reload(newList);
    return plan;
  }
  for (int row : plan.removedRows) {
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
  }
  for (int row : plan.insertedRows) {
    beginInsertRows({}, row, row);
    rows_.insert(rows_.begin() + row, newList[size_t(row)]);
    endInsertRows();
  }
  // Moving row 0 to row 2 announces destination 3, while moving 2 to 0 announces 0. The insert
  // below uses plain `to`, since the row has already been taken out.
  if (plan.move) {
    const auto [from, to] = *plan.move;
    // Qt names the row the moved one goes before, counted before the move.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    QBSpeakerPtr moving = rows_[size_t(from)];
    rows_.erase(rows_.begin() + from);
    rows_.insert(rows_.begin() + to, std::move(moving));
    endMoveRows();
  }
  // Rows that stayed in place may show a new count too. An empty list has no first or last index
  // to announce.
  if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
  return plan;
}

}  // namespace speakerspanel

#include "moc_SpeakersPanelRules.cpp"
