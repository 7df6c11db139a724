/*
 * Wires the custom-words controller to real state, playback and editing objects and logs what
 * comes out. A word written to a node returns through an observer, which updates the file or the
 * account state and has the panel refreshed; the model's row signals then land in rows_, the
 * widget calls in view_.calls and the transcript calls in host_. SetUp must come first, then
 * openFile and signIn in either order, each waiting until its initial words have been observed.
 * Changes made later arrive the same way, so a test has to drive clock_ until they show.
 */
#pragma once

// The custom-words panel's controller over the in-memory store: the file's list observed by the
// open file's observer, the account's by an observer of the signed-in user's node doing what the
// account's own does, both refreshing the chips' model. A recording view stands for the widget
// unless a test gives its own.

#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "cloud/OpenFileController.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"
#include "support/TestSupport.h"
#include "transcript/CustomWordsController.h"
#include "transcript/WordEditingController.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace customwordstest {

using Words = QMap<QString, QString>;

// What the panel's widget was asked to do.
class RecordingPanelView : public CustomWordsPanelView {
 public:
  // One log for all the calls, in order, with arguments appended after a colon, so a test can
  // check both the sequence and the values. Booleans appear as 0 or 1, as in "deleteEnabled:0".
  QStringList calls;
  QString fileTitle, accountTitle, confirmation;
  std::function<void()> pendingDelete;
  // Counts whole entries, so a call logged with an argument has to be asked for with it, such as
  // "noWords:1".
  int count(const QString& call) const { return int(calls.count(call)); }

  void showAddMenu(const QString& file, const QString& account) override {
    calls << "menu";
    fileTitle = file;
    accountTitle = account;
  }
  void showAddPopover() override { calls << "popover"; }
  void closeAddPopover() override { calls << "closePopover"; }
  void confirmDelete(std::function<void()> confirmed) override {
    calls << "confirmDelete";
    // The callback is kept and not run, so a test can look at the store before it plays the user's
    // "OK" by calling it.
    pendingDelete = std::move(confirmed);
  }
  void showCopyConfirmation(const QString& text, const QString& destination) override {
    calls << "confirmation:" + destination;
    confirmation = text;
  }
  void closeCopyConfirmation() override { calls << "closeConfirmation"; }
  void setEditModeShown(bool editing) override { calls << QString("editMode:%1").arg(editing); }
  void deselectAll() override { calls << "deselect"; }
  void setDeleteEnabled(bool enabled) override { calls << QString("deleteEnabled:%1").arg(enabled); }
  void setNoWordsMessageShown(bool shown) override { calls << QString("noWords:%1").arg(shown); }
};

class CustomWordsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    store_ = std::make_shared<clouddb::MemoryStore>();
    db_ = std::make_unique<clouddb::Database>(store_, QStringLiteral("customwordstest"));
    db_->setPrincipal(clouddb::Principal::service());
    db_->rootReference();
    // A failed assertion here ends SetUp, and gtest then skips the test body, so no test runs
    // against a half-built fixture. TearDown still runs, and its resets accept pointers that were
    // not filled.
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return db_->isConnected(); }));
    // The settings live in the temporary directory, so a test starts from the registered defaults
    // and toggles saved by one test do not reach the next. Tests rely on those defaults showing
    // the file's words without any toggle.
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.ini")));
    defaults_->registerDefaults(LaunchTables::registeredDefaults());
    ad_.setFilesMetadataRef(db_->reference(QStringLiteral("files")));
    ad_.setCurrentMode(QBViewingModeTranscript);
    playback_ = std::make_unique<PlaybackController>(ad_, *defaults_);
    editing_ = std::make_unique<WordEditingController>(ad_, undo_, *playback_);
    OpenFileController::Services services;
    services.wordEditing = editing_.get();
    openFile_ = std::make_unique<OpenFileController>(ad_, services);

    CustomWordsServices panel;
    panel.defaults = defaults_.get();
    // The selection is read when the controller asks for it, so selectWords can change it at any
    // time after SetUp.
    panel.selectedWords = [this] { return selected_; };
    panel.insertIntoOpenEdit = [this](const QString& w) { host_ << "insert:" + w; };
    panel.replaceWordsWithCustomWord = [this](const QString& w) { host_ << "replace:" + w; };
    panel.resetFocus = [this] { host_ << "resetFocus"; };
    words_ = std::make_unique<CustomWordsController>(ad_, panel);
    words_->setView(&view_);
    // The editing controller is linked to the panel's controller in two ways: by this pointer and
    // by the refresh signal connected next. Observers reach the chips through the editing
    // controller, as signIn does with refreshCustomWordsDisplay.
    editing_->setCustomWords(words_.get());
    QObject::connect(editing_.get(), &WordEditingController::customWordsDisplayRefreshRequested, words_.get(),
                     &CustomWordsController::refreshCustomWordsDisplayWithAnimation);
    CustomWordsModel* model = words_->model();
    // Only the first row of an inserted or removed run is logged, so a run of several adjacent
    // rows would appear as one entry.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int) {
      rows_ << QString("insert:%1").arg(first);
    });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int) {
      rows_ << QString("remove:%1").arg(first);
    });
    QObject::connect(model, &QAbstractItemModel::modelReset, [this] { rows_ << "reset"; });
  }

  void TearDown() override {
    // The controller holds a plain pointer to view_, which is declared after it and would be
    // destroyed first. Resetting it here, and the file's observer next, also ends both before the
    // database they work on.
    words_.reset();
    openFile_.reset();
    db_.reset();
  }

  // Opens file F with its list observed (keys and words of its node written first).
  void openFile(const Words& initial = {}) {
    for (auto it = initial.begin(); it != initial.end(); ++it) fileRef().child(it.key()).setValue(it.value());
    file_ = std::make_shared<QBFile>();
    file_->setUuid(QStringLiteral("F"));
    ad_.setCurrentFile(file_);
    openFile_->setupCustomWordsObserverForFile(file_);
    // The size counts keys and not distinct texts, so two keys holding "Acme" count as two. With
    // no initial words the new file meets the condition as it is.
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return file_->customWords().size() == initial.size(); }));
  }

  // Signs in user U: as the account's observer does, the list is kept in the state and the panel
  // refreshed while it shows the account's words.
  void signIn(const Words& initial = {}) {
    for (auto it = initial.begin(); it != initial.end(); ++it) accountRef().child(it.key()).setValue(it.value());
    ad_.setUserCustomWordsRef(accountRef());
    ad_.setUserCustomWords({});
    auto changed = [this] {
      // The refresh reads the list from the state, so both observers store the changed list before
      // they call this.
      if (editing_->viewAccountWords()) editing_->refreshCustomWordsDisplay(true);
    };
    accountRef().observeEvent(clouddb::EventType::ChildAdded, [this, changed](const clouddb::Snapshot& s) {
      Words all = ad_.userCustomWords();
      all.insert(s.key(), s.stringValue());
      ad_.setUserCustomWords(all);
      changed();
    });
    accountRef().observeEvent(clouddb::EventType::ChildRemoved, [this, changed](const clouddb::Snapshot& s) {
      Words all = ad_.userCustomWords();
      all.remove(s.key());
      ad_.setUserCustomWords(all);
      changed();
    });
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return ad_.userCustomWords().size() == initial.size(); }));
  }

  clouddb::Reference fileRef() { return db_->reference(QStringLiteral("files/F/custom_words")); }
  clouddb::Reference accountRef() { return db_->reference(QStringLiteral("users/U/custom_words")); }
  // The stored words of a list, sorted.
  QStringList stored(const clouddb::Reference& list) {
    // The condition is never true, so this runs to its limit of 50 and gives pending writes time
    // to reach the store. The result is ignored because running out is the expected end.
    testsupport::advanceUntil(clock_, [] { return false; }, 50);
    QStringList out;
    for (const auto& [key, value] : store_->valueAt(list.path()).toObject()) out << value.toString();
    // This sort is case-sensitive, so "acme" comes after "New York" here, while the panel's own
    // order ignores case.
    out.sort();
    return out;
  }
  QStringList shown() const { return words_->model()->words(); }

  void selectWords(const QStringList& names) {
    selected_.clear();
    for (const QString& name : names) {
      // The words carry a name and nothing else, which is enough for the phrase the panel builds
      // from a selection.
      auto word = std::make_shared<QBWord>();
      word->setName(name);
      selected_.push_back(word);
    }
  }

  // Declared first and so destroyed last, after the objects that run on it.
  VirtualClock clock_;
  QTemporaryDir dir_;
  AppState ad_;
  UndoManager undo_;
  std::shared_ptr<clouddb::MemoryStore> store_;
  std::unique_ptr<clouddb::Database> db_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<PlaybackController> playback_;
  std::unique_ptr<WordEditingController> editing_;
  std::unique_ptr<OpenFileController> openFile_;
  std::unique_ptr<CustomWordsController> words_;
  RecordingPanelView view_;
  QBFilePtr file_;
  WordList selected_;
  QStringList host_;
  QStringList rows_;
};

}  // namespace customwordstest
