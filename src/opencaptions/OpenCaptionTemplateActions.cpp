/*
 * Carries out the entries of the template pull-down against three places that have to agree: the
 * list on the shared state, the database record of a template, and the template held by the open
 * file. The file's template and a listed one are matched by uuid, so a rename or an update has to
 * be carried across from one to the other. Methods that change the list set the new list, write or
 * remove the record, and end in the common sort-and-refresh step. Questions to the user are
 * answered through callbacks, which may run after the method has returned. Without a host, the
 * list and records can still change and only the views are left alone.
 */
#include "OpenCaptionTemplateActions.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <algorithm>

#include "captions/CaptionEditingController.h"
#include "captions/CaptionEditingHost.h"
#include "captions/CaptionsLog.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBTimeConversions.h"
#include "opencaptions/OpenCaptionStyleControlTable.h"
#include "opencaptions/OpenCaptionTemplateLookup.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionTemplateFile.h"
#include "opencaptions/SortedByName.h"
#include "platform/clouddb/Database.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "state/SaveFailures.h"
#include "transcript/EditGuards.h"

namespace {

QString tr(const char* text) { return QCoreApplication::translate("OpenCaptionStyle", text); }

}  // namespace

bool OpenCaptionTemplateActions::fileIsEditable() const { return EditGuards::fileIsEditable(ad_); }

// The QList is built only because the lookup takes one. It copies pointers, not templates, so the
// answer is the listed object itself, which update and remove rely on when they compare pointers.
QBOpenCaptionTemplatePtr OpenCaptionTemplateActions::savedOpenCaptionTemplateWithUUID(const QString& uuid) const {
  const auto& saved = ad_.openCaptionTemplatesUser();
  return opencaptions::savedOpenCaptionTemplateWithUUID(uuid, QList<QBOpenCaptionTemplatePtr>(saved.begin(), saved.end()));
}

// Sorts a copy and sets it back before the lookup below, so the name handed to the file's template
// is read from the list as it now stands.
void OpenCaptionTemplateActions::sortOpenCaptionTemplatesUserAndRefresh() {
  std::vector<QBOpenCaptionTemplatePtr> list = ad_.openCaptionTemplatesUser();
  opencaptions::sortByName(list);
  ad_.setOpenCaptionTemplatesUser(std::move(list));
  // A reference renamed (here or on another computer) renames the file's template at once; the
  // file's stored name follows with its next save of the caption settings.
  if (manager_.isCaptionTypeOpen()) {
    if (const QBOpenCaptionTemplatePtr current = manager_.openCaptionTemplate()) {
      if (const QBOpenCaptionTemplatePtr saved = savedOpenCaptionTemplateWithUUID(current->uuid())) {
        if (current->name() != saved->name()) current->setName(saved->name());
      }
    }
  }
  if (!host_) return;
  host_->reloadTemplateBrowser();
  if (manager_.isCaptionTypeOpen()) host_->refreshStylePanel();
}

// Import, too, goes through this check, so a tag has no effect while no file with open captions is
// open. Unknown tags fall to the default case and are ignored.
void OpenCaptionTemplateActions::openCaptionTemplateActionSelected(qint64 tag) {
  if (!manager_.isCaptionTypeOpen()) return;
  switch (tag) {
    case kExport: return exportTemplate();
    case kImport: return importTemplate();
    case kClearSnapshots:
      manager_.clearOpenCaptionSnapshots();
      if (host_) host_->refreshStylePanel();
      return;
    case kSetAsDefault: return setAsDefault();
    case kSaveAsCustom: return saveAsCustom();
    case kUpdate: return update();
    case kRename: return rename();
    case kDelete: return remove();
    default: return;
  }
}

// Asks through the caption editing host, not host_. The answer is trimmed, and a blank one is
// dropped: "  News " arrives as "News", while "   " never reaches the callback, so callers need no
// check for an empty name.
void OpenCaptionTemplateActions::promptForName(const QString& title, const QString& defaultName,
                                               std::function<void(const QString&)> answer) {
  CaptionEditingController* editing = manager_.captionEditing();
  if (!editing || !editing->host()) return;
  editing->host()->promptForNameWithTitle(title, defaultName, [answer = std::move(answer)](const QString& name) {
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty()) answer(trimmed);
  });
}

