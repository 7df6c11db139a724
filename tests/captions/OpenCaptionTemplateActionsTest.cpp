// The user's own open-caption templates and the template actions against the in-memory store: the
// exact records written, the file's template and its stored uuid, the list's order, the prompt and
// alert answers, export and import through files, the clamp and the one undo step of an import,
// and what a computer that only views the file may still do.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "CaptionDisplayFixture.h"
#include "CaptionFixture.h"
#include "CaptionStoreFixture.h"
#include "RecordingCaptionEditingHost.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "opencaptions/OpenCaptionStyleControlTable.h"
#include "opencaptions/OpenCaptionTemplateActions.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionTemplateFile.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "state/DefaultsKeys.h"
#include "support/TestSupport.h"

using captionfixture::CaptionFixture;
using clouddb::Value;
using Tag = OpenCaptionTemplateActions::Tag;

namespace {

// The smallest open-caption file the tests need: six words and one page whose single line covers
// word indexes 0 to 5, both ends included. Only the first word carries times; the rest are bare
// strings. The caption type must be "open" here, because the last test switches it to "closed" to
// show that the actions then do nothing.
const char* kOpenFile = R"({
  "file": {"frame_rate": 25, "caption_type": "open", "speaker_mode": "none"},
  "settings": {"max_characters_per_line": 30, "max_lines_per_page": 2},
  "speakers": [{"uuid": "anna", "name": "Anna"}],
  "ranges": [{"speaker": "anna", "start": 0}],
  "words": [{"name": "We", "start": 1000, "end": 1300}, "went", "down", "to", "the", "river."],
  "pages": [{"uuid": "P1", "lines": [[0, 5]], "start_frame": 25, "end_frame": 80}]
})";

// The window's side: answers kept for the test, and what the views were asked to do.
class ScriptedHost : public OpenCaptionTemplateActionsHost {
 public:
  // Answers before returning, so a delete has finished, or been refused, by the time
  // openCaptionTemplateActionSelected() returns. The two texts are joined into one list entry,
  // since + binds tighter than <<, which lets a test compare the whole alert as one string.
  void confirmDeleteTemplate(const QString& message, const QString& informative, std::function<void(bool)> answer) override {
    alerts << message + " | " + informative;
    if (answer) answer(confirmDelete);
  }
  // Records the proposed name before answering, so an empty proposedNames shows that no export
  // path was ever asked for.
  void chooseTemplateExportPath(const QString& fileName, std::function<void(const QString&)> answer) override {
    proposedNames << fileName;
    answer(exportPath);
  }
  void chooseTemplateImportPath(std::function<void(const QString&)> answer) override { answer(importPath); }
  void showTemplateFileRefusal(const QString& message) override { refusals << message; }
  void reloadTemplateBrowser() override { ++reloads; }
  void invalidateCachedThumbnail(const QString& uuid) override { invalidated << uuid; }
  void refreshStylePanel() override { ++refreshes; }

  bool confirmDelete = true;
  QString exportPath;
  QString importPath;
  QStringList alerts, proposedNames, refusals, invalidated;
  int reloads = 0;
  int refreshes = 0;
};

