#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// One control of an export's options, as data: the panel builds its widgets from these rows and
// calls `changed` with the control's new value when the user changes it.
struct ExportOptionItem {
  QString title;   // shown
  QVariant value;  // represented value
};

struct ExportOptionRow {
  enum class Kind { PopUp, CheckBox, Label };
  Kind kind = Kind::Label;
  QString name;  // the control's name ("exportSubRipTimestampSource", ...)
  QString text;  // check box title or label text (may hold a line feed)
  QList<ExportOptionItem> items;  // pop-up items
  int selectedIndex = -1;         // pop-up selection
  bool checked = false;           // check box state
  bool visible = true;
  double topPadding = 0;
  // Pop-up: the selected item's value; check box: a bool.
  std::function<void(const QVariant&)> changed;
};

// What a save panel shows.
struct ExportSavePanelRequest {
  QString proposedName;  // without extension
  QString extension;     // the one allowed extension, appended when the chosen name lacks it
  QList<ExportOptionRow> options;  // empty: no options under the file controls
  double columnWidth = 0;          // width of each of the options' two columns
  double height = 0;               // the options' height; 0 for their own fitting height
  // The export makes a folder under the chosen name (no extension): any name is taken, and an
  // existing file or folder of that name is replaced only when the user confirms it.
  bool folderOutput = false;
};

// A critical alert, shown as a sheet on the main window unless it is application-modal.
struct ExportAlert {
  QString message;
  QString informativeText;
  bool applicationModal = false;  // blocks every window, not only the main one
};

// A sheet that shows an export running: an informational message, one button and a bar from
// `minimum` to `maximum`, starting at `minimum`.
struct ExportProgressRequest {
  QString message;
  QString buttonTitle;
  double minimum = 0;
  double maximum = 100;
};

// The response a sheet ends with: its first button, or stopped by the program.
constexpr int kExportSheetFirstButton = 1000;
constexpr int kExportSheetStop = -1000;

// A progress sheet while it is shown; the caller moves its bar and ends it.
class ExportProgressSheet {
 public:
  virtual ~ExportProgressSheet() = default;
  virtual void setValue(double value) = 0;
  // Closes the sheet with a response; nothing when it is closed already.
  virtual void end(int response) = 0;
  virtual bool isShown() const = 0;
};

// The windows an export shows. The application implements it with its dialogs; tests script it.
class ExportPanels {
 public:
  virtual ~ExportPanels() = default;
  // Shows the save panel; `done` gets the chosen path (extension included), nothing when cancelled.
  virtual void runSavePanel(const ExportSavePanelRequest& request,
                            std::function<void(std::optional<QString> path)> done) = 0;
  // Shows a critical alert; `dismissed` runs when the user closed it.
  virtual void runAlert(const ExportAlert& alert, std::function<void()> dismissed) = 0;
  // Shows a progress sheet; `buttonPressed` runs when the user pressed its button (the sheet is then
  // closed with kExportSheetFirstButton).
  virtual std::shared_ptr<ExportProgressSheet> runProgressSheet(const ExportProgressRequest& request,
                                                                std::function<void()> buttonPressed) = 0;
  virtual void beep() = 0;
  // Width in points of a label's text at its natural size, for the options' column rule.
  virtual double naturalLabelWidth(const QString& text) const = 0;
};
