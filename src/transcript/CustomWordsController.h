#pragma once

#include "state/StateTypes.h"
#include "platform/clouddb/Database.h"
#include "platform/system/MainQueue.h"
#include "transcript/CustomWordsRules.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class AppState;
class UserDefaults;

// The chips of the custom-words panel: the words shown, in display order. Only the refresh changes
// it, as an insert, a removal or a reset, so the grid follows with the matching animation.
class CustomWordsModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { WordRole = Qt::UserRole + 1 };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QStringList& words() const { return words_; }
  QString wordAt(int row) const { return words_.value(row); }
  // Shows `words`, changing the rows as `diff` says.
  void apply(const QStringList& words, const customwords::RefreshDiff& diff);

 private:
  QStringList words_;
};

// What the panel's widget does for the controller: its menus, popovers, alerts and edit-mode look.
class CustomWordsPanelView {
 public:
  virtual ~CustomWordsPanelView() = default;
  // The add button's menu with the selection phrase's two items and "Add New Words".
  virtual void showAddMenu(const QString& addToFileTitle, const QString& addToAccountTitle) = 0;
  // The add popover with its entry emptied.
  virtual void showAddPopover() = 0;
  virtual void closeAddPopover() = 0;
  // The window-modal delete alert; `confirmed` runs on "OK" only.
  virtual void confirmDelete(std::function<void()> confirmed) = 0;
  // The copy confirmation next to the toggle of `destination`, and its closing.
  virtual void showCopyConfirmation(const QString& text, const QString& destination) = 0;
  virtual void closeCopyConfirmation() = 0;
  // The edit mode's look: grid colour, delete button, constraints, selection cleared on leaving.
  virtual void setEditModeShown(bool editing) = 0;
  // The chips' selection is emptied.
  virtual void deselectAll() = 0;
  // The delete button's enabling in edit mode.
  virtual void setDeleteEnabled(bool enabled) = 0;
  // The no-words message's visibility.
  virtual void setNoWordsMessageShown(bool shown) = 0;
};

// What the panel reaches outside itself: the transcript's selection and the open word edit.
struct CustomWordsServices {
  UserDefaults* defaults = nullptr;
  // The selected transcript words sorted by start (empty without a selection).
  std::function<WordList()> selectedWords;
  // Types the word into the open word edit at its caret.
  std::function<void(const QString&)> insertIntoOpenEdit;
  // Replaces the selected words by the word, keeping their outer punctuation, and resumes.
  std::function<void(const QString&)> replaceWordsWithCustomWord;
  // The keyboard goes back to the window.
  std::function<void()> resetFocus;
};

// The custom-words panel's behaviour: which lists it shows, the refresh from the in-memory lists,
// adding (the selection or typed words), deleting in edit mode, copying dragged chips to a list
// and putting a clicked word into the transcript. It writes only to the database; the lists'
// observers refresh it.
class CustomWordsController : public QObject {
  Q_OBJECT

 public:
  CustomWordsController(AppState& ad, CustomWordsServices services, QObject* parent = nullptr);

  void setView(CustomWordsPanelView* view) { view_ = view; }
  CustomWordsModel* model() { return &model_; }

  bool viewFileWords() const { return viewFileWords_; }
  bool viewAccountWords() const { return viewAccountWords_; }
  bool isEditing() const { return isEditing_; }

  void refreshCustomWordsDisplayWithAnimation(bool animated);
  void changedViewFileWords(bool on);
  void changedViewAccountWords(bool on);

  // The add button, its menu's items, and the popover's entry.
  void pressedAddWordsButton();
  void addSelectedWordsToFileAsCustomWords();
  void addSelectedWordsToAccountAsCustomWords();
  void selectedAddNewWordsMenu();
  void addNewWords(const QStringList& words, const QStringList& destinations);
  // The popover's add button: the entry's lines to the chosen lists; the popover closes.
  void addEnteredWords(const QString& entryText, bool toAccount, bool toFile);

  void pressedEditButton(bool on);
  // Whether chips can be selected now (not while viewing only).
  bool chipsSelectable() const;
  // A chip clicked outside edit mode.
  void chipClicked(int row);
  // The chips selected in edit mode, ascending.
  void selectionChanged(const QList<int>& rows);
  void deleteSelectedCustomWords();

  // Dragging chips onto a toggle.
  void dragStarted(const QList<int>& rows);
  void dragEnded();
  bool isDragging() const { return !draggedRows_.isEmpty(); }
  void copySelectedWordsToDestination(const QString& destination);

  QString getTooltipForWord(const QString& word) const;
  // The tooltip a chip takes under the mouse: the word's lists while both are shown, else none.
  QString chipTooltip(const QString& word) const;

 private:
  QMap<QString, QString> fileWords() const;
  QMap<QString, QString> accountWords() const;
  clouddb::Reference listReference(const QString& destination) const;
  QMap<QString, QString> listWords(const QString& destination) const;
  QString selectedPhrase() const;
  void deleteWords(const QStringList& words);
  // Writes each word as a new child of the destination's list; nothing when the list has no
  // reference (nobody signed in, no open file) or, for the file, while it is view-only.
  void writeNewWords(const QString& destination, const QStringList& words);
  void addPhrase(const QString& destination);

  AppState& ad_;
  CustomWordsServices services_;
  CustomWordsPanelView* view_ = nullptr;
  CustomWordsModel model_;
  bool viewFileWords_ = true;
  bool viewAccountWords_ = false;
  bool isEditing_ = false;
  QList<int> selectedRows_;
  QList<int> draggedRows_;
  MainQueue::Token copyConfirmationClose_;
};