// Holds the file, the scripted host and the actions under test for each case. The state, manager,
// undo, window, store and editing members it uses all come from the base fixtures. A test selects
// an action, answers through window or host, then checks three places: the listed templates in
// state, the manager's current template, and the records in the store.
class OpenCaptionTemplateActionsTest : public ::testing::Test, public captiondisplaytest::DisplayFixture,
                                 public captionstoretest::StoredCaptionEditing {
 protected:
  void SetUp() override {
    connectStoredEditing(state, *manager, QStringLiteral("templateactions"));
    // Changes made close together may share one undo step under this grouping, so the tests call
    // closeAutomaticGroup() wherever a new step has to begin.
    undo.setGroupsByEvent(true);
    std::optional<CaptionFixture> parsed = captionstoretest::installFileF(state, *db, *manager, kOpenFile);
    // A failed assertion here ends SetUp() before the optional is dereferenced, and googletest
    // then skips the test body but still runs TearDown().
    ASSERT_TRUE(parsed);
    fixture = *parsed;
    state.setUserOpenCaptionTemplatesRef(db->reference("users/U/caption_templates_open"));
    // The file starts in Social Bro, stored.
    manager->applyOpenCaptionTemplate(QBOpenCaptionTemplate::builtInTemplateWithUUID("open-social-bro"), "Choose Template");
    // Applying the starting template is itself undoable. Closing its group and emptying the stack
    // means that a later canUndo() or undoActionName() speaks only of what the test did.
    undo.closeAutomaticGroup();
    undo.removeAllActions();
    actions.setHost(&host);
  }
  void TearDown() override {
    // The manager lets go of the editing controller before the controller is destroyed, so it is
    // not left pointing at a dead object. The database goes last.
    manager->setCaptionEditing(nullptr);
    editing.reset();
    db.reset();
  }

  // Reads what reached the store, as opposed to what state or the manager holds, so a test can
  // tell a written change from one that is only shown. A missing record reads as null.
  Value stored(const QString& path) { return captionstoretest::storedValue(clock, *db, *memory, path); }
  QStringList listedNames() const {
    QStringList names;
    for (const auto& t : state.openCaptionTemplatesUser()) names << t->name();
    return names;
  }
  // A saved template of the user's, listed and stored, as the observers would have it.
  QBOpenCaptionTemplatePtr addSaved(const QString& uuid, const QString& name) {
    QBOpenCaptionTemplatePtr t = QBOpenCaptionTemplate::builtInTemplateWithUUID("open-reportage");
    t->setUuid(uuid);
    t->setName(name);
    // The list is fetched, extended and set back as a whole. The new template goes at the end with
    // no sorting, so callers add templates in name order themselves.
    std::vector<QBOpenCaptionTemplatePtr> list = state.openCaptionTemplatesUser();
    list.push_back(t);
    state.setOpenCaptionTemplatesUser(list);
    // The uuid is the record's key in the path, and the record goes straight into the memory store
    // without passing through the actions.
    memory->setValueAt(QString("users/U/caption_templates_open/" + uuid).split('/'), Value::fromVariant(t->userDictionary()));
    return t;
  }
  // Gives the file its own copy, so the template in the list and the one the file uses are
  // separate objects.
  void useSaved(const QBOpenCaptionTemplatePtr& saved) {
    manager->applyOpenCaptionTemplate(saved->copy(), "Choose Template");
    undo.closeAutomaticGroup();
  }
  // The file's reference and its template name are stored in different places, and a rename can
  // leave the stored name behind while the uuid stays right.
  QString fileUUID() { return stored("files/F/caption_template_uuid").toString(); }
  QString fileTemplateName() { return stored("files/F/caption_settings/open/template_name").toString(); }

  CaptionFixture fixture;
  ScriptedHost host;
  // Built after the base classes but before SetUp() runs, so manager must already exist once the
  // bases are constructed. Being declared after host, it is also destroyed first, and its host
  // pointer stays valid for its whole life.
  OpenCaptionTemplateActions actions{state, *manager};
};

}  // namespace

