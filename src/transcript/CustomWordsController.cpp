#include "transcript/CustomWordsController.h"

#include "app/state/AppState.h"
#include "app/state/DefaultsKeys.h"
#include "cloud/DatabaseReference.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/system/UserDefaults.h"
#include "transcript/EditGuards.h"

#include <algorithm>

using namespace customwords;

int CustomWordsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(words_.size()); }

QVariant CustomWordsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= words_.size()) return {};
  if (role == Qt::DisplayRole || role == WordRole) return words_.at(index.row());
  return {};
}

QHash<int, QByteArray> CustomWordsModel::roleNames() const { return {{WordRole, "word"}}; }

void CustomWordsModel::apply(const QStringList& words, const RefreshDiff& diff) {
  switch (diff.kind) {
    case RefreshDiff::Nothing:
      words_ = words;
      return;
    case RefreshDiff::Reload:
      beginResetModel();
      words_ = words;
      endResetModel();
      return;
    case RefreshDiff::Insert: {
      // Each new word goes in at its final index; inserting in ascending order keeps the earlier
      // indexes right.
      QStringList current = words_;
      for (int row : diff.rows) {
        beginInsertRows(QModelIndex(), row, row);
        current.insert(row, words.at(row));
        words_ = current;
        endInsertRows();
      }
      words_ = words;
      return;
    }
    case RefreshDiff::Delete: {
      // Highest first, so the lower indexes still name the same words.
      for (auto it = diff.rows.rbegin(); it != diff.rows.rend(); ++it) {
        beginRemoveRows(QModelIndex(), *it, *it);
        words_.removeAt(*it);
        endRemoveRows();
      }
      words_ = words;
      return;
    }
  }
}

CustomWordsController::CustomWordsController(AppState& ad, CustomWordsServices services, QObject* parent)
    : QObject(parent), ad_(ad), services_(std::move(services)) {
  if (services_.defaults) {
    viewFileWords_ = services_.defaults->boolForKey(QString::fromLatin1(DefaultsKeys::QBCustomWordsViewFile));
    viewAccountWords_ = services_.defaults->boolForKey(QString::fromLatin1(DefaultsKeys::QBCustomWordsViewAccount));
  }
}

QMap<QString, QString> CustomWordsController::fileWords() const {
  const QBFilePtr& file = ad_.currentFile();
  return file ? file->customWords() : QMap<QString, QString>();
}

QMap<QString, QString> CustomWordsController::accountWords() const { return ad_.userCustomWords(); }

void CustomWordsController::refreshCustomWordsDisplayWithAnimation(bool animated) {}
void CustomWordsController::changedViewFileWords(bool on) {}
void CustomWordsController::changedViewAccountWords(bool on) {}
void CustomWordsController::pressedAddWordsButton() {}
void CustomWordsController::addSelectedWordsToFileAsCustomWords() {}
void CustomWordsController::addSelectedWordsToAccountAsCustomWords() {}
void CustomWordsController::selectedAddNewWordsMenu() {}
void CustomWordsController::addNewWords(const QStringList& words, const QStringList& destinations) {}
void CustomWordsController::addEnteredWords(const QString& entryText, bool toAccount, bool toFile) {}
void CustomWordsController::pressedEditButton(bool on) {}
bool CustomWordsController::chipsSelectable() const { return false; }
void CustomWordsController::chipClicked(int row) {}
void CustomWordsController::selectionChanged(const QList<int>& rows) {}
void CustomWordsController::deleteSelectedCustomWords() {}
void CustomWordsController::dragStarted(const QList<int>& rows) {}
void CustomWordsController::dragEnded() {}
void CustomWordsController::copySelectedWordsToDestination(const QString& destination) {}
QString CustomWordsController::getTooltipForWord(const QString& word) const { return {}; }
void CustomWordsController::writeNewWords(const QString& destination, const QStringList& words) {}
void CustomWordsController::addPhrase(const QString& destination) {}