// The uuid is the record's key, so a template without one is not written. The result is not handed
// back: callers change the list without waiting for the database.
void OpenCaptionTemplateActions::writeRecord(const QBOpenCaptionTemplatePtr& style) {
  const clouddb::Reference& templates = ad_.userOpenCaptionTemplatesRef();
  if (!templates.isValid() || style->uuid().isEmpty()) return;
  templates.child(style->uuid())
      .setValue(clouddb::Value::fromVariant(style->userDictionary()), savefailures::loggedCompletion(QStringLiteral("open-caption template")));
}

// Stores the uuid alone, so changes made to the file's template but not saved to the list do not
// become part of the default.
void OpenCaptionTemplateActions::setAsDefault() {
  const QBOpenCaptionTemplatePtr current = manager_.openCaptionTemplate();
  if (!current || current->uuid().isEmpty()) return;
  manager_.defaults().setString(QString::fromLatin1(DefaultsKeys::QBCaptionsDefaultOpenTemplateUUID), current->uuid());
  if (host_) host_->refreshStylePanel();
}

void OpenCaptionTemplateActions::saveAsCustom() {
  // It binds the open file to the new template and saves its settings: not on a viewing computer.
  if (!fileIsEditable()) return;
  const QBOpenCaptionTemplatePtr current = manager_.openCaptionTemplate();
  if (!current) return;
  promptForName(tr("Save as Custom Template"), tr("%1 Copy").arg(current->name()), [this](const QString& name) {
    // The prompt may be answered later, so the right to edit is tested again and the template is
    // fetched anew; what gets copied is the style at the time of the answer.
    if (!fileIsEditable()) return;
    const QBOpenCaptionTemplatePtr file = manager_.openCaptionTemplate();
    if (!file) return;
    // The list gets its own object, so later edits of the file's template do not alter the saved
    // one.
    const QBOpenCaptionTemplatePtr saved = file->copy();
    saved->setUuid(::createUUID());
    saved->setName(name);
    std::vector<QBOpenCaptionTemplatePtr> list = ad_.openCaptionTemplatesUser();
    list.push_back(saved);
    ad_.setOpenCaptionTemplatesUser(std::move(list));
    writeRecord(saved);
    // The file's template takes the new uuid and name before the settings are persisted, so that
    // they are saved with the new binding.
    file->setUuid(saved->uuid());
    file->setName(name);
    if (CaptionEditingController* editing = manager_.captionEditing()) editing->persistCaptionSettingsForCurrentFile();
    sortOpenCaptionTemplatesUserAndRefresh();
  });
}

void OpenCaptionTemplateActions::update() {
  const QBOpenCaptionTemplatePtr current = manager_.openCaptionTemplate();
  const QBOpenCaptionTemplatePtr saved = current ? savedOpenCaptionTemplateWithUUID(current->uuid()) : nullptr;
  if (!saved) return;
  // The style comes from the file and the identity from the listed template, so an update can
  // change neither the uuid nor the name.
  const QBOpenCaptionTemplatePtr updated = current->copy();
  updated->setUuid(saved->uuid());
  updated->setName(saved->name());
  std::vector<QBOpenCaptionTemplatePtr> list = ad_.openCaptionTemplatesUser();
  // Matches by pointer and puts the new object in the same slot, so the list keeps its length.
  std::replace(list.begin(), list.end(), saved, updated);
  ad_.setOpenCaptionTemplatesUser(std::move(list));
  writeRecord(updated);
  // The uuid is unchanged, so a thumbnail cached under it would go on showing the old style.
  if (host_) host_->invalidateCachedThumbnail(updated->uuid());
  sortOpenCaptionTemplatesUserAndRefresh();
}

void OpenCaptionTemplateActions::rename() {
  const QBOpenCaptionTemplatePtr current = manager_.openCaptionTemplate();
  const QBOpenCaptionTemplatePtr saved = current ? savedOpenCaptionTemplateWithUUID(current->uuid()) : nullptr;
  if (!saved) return;
  promptForName(tr("Rename Template"), saved->name(), [this, saved](const QString& name) {
    // Renames the listed object in place, so the list needs no edit here; the last call re-sorts
    // it and passes the name on to the file's template.
    saved->setName(name);
    writeRecord(saved);
    if (host_) host_->invalidateCachedThumbnail(saved->uuid());
    sortOpenCaptionTemplatesUserAndRefresh();
  });
}