TEST_F(OpenCaptionTemplateActionsTest, SaveAsCustomBindsTheFileToTheNewTemplateInNameOrder) {
  addSaved("Z1", "Zed");
  actions.openCaptionTemplateActionSelected(Tag::kSaveAsCustom);
  ASSERT_EQ(window.prompts.size(), 1u);
  EXPECT_EQ(window.prompts.front().title, "Save as Custom Template");
  EXPECT_EQ(window.prompts.front().defaultName, "Social Bro Copy");
  // The spaces around the name are trimmed, giving "Mine", which sorts ahead of the "Zed" already
  // listed.
  window.answerPrompt("  Mine ");

  EXPECT_EQ(listedNames(), (QStringList{"Mine", "Zed"}));
  const QString uuid = state.openCaptionTemplatesUser().front()->uuid();
  // Thirty-two characters is a UUID written as plain hex digits, without dashes or braces. The
  // value is new each time, so only its length can be checked.
  EXPECT_EQ(uuid.size(), 32);
  EXPECT_EQ(manager->openCaptionTemplate()->uuid(), uuid);
  EXPECT_EQ(manager->openCaptionTemplate()->name(), "Mine");
  EXPECT_FALSE(manager->isOpenCaptionTemplateModified());
  EXPECT_EQ(fileUUID(), uuid);
  EXPECT_EQ(fileTemplateName(), "Mine");
  const QVariantMap record = stored("users/U/caption_templates_open/" + uuid).toVariant().toMap();
  EXPECT_EQ(record.value("name").toString(), "Mine");
  // The uuid lives only in the path; repeating it inside the record would give two places that
  // could disagree.
  EXPECT_FALSE(record.contains("uuid"));
  EXPECT_EQ(record.value("font_name"), QBOpenCaptionTemplate::builtInTemplateWithUUID("open-social-bro")->userDictionary().value("font_name"));
  // Saving a template leaves nothing to undo, even though the file now refers to a different
  // template.
  EXPECT_EQ(undo.canUndo(), false);
  EXPECT_GE(host.reloads, 1);
  EXPECT_GE(host.refreshes, 1);
}

TEST_F(OpenCaptionTemplateActionsTest, APromptWithoutANameChangesNothingAndANamelessTemplateProposesCopy) {
  actions.openCaptionTemplateActionSelected(Tag::kSaveAsCustom);
  // Three spaces trim down to an empty name, which counts as no answer: no template is listed and
  // the file keeps its reference.
  window.answerPrompt("   ");
  EXPECT_TRUE(state.openCaptionTemplatesUser().empty());
  EXPECT_EQ(manager->openCaptionTemplate()->uuid(), "open-social-bro");

  QBOpenCaptionTemplatePtr nameless = manager->openCaptionTemplate()->copy();
  nameless->setName(QString());
  manager->applyOpenCaptionTemplate(nameless, "Style");
  actions.openCaptionTemplateActionSelected(Tag::kSaveAsCustom);
  // The proposal is the current name plus " Copy", so an empty name leaves the leading space. It
  // is trimmed on saving, hence "Copy" below. Reading front() works because answering the earlier
  // prompt removed it from the queue.
  EXPECT_EQ(window.prompts.front().defaultName, " Copy");
  window.answerPrompt(" Copy");
  EXPECT_EQ(listedNames(), QStringList{"Copy"});
}

