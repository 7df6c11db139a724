#pragma once

#include <QString>
#include <functional>

#include "model/QBModelFwd.h"

class AppState;
class QBCaptionsManager;

// What the template actions need of the window: the delete alert, the save and open panels, the
// refusal of a template file, and the views that follow the user's templates. The name prompt is
// the caption editing host's.
class OpenCaptionTemplateActionsHost {
 public:
  virtual ~OpenCaptionTemplateActionsHost() = default;
  // The delete alert ("Delete" first, "Cancel"); `answer` gets true for Delete.
  virtual void confirmDeleteTemplate(const QString& message, const QString& informativeText,
                                     std::function<void(bool confirmed)> answer) = 0;
  // A save panel for a JSON file proposing `fileName`; `answer` gets the chosen path, or an empty
  // one when cancelled.
  virtual void chooseTemplateExportPath(const QString& fileName, std::function<void(const QString& path)> answer) = 0;
  // An open panel for one JSON file; `answer` as above.
  virtual void chooseTemplateImportPath(std::function<void(const QString& path)> answer) = 0;
  virtual void showTemplateFileRefusal(const QString& message) = 0;
  virtual void reloadTemplateBrowser() = 0;
  virtual void invalidateCachedThumbnail(const QString& uuid) = 0;
  virtual void refreshStylePanel() = 0;
};

// The user's own open-caption templates and the eight entries of the style panel's template actions
// pull-down: Set as Default, Save as Custom, Update, Rename, Delete, Export, Import and Clear
// Snapshots. The list lives on AppState (`openCaptionTemplatesUser`, kept in name order); its
// records are users/<uid>/caption_templates_open/<uuid>, the user form of the template dictionary.
// Writes go at once and the observers deliver them back, finding the list already changed.
class OpenCaptionTemplateActions {
 public:
  // Tags of the pull-down's entries.
  enum Tag : qint64 {
    kExport = 1,
    kImport = 2,
    kClearSnapshots = 3,
    kSetAsDefault = 4,
    kSaveAsCustom = 5,
    kUpdate = 6,
    kRename = 7,
    kDelete = 8,
  };

  OpenCaptionTemplateActions(AppState& ad, QBCaptionsManager& manager) : ad_(ad), manager_(manager) {}
  void setHost(OpenCaptionTemplateActionsHost* host) { host_ = host; }

  // The listed template (not a copy) with exactly that uuid; null for an empty one.
  QBOpenCaptionTemplatePtr savedOpenCaptionTemplateWithUUID(const QString& uuid) const;
  // Sorts the list by name, gives the file's template its reference's new name (in memory only),
  // reloads the browser and refreshes the panel when the file has open captions.
  void sortOpenCaptionTemplatesUserAndRefresh();
  // One entry of the pull-down, by tag; nothing unless the file has open captions.
  void openCaptionTemplateActionSelected(qint64 tag);

 private:
  void setAsDefault();
  void saveAsCustom();
  void update();
  void rename();
  void remove();
  void exportTemplate();
  void importTemplate();
  void importFile(const QString& path);
  void promptForName(const QString& title, const QString& defaultName, std::function<void(const QString&)> answer);
  void writeRecord(const QBOpenCaptionTemplatePtr& style);
  bool fileIsEditable() const;

  AppState& ad_;
  QBCaptionsManager& manager_;
  OpenCaptionTemplateActionsHost* host_ = nullptr;
};