void OpenCaptionTemplateActions::remove() {
  const QBOpenCaptionTemplatePtr current = manager_.openCaptionTemplate();
  const QBOpenCaptionTemplatePtr saved = current ? savedOpenCaptionTemplateWithUUID(current->uuid()) : nullptr;
  if (!saved || !host_) return;
  host_->confirmDeleteTemplate(tr("Delete \u201c%1\u201d?").arg(saved->name()),
                               tr("This cannot be undone. Files using this template keep its style."),
                               [this, saved](bool confirmed) {
                                 if (!confirmed) return;
                                 // Read at the time of the answer, so templates added while the
                                 // alert was up are kept. The file's own template is not touched.
                                 std::vector<QBOpenCaptionTemplatePtr> list = ad_.openCaptionTemplatesUser();
                                 list.erase(std::remove(list.begin(), list.end(), saved), list.end());
                                 ad_.setOpenCaptionTemplatesUser(std::move(list));
                                 const clouddb::Reference& templates = ad_.userOpenCaptionTemplatesRef();
                                 if (templates.isValid()) {
                                   templates.child(saved->uuid()).removeValue(
                                       savefailures::loggedCompletion(QStringLiteral("open-caption template removal")));
                                 }
                                 if (host_) host_->invalidateCachedThumbnail(saved->uuid());
                                 sortOpenCaptionTemplatesUserAndRefresh();
                               });
}

void OpenCaptionTemplateActions::exportTemplate() {
  const QBOpenCaptionTemplatePtr current = manager_.openCaptionTemplate();
  if (!current || !host_) return;
  // Encoded before the panel opens, so the exported file holds the style as it was when the entry
  // was chosen.
  const QByteArray data = QBOpenCaptionTemplateFile::fileData(*current);
  if (data.isEmpty()) {
    qCWarning(lcCaptions) << "open-caption template export: the template could not be written as JSON";
    return;
  }
  const QString name = current->name().isEmpty() ? tr("Template") : current->name();
  host_->chooseTemplateExportPath(name, [data](const QString& path) {
    if (path.isEmpty()) return;
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed open or a short write leaves an
    // existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
      qCWarning(lcCaptions) << "open-caption template export failed:" << file.errorString();
    }
  });
}

void OpenCaptionTemplateActions::importTemplate() {
  // An import applies a style to the open file: not on a viewing computer.
  if (!fileIsEditable() || !host_) return;
  host_->chooseTemplateImportPath([this](const QString& path) {
    if (!path.isEmpty()) importFile(path);
  });
}

void OpenCaptionTemplateActions::importFile(const QString& path) {
  // Tested again because the path may arrive after the open file has changed.
  if (!fileIsEditable() || !manager_.isCaptionTypeOpen()) return;
  const QBOpenCaptionTemplateFile::ReadResult read = QBOpenCaptionTemplateFile::readFile(path);
  if (read.status != QBOpenCaptionTemplateFile::Status::Read || !read.openCaptionTemplate) {
    if (host_) host_->showTemplateFileRefusal(QBOpenCaptionTemplateFile::refusalMessage(read.status));
    return;
  }
  const QBOpenCaptionTemplatePtr imported = read.openCaptionTemplate;
  // Values read from the file are clamped before the template is applied, as they need not lie
  // within the ranges of the panel's controls.
  openCaptionStyle::clampTemplateToControlRanges(*imported);
  imported->setUuid(read.uuid);
  // The name is that of the template the uuid names here, else the default's: the file's own name
  // is not shown, so a file cannot pass itself off as a template the user has.
  const QBOpenCaptionTemplatePtr named = manager_.openCaptionTemplateWithUUID(read.uuid);
  const QBOpenCaptionTemplatePtr fallback = named ? nullptr : manager_.defaultOpenCaptionTemplate();
  imported->setName(named ? named->name() : (fallback ? fallback->name() : QString()));
  manager_.applyOpenCaptionTemplate(imported, tr("Import Template"));
}