// One continuous story on template A1: each step starts from the state the previous one left, so
// the order of the blocks matters.
TEST_F(OpenCaptionTemplateActionsTest, UpdateRenameAndDeleteWorkOnTheFilesReference) {
  const QBOpenCaptionTemplatePtr saved = addSaved("A1", "Alpha");
  addSaved("B1", "Beta");
  useSaved(saved);
  QBOpenCaptionTemplatePtr changed = manager->openCaptionTemplate()->copy();
  changed->setTextSize(0.1);
  manager->applyOpenCaptionTemplate(changed, "Text Size");
  ASSERT_TRUE(manager->isOpenCaptionTemplateModified());

  // Update: the same record and the same place in the list; the database's echo of the change
  // finds the template listed, so there is still one.
  actions.openCaptionTemplateActionSelected(Tag::kUpdate);
  EXPECT_EQ(listedNames(), (QStringList{"Alpha", "Beta"}));
  EXPECT_FALSE(manager->isOpenCaptionTemplateModified());
  // The record keeps the text size on another scale than the template object: 0.1 set above is
  // stored as 40.
  EXPECT_EQ(stored("users/U/caption_templates_open/A1/text_size").toInt(), 40);
  EXPECT_EQ(stored("users/U/caption_templates_open").toVariant().toMap().size(), 2);
  // The uuid stays the same while the look changes, so a thumbnail cached under it would be out of
  // date unless dropped.
  EXPECT_EQ(host.invalidated, QStringList{"A1"});

  // Rename: shown for the file at once; the file's stored name follows with its next save.
  actions.openCaptionTemplateActionSelected(Tag::kRename);
  EXPECT_EQ(window.prompts.front().title, "Rename Template");
  EXPECT_EQ(window.prompts.front().defaultName, "Alpha");
  window.answerPrompt("Gamma");
  // The new name moves the template: "Alpha" stood before "Beta", "Gamma" sorts after it.
  EXPECT_EQ(listedNames(), (QStringList{"Beta", "Gamma"}));
  EXPECT_EQ(manager->openCaptionTemplate()->name(), "Gamma");
  EXPECT_EQ(stored("users/U/caption_templates_open/A1/name").toString(), "Gamma");
  EXPECT_EQ(fileTemplateName(), "Alpha");
  editing->persistCaptionSettingsForCurrentFile();
  EXPECT_EQ(fileTemplateName(), "Gamma");

  // Delete of the default: Cancel keeps it; Delete removes the record, the default stays.
  manager->defaults().setString(DefaultsKeys::QBCaptionsDefaultOpenTemplateUUID, "A1");
  host.confirmDelete = false;
  actions.openCaptionTemplateActionSelected(Tag::kDelete);
  EXPECT_EQ(host.alerts, QStringList{"Delete \u201cGamma\u201d? | This cannot be undone. Files using this template keep its style."});
  EXPECT_EQ(listedNames(), (QStringList{"Beta", "Gamma"}));
  host.confirmDelete = true;
  actions.openCaptionTemplateActionSelected(Tag::kDelete);
  EXPECT_EQ(listedNames(), QStringList{"Beta"});
  EXPECT_TRUE(stored("users/U/caption_templates_open/A1").isNull());
  EXPECT_EQ(manager->defaults().stringForKey(DefaultsKeys::QBCaptionsDefaultOpenTemplateUUID), "A1");
  EXPECT_EQ(manager->openCaptionTemplate()->uuid(), "A1");
  // The file's look has not changed since the update, but A1 is no longer listed to compare it
  // with, so the template now counts as modified.
  EXPECT_TRUE(manager->isOpenCaptionTemplateModified());
}

TEST_F(OpenCaptionTemplateActionsTest, ABuiltInHasNoReferenceToChangeButMayBeTheDefault) {
  actions.openCaptionTemplateActionSelected(Tag::kSetAsDefault);
  EXPECT_EQ(manager->defaults().stringForKey(DefaultsKeys::QBCaptionsDefaultOpenTemplateUUID), "open-social-bro");
  for (Tag tag : {Tag::kUpdate, Tag::kRename, Tag::kDelete}) actions.openCaptionTemplateActionSelected(tag);
  EXPECT_TRUE(window.prompts.empty());
  EXPECT_TRUE(host.alerts.isEmpty());
  // Nothing at all was written under the user, not even the default chosen above, which is kept in
  // the manager's defaults and not in the store.
  EXPECT_TRUE(memory->valueAt(QString("users/U").split('/')).isNull());
}

