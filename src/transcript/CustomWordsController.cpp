/*
 * Shows the custom words of the current file and of the account as rows of one list model, and
 * carries out the user's additions, deletions and drags between the two lists. A refresh merges
 * the lists that are switched on, compares the result with the model's rows and applies the
 * difference. Additions and deletions go only to the database, so the rows change when a later
 * refresh reads the lists again. Selected and dragged words are held as row numbers, valid only
 * for the rows they were taken from. The view and each service are optional and tested before use.
 */
#include "transcript/CustomWordsController.h"

#include "app/state/AppState.h"
#include "app/state/DefaultsKeys.h"
#include "cloud/DatabaseReference.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/system/UserDefaults.h"
#include "transcript/EditGuards.h"

#include <QPointer>
#include <algorithm>

using namespace customwords;

int CustomWordsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(words_.size()); }

QVariant CustomWordsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= words_.size()) return {};
  if (role == Qt::DisplayRole || role == WordRole) return words_.at(index.row());
  return {};
}

QHash<int, QByteArray> CustomWordsModel::roleNames() const { return {{WordRole, "word"}}; }

// `words` is the complete new list and `diff` says how to reach it. Insert rows are positions in
// the new list, Delete rows positions in the old one, and both must be in ascending order.
void CustomWordsModel::apply(const QStringList& words, const RefreshDiff& diff) {
  switch (diff.kind) {
    case RefreshDiff::Nothing:
      // No model signal goes out here, so attached views are not told of any difference between
      // the two lists.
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
      // For example, [a, c] becoming [a, b, c, d] has rows 1 and 3: b goes in at 1, giving [a, b,
      // c], then d at 3.
      for (int row : diff.rows) {
        beginInsertRows(QModelIndex(), row, row);
        current.insert(row, words.at(row));
        // The row count must already include the new row when endInsertRows tells the views, so
        // the member is updated inside each pair of calls.
        words_ = current;
        endInsertRows();
      }
      words_ = words;
      return;
    }
    case RefreshDiff::Delete: {
      // Highest first, so the lower indexes still name the same words.
      for (auto it = diff.rows.rbegin(); it != diff.rows.rend(); ++it) {
        // With rows 1 and 3 of [a, b, c, d], d goes first and then b. In ascending order, removing
        // b would leave three words and row 3 would no longer exist.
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

// The map runs from database key to word, so one word may stand under several keys. Without a
// current file it is empty.
QMap<QString, QString> CustomWordsController::fileWords() const {
  const QBFilePtr& file = ad_.currentFile();
  return file ? file->customWords() : QMap<QString, QString>();
}

QMap<QString, QString> CustomWordsController::accountWords() const { return ad_.userCustomWords(); }

namespace {
QString destinationTitle(const QString& destination) {
  return destination == kDestinationFile ? QStringLiteral("File") : QStringLiteral("Account");
}
}  // namespace

// An invalid reference means that the list cannot be written now, and callers test isValid()
// before they write. The account's list does not depend on whether the file may be edited.
clouddb::Reference CustomWordsController::listReference(const QString& destination) const {
  if (destination == kDestinationAccount) return ad_.userCustomWordsRef();
  const QBFilePtr& file = ad_.currentFile();
  // The file's list is the file's content: it changes only while the file may be edited.
  if (!file || !file->customWordsRef() || !EditGuards::fileIsEditable(ad_)) return {};
  return *file->customWordsRef();
}

QMap<QString, QString> CustomWordsController::listWords(const QString& destination) const {
  return destination == kDestinationAccount ? accountWords() : fileWords();
}

void CustomWordsController::refreshCustomWordsDisplayWithAnimation(bool animated) {
  const QStringList before = model_.words();
  if (!viewFileWords_ && !viewAccountWords_) {
    // The no-words message keeps whatever it showed.
    model_.apply({}, before.isEmpty() ? RefreshDiff{} : RefreshDiff{RefreshDiff::Reload, {}});
    selectedRows_.clear();
    return;
  }
  const QStringList after = shownWords(fileWords(), accountWords(), viewFileWords_, viewAccountWords_);
  const RefreshDiff diff = refreshDiff(before, after, animated);
  model_.apply(after, diff);
  // Rows move under a selection kept by index: the selection starts again.
  if (diff.kind != RefreshDiff::Nothing && !selectedRows_.isEmpty()) {
    selectedRows_.clear();
    if (view_) {
      view_->deselectAll();
      view_->setDeleteEnabled(false);
    }
  }
  if (view_) view_->setNoWordsMessageShown(after.isEmpty());
}

// The switch is set before the refresh, which reads it to choose the words to show.
void CustomWordsController::changedViewFileWords(bool on) {
  viewFileWords_ = on;
  if (services_.defaults) services_.defaults->setBool(QString::fromLatin1(DefaultsKeys::QBCustomWordsViewFile), on);
  refreshCustomWordsDisplayWithAnimation(true);
}

void CustomWordsController::changedViewAccountWords(bool on) {
  viewAccountWords_ = on;
  if (services_.defaults) {
    services_.defaults->setBool(QString::fromLatin1(DefaultsKeys::QBCustomWordsViewAccount), on);
  }
  refreshCustomWordsDisplayWithAnimation(true);
}

QString CustomWordsController::selectedPhrase() const {
  QStringList names;
  const WordList selected = services_.selectedWords ? services_.selectedWords() : WordList();
  for (const QBWordPtr& word : selected) names.append(word->name());
  return selectionPhrase(names);
}

void CustomWordsController::pressedAddWordsButton() {
  const qsizetype count = services_.selectedWords ? services_.selectedWords().size() : 0;
  if (!addButtonShowsMenu(int(count))) {
    selectedAddNewWordsMenu();
    return;
  }
  const QString phrase = selectedPhrase();
  if (view_) view_->showAddMenu(addToFileMenuTitle(phrase), addToAccountMenuTitle(phrase));
}

// Adds the selected transcript words as a single entry. The search runs over the map's values and
// compares exactly, so a phrase differing only in case counts as new.
void CustomWordsController::addPhrase(const QString& destination) {
  const QString phrase = selectedPhrase();
  if (phrase.isEmpty()) return;
  const QMap<QString, QString> list = listWords(destination);
  if (std::find(list.begin(), list.end(), phrase) != list.end()) return;
  writeNewWords(destination, {phrase});
}

void CustomWordsController::addSelectedWordsToFileAsCustomWords() { addPhrase(kDestinationFile); }
void CustomWordsController::addSelectedWordsToAccountAsCustomWords() { addPhrase(kDestinationAccount); }

void CustomWordsController::selectedAddNewWordsMenu() {
  if (view_) view_->showAddPopover();
}

// The account is written first, whatever the order of `destinations`. The words are checked
// against each list separately, since one may already hold a word that the other lacks.
void CustomWordsController::addNewWords(const QStringList& words, const QStringList& destinations) {
  for (const QString& destination : {kDestinationAccount, kDestinationFile}) {
    if (!destinations.contains(destination)) continue;
    writeNewWords(destination, wordsToWrite(words, listWords(destination)));
  }
}

void CustomWordsController::writeNewWords(const QString& destination, const QStringList& words) {
  if (words.isEmpty()) return;
  const clouddb::Reference list = listReference(destination);
  if (!list.isValid()) return;
  // One write for the action; the list's observer then brings each word into the grid.
  std::map<QString, clouddb::Value> values;
  // Each word gets a fresh key of its own: two words make two entries in the map, sent by the one
  // update below.
  for (const QString& word : words) values.emplace(list.childByAutoId().key(), clouddb::Value(word));
  list.updateChildValues(std::move(values), ad_.saveCompletion());
}

void CustomWordsController::addEnteredWords(const QString& entryText, bool toAccount, bool toFile) {
  const QStringList lines = entryLines(entryText);
  QStringList destinations;
  if (toAccount) destinations.append(kDestinationAccount);
  if (toFile) destinations.append(kDestinationFile);
  if (!lines.isEmpty() && !destinations.isEmpty()) addNewWords(lines, destinations);
  // The popover closes even when no line was entered or no destination was chosen.
  if (view_) view_->closeAddPopover();
}

// Both turning edit mode on and turning it off start with nothing selected. While it is on, clicks
// on chips insert nothing and selectionChanged takes effect.
void CustomWordsController::pressedEditButton(bool on) {
  isEditing_ = on;
  ad_.appendDebugCharacterEditing(
      QStringLiteral("\nself.isEditing set to %1 in %2\n").arg(on ? 1 : 0).arg(QStringLiteral("pressedEditButton")));
  selectedRows_.clear();
  if (!view_) return;
  view_->setEditModeShown(on);
  if (!on) {
    view_->deselectAll();
    view_->setDeleteEnabled(false);
  }
}

bool CustomWordsController::chipsSelectable() const { return !ad_.isViewingOnly(); }

void CustomWordsController::chipClicked(int row) {
  if (!chipsSelectable() || isEditing_) return;
  const QString word = model_.wordAt(row);
  if (!word.isEmpty()) {
    // An open edit receives the word as text and keeps the focus; otherwise the word replaces the
    // selected transcript words and the focus is reset.
    if (ad_.isEditing()) {
      if (services_.insertIntoOpenEdit) services_.insertIntoOpenEdit(word);
    } else {
      if (services_.replaceWordsWithCustomWord) services_.replaceWordsWithCustomWord(word);
      if (services_.resetFocus) services_.resetFocus();
    }
  }
  // A click leaves no chip selected. Any selection change this sends back is ignored by
  // selectionChanged, because edit mode is off here.
  if (view_) view_->deselectAll();
}

void CustomWordsController::selectionChanged(const QList<int>& rows) {
  if (!isEditing_) return;
  // Compared before the old rows are overwritten. Going from row 2 to rows 2 and 5 resets the
  // focus; going from row 2 to row 5 does not, as the size stays the same.
  const bool grew = rows.size() > selectedRows_.size();
  selectedRows_ = rows;
  std::sort(selectedRows_.begin(), selectedRows_.end());
  if (view_) view_->setDeleteEnabled(!selectedRows_.isEmpty());
  if (grew && services_.resetFocus) services_.resetFocus();
}

void CustomWordsController::deleteSelectedCustomWords() {
  if (selectedRows_.isEmpty() || !view_) return;
  // The words the user saw selected when the alert opened: a refresh while it is open moves rows.
  QStringList words;
  for (int row : selectedRows_) words.append(model_.wordAt(row));
  // The alert may outlive the controller, so the callback checks a guarded pointer and carries its
  // own copy of the words.
  QPointer<CustomWordsController> self(this);
  view_->confirmDelete([self, words] {
    if (self) self->deleteWords(words);
  });
}

void CustomWordsController::deleteWords(const QStringList& words) {
  // A word goes only from the lists that are shown, with every key holding it.
  auto remove = [&](const QString& destination, bool shown) {
    if (!shown) return;
    const QMap<QString, QString> list = listWords(destination);
    std::map<QString, clouddb::Value> removals;
    for (const QString& word : words) {
      // An empty value removes its key. If k1 and k2 both hold the same word, both go in one
      // update; otherwise the word would still be in the list.
      for (const QString& key : keysForWord(list, word)) removals.emplace(key, clouddb::Value());
    }
    if (removals.empty()) return;
    const clouddb::Reference ref = listReference(destination);
    // The lists are handled independently: when the file may not be edited its words stay, while
    // the account's can still be removed.
    if (ref.isValid()) ref.updateChildValues(std::move(removals), ad_.saveCompletion());
  };
  remove(kDestinationAccount, viewAccountWords_);
  remove(kDestinationFile, viewFileWords_);
  selectedRows_.clear();
  if (view_) {
    view_->deselectAll();
    view_->setDeleteEnabled(false);
  }
}

// Dragged rows are kept apart from the selection, so a drag does not need edit mode. The copy must
// run before dragEnded, which empties them.
void CustomWordsController::dragStarted(const QList<int>& rows) { draggedRows_ = rows; }
void CustomWordsController::dragEnded() { draggedRows_.clear(); }

void CustomWordsController::copySelectedWordsToDestination(const QString& destination) {
  // A list that cannot be written (none, or the file viewed only) takes nothing and confirms
  // nothing.
  if (!listReference(destination).isValid()) return;
  QStringList words;
  for (int row : draggedRows_) words.append(model_.wordAt(row));
  addNewWords(words, {destination});
  if (!view_) return;
  // Stops the timer of an earlier copy, which would close the new message too soon. With copies at
  // 0 and 2 seconds, the message closes at 5 seconds, not at 3.
  copyConfirmationClose_.cancel();
  // The number passed is that of the words dragged, not of those written.
  view_->showCopyConfirmation(copyConfirmation(words.size(), destinationTitle(destination)), destination);
  copyConfirmationClose_ = MainQueue::after(3000, this, [this] {
    if (view_) view_->closeCopyConfirmation();
  });
}

QString CustomWordsController::getTooltipForWord(const QString& word) const {
  return tooltipForWord(word, fileWords(), accountWords());
}

// The tooltip is given only while both lists are shown together; otherwise it is empty.
QString CustomWordsController::chipTooltip(const QString& word) const {
  return viewFileWords_ && viewAccountWords_ ? getTooltipForWord(word) : QString();
}