TEST_F(OpenCaptionTemplateActionsTest, ExportAndImportThroughFiles) {
  QTemporaryDir dir;
  host.exportPath = dir.filePath("social.json");
  actions.openCaptionTemplateActionSelected(Tag::kExport);
  EXPECT_EQ(host.proposedNames, QStringList{"Social Bro"});
  QFile written(host.exportPath);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QJsonObject object = QJsonDocument::fromJson(written.readAll()).object();
  EXPECT_EQ(object.value("uuid").toString(), "open-social-bro");
  EXPECT_EQ(object.value("name").toString(), "Social Bro");

  // Imported back after a change: Social Bro again, not modified, in one undo step.
  QBOpenCaptionTemplatePtr basic = QBOpenCaptionTemplate::builtInTemplateWithUUID("open-basic-lines");
  // Moves the file to another template first, so that the import has something visible to change
  // and the undo something to return to.
  manager->applyOpenCaptionTemplate(basic, "Choose Template");
  undo.closeAutomaticGroup();
  host.importPath = host.exportPath;
  actions.openCaptionTemplateActionSelected(Tag::kImport);
  undo.closeAutomaticGroup();
  EXPECT_EQ(manager->openCaptionTemplate()->uuid(), "open-social-bro");
  EXPECT_EQ(manager->openCaptionTemplate()->name(), "Social Bro");
  EXPECT_FALSE(manager->isOpenCaptionTemplateModified());
  EXPECT_EQ(undo.undoActionName(), "Import Template");
  undo.undo();
  EXPECT_EQ(manager->openCaptionTemplate()->uuid(), "open-basic-lines");

  // An unknown uuid takes the default's name, marked modified; a text size of 200 is clamped.
  QJsonObject unknown = object;
  unknown.insert("uuid", "someone-elses");
  unknown.insert("name", "Their Style");
  // Only these three fields differ from the exported Social Bro. The name "Their Style" must not
  // survive the import, while the uuid is kept as the file gives it.
  unknown.insert("text_size", 200);
  host.importPath = dir.filePath("unknown.json");
  QFile out(host.importPath);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QJsonDocument(unknown).toJson());
  // Closing flushes the buffered text to disk, so the import that follows reads the complete file.
  out.close();
  actions.openCaptionTemplateActionSelected(Tag::kImport);
  EXPECT_EQ(manager->openCaptionTemplate()->uuid(), "someone-elses");
  EXPECT_EQ(manager->openCaptionTemplate()->name(), "Social Bro");
  EXPECT_TRUE(manager->isOpenCaptionTemplateModified());
  EXPECT_DOUBLE_EQ(manager->openCaptionTemplate()->textSize(), openCaptionStyle::controlNamed("textSizeField")->maximum);

  // A file that is no template is refused with its message.
  host.importPath = dir.filePath("nothing.json");
  QFile junk(host.importPath);
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // This is valid JSON, but its top level is an array where a template needs an object, so the
  // refusal concerns the content and not the parsing.
  junk.write("[1, 2]");
  junk.close();
  actions.openCaptionTemplateActionSelected(Tag::kImport);
  EXPECT_EQ(host.refusals, QStringList{QBOpenCaptionTemplateFile::refusalMessage(QBOpenCaptionTemplateFile::Status::NotATemplate)});
}

TEST_F(OpenCaptionTemplateActionsTest, ClosedCaptionsAndAViewingComputer) {
  // Viewing only: Import and Save as Custom refuse; the account's own actions still work.
  state.setIsViewingOnly(true);
  QTemporaryDir dir;
  // This path is never created. Both checks below expect silence: no prompt for a name, and no
  // refusal message about the file.
  host.importPath = dir.filePath("none.json");
  actions.openCaptionTemplateActionSelected(Tag::kSaveAsCustom);
  actions.openCaptionTemplateActionSelected(Tag::kImport);
  EXPECT_TRUE(window.prompts.empty());
  EXPECT_TRUE(host.refusals.isEmpty());
  actions.openCaptionTemplateActionSelected(Tag::kSetAsDefault);
  EXPECT_EQ(manager->defaults().stringForKey(DefaultsKeys::QBCaptionsDefaultOpenTemplateUUID), "open-social-bro");
  // Lifted again so that the silence in the next part can only come from the caption type.
  state.setIsViewingOnly(false);

  // Closed captions: nothing at all.
  manager->applyOpenCaptionTemplate(QBOpenCaptionTemplate::builtInTemplateWithUUID("open-basic-lines"), "Choose Template");
  // The count is taken after the steps above, which may have refreshed the panel themselves; only
  // a further refresh would fail the check.
  const int refreshes = host.refreshes;
  fixture.file->setCaptionType("closed");
  for (qint64 tag = 1; tag <= 8; ++tag) actions.openCaptionTemplateActionSelected(tag);
  EXPECT_TRUE(window.prompts.empty());
  EXPECT_TRUE(host.proposedNames.isEmpty());
  EXPECT_EQ(host.refreshes, refreshes);
  // The file uses open-basic-lines by now, so a Set as Default that got through would have
  // replaced this value.
  EXPECT_EQ(manager->defaults().stringForKey(DefaultsKeys::QBCaptionsDefaultOpenTemplateUUID), "open-social-bro");
}
