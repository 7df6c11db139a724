/*
 * Puts the export and library-drop dialogs on screen as Qt widgets over one main window. The run
 * functions return without waiting for the user and hand the answer to a callback later. They
 * share a pattern: build a dialog that deletes itself on close, keep a weak reference to it,
 * connect its ending to the callback, then show it. The save panel also carries the export's
 * option controls and remembers its folder between runs, while the progress sheet returns a handle
 * through which a running export moves the bar or ends the sheet.
 */
#include "ExportSheets.h"

#include "exchange/QBRelinkComplexClipsWC.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The toolkit's file dialog reads a typed name holding a double quote as a list of quoted names,
// so `Interview: "Q&A"` would save as "Q&A". The save panel takes the name exactly as typed.
class ExportSavePanel : public QFileDialog {
 public:
  // With folderOutput the export writes a folder, so an existing folder of that name is something
  // to replace. Without it, such a folder is a place to go to.
  ExportSavePanel(QWidget* parent, QString extension, bool folderOutput)
      : QFileDialog(parent), extension_(std::move(extension)), folderOutput_(folderOutput) {}

  // Stays empty until accept() has settled on a path, so a cancelled panel reports an empty
  // string.
  QString chosen() const { return chosen_; }

  // Takes the place of QFileDialog::accept(). Each early return leaves the panel open with chosen_
  // unset, so the user can correct the name or cancel.
  void accept() override {
    // The field is found by the toolkit's internal object name. If it is missing, the typed text
    // is empty and the method returns, so nameEdit is never null further down.
    auto* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = nameEdit ? nameEdit->text() : QString();
    if (typed.isEmpty()) return;
    const QString path = ExportSheets::chosenPath(directory().absolutePath(), typed, extension_);
    const QFileInfo info(path);
    if (info.isDir() && !folderOutput_) {
      // A folder's name opens the folder, as the dialog does itself.
      setDirectory(path);
      // With the field empty, another press of Save does nothing until a new name is typed.
      nameEdit->clear();
      return;
    }
    // An export that makes a folder replaces a folder of that name too: it is asked about like a file.
    if (info.exists() || info.isSymLink()) {
      // exists() is false for a link whose target is gone, so the separate link test brings that
      // case here too. No is the default button, so pressing Enter by reflex replaces nothing.
      const auto answer = QMessageBox::warning(
          this, windowTitle(), tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
      if (answer != QMessageBox::Yes) return;
    }
    // Set before the dialog closes, because the finished handler in runSavePanel() reads it.
    // QDialog::accept() is called directly to skip the file dialog's own reading of the name.
    chosen_ = path;
    QDialog::accept();
  }

 private:
  QString extension_;
  bool folderOutput_ = false;
  QString chosen_;
};

// The progress sheet: an information icon, the message, a determinate bar of 300 × 20 and one
// button, as an alert lays them out.
class ExportProgressDialog : public QDialog {
 public:
  // The icon spans the message and bar rows, and the button sits under the bar. The request's
  // limits are rounded to whole numbers because QProgressBar counts in integers, and the bar
  // starts at its minimum.
  ExportProgressDialog(QWidget* parent, const ExportProgressRequest& request) : QDialog(parent) {
    setObjectName(QStringLiteral("exportProgressSheet"));
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(16);
    auto* icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(side, side));
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    auto* message = new QLabel(request.message, this);
    message->setObjectName(QStringLiteral("exportProgressMessage"));
    message->setTextFormat(Qt::PlainText);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    grid->addWidget(message, 0, 1);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("exportProgressBar"));
    bar_->setFixedSize(300, 20);
    bar_->setTextVisible(false);
    bar_->setRange(int(std::lround(request.minimum)), int(std::lround(request.maximum)));
    bar_->setValue(bar_->minimum());
    grid->addWidget(bar_, 1, 1);
    button_ = new QPushButton(request.buttonTitle, this);
    button_->setObjectName(QStringLiteral("exportProgressButton"));
    button_->setDefault(true);
    grid->addWidget(button_, 2, 1, Qt::AlignRight);
    // The result code travels through the finished signal, where runProgressSheet() turns it into
    // the buttonPressed callback.
    connect(button_, &QPushButton::clicked, this, [this] { done(kExportSheetFirstButton); });
  }

  // Rounds to the nearest step and holds the result inside the range. With limits 0 and 100, 41.6
  // shows as 42 and 130 as 100.
  void setValue(double value) {
    // Rounding NaN or an infinity to an integer has no defined result, so such a value leaves the
    // bar where it was.
    if (!std::isfinite(value)) return;
    bar_->setValue(std::clamp(int(std::lround(value)), bar_->minimum(), bar_->maximum()));
  }

  void reject() override {
    // Escape presses the one button, as it does on an alert.
    done(kExportSheetFirstButton);
  }

 private:
  QProgressBar* bar_ = nullptr;
  QPushButton* button_ = nullptr;
};

// The handle an export keeps while it runs. It does not own the dialog: the sheet deletes itself
// on close, the QPointer then turns null, and later calls through the handle do nothing.
class WidgetProgressSheet : public ExportProgressSheet {
 public:
  explicit WidgetProgressSheet(ExportProgressDialog* dialog) : dialog_(dialog) {}
  void setValue(double value) override {
    if (dialog_) dialog_->setValue(value);
  }
  // Ending goes through done(), so the finished handler runs as for a user's press. Passing
  // kExportSheetFirstButton here therefore also calls buttonPressed, while another code only
  // closes the sheet. A sheet no longer visible is left alone, so it does not finish twice.
  void end(int response) override {
    if (dialog_ && dialog_->isVisible()) dialog_->done(response);
  }
  bool isShown() const override { return dialog_ && dialog_->isVisible(); }

 private:
  QPointer<ExportProgressDialog> dialog_;
};

// Plain text keeps a title such as "A <b> C" from being read as markup.
QLabel* makeLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// Lays the rows out from top to bottom, counting grid lines separately from the data rows because
// hidden rows take no line and padding takes one of its own.
ExportOptionsView::ExportOptionsView(const QList<ExportOptionRow>& rows, double columnWidth, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("exportOptions"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 8, 0, 8);
  grid->setHorizontalSpacing(8);
  // Rounded up so that a fractional width does not cut the text: 120.2 becomes 121.
  const int width = int(std::ceil(columnWidth));
  grid->setColumnMinimumWidth(0, width);
  grid->setColumnMinimumWidth(1, width);
  int line = 0;
  for (const ExportOptionRow& row : rows) {
    if (!row.visible) continue;
    if (row.topPadding > 0) grid->setRowMinimumHeight(line++, int(std::lround(row.topPadding)));
    switch (row.kind) {
      case ExportOptionRow::Kind::PopUp: {
        if (!row.text.isEmpty()) grid->addWidget(makeLabel(row.text, this), line, 0, Qt::AlignRight | Qt::AlignVCenter);
        auto* popUp = new QComboBox(this);
        popUp->setObjectName(row.name);
        for (const ExportOptionItem& item : row.items) popUp->addItem(item.title, item.value);
        popUp->setCurrentIndex(row.selectedIndex);
        // Only the user's choice is stored, never the selection made while building.
        connect(popUp, &QComboBox::activated, this, [popUp, changed = row.changed](int index) {
          // The callback receives the item's stored value and not its position, so the receiver
          // does not depend on the order of the items.
          if (changed && index >= 0) changed(popUp->itemData(index));
        });
        grid->addWidget(popUp, line, 1, Qt::AlignLeft | Qt::AlignVCenter);
        break;
      }
      case ExportOptionRow::Kind::CheckBox: {
        auto* box = new QCheckBox(row.text, this);
        box->setObjectName(row.name);
        box->setChecked(row.checked);
        // clicked comes only from the user, whereas toggled would also fire for a setChecked()
        // call.
        connect(box, &QCheckBox::clicked, this, [changed = row.changed](bool on) {
          if (changed) changed(QVariant(on));
        });
        grid->addWidget(box, line, 1, Qt::AlignLeft | Qt::AlignVCenter);
        break;
      }
      case ExportOptionRow::Kind::Label: {
        QLabel* label = makeLabel(row.text, this);
        label->setObjectName(row.name);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        grid->addWidget(label, line, 0, 1, 2, Qt::AlignHCenter);
        break;
      }
    }
    ++line;
  }
  // Fixes the view at the size its controls ask for. runSavePanel() may afterwards replace the
  // height with one from the request.
  setFixedSize(sizeHint());
}

ExportSheets::ExportSheets(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

QFileDialog* ExportSheets::savePanel() const { return savePanel_; }
QMessageBox* ExportSheets::alert() const { return alert_; }

// Adds the extension unless the name already ends with it in any letter case. With "srt", "Talk"
// becomes "Talk.srt", "Talk.SRT" stays, and "v1.2" becomes "v1.2.srt" because only the given
// extension counts. An empty extension adds nothing.
QString ExportSheets::chosenPath(const QString& folder, const QString& typedName, const QString& extension) {
  // An absolute name already says where it goes, so the panel's folder is ignored for it.
  QString path = QFileInfo(typedName).isAbsolute() ? typedName : QDir(folder).filePath(typedName);
  const QString suffix = QLatin1Char('.') + extension;
  if (!extension.isEmpty() && !path.endsWith(suffix, Qt::CaseInsensitive)) path += suffix;
  return path;
}

// Calls done once the panel finishes, with the chosen path or with nullopt when the user cancels.
// Option controls report through their own callbacks while the panel is open, so a change made
// there has been passed on even if the panel is then cancelled.
void ExportSheets::runSavePanel(const ExportSavePanelRequest& request, std::function<void(std::optional<QString>)> done) {
  auto* panel = new ExportSavePanel(window_, request.extension, request.folderOutput);
  panel->setObjectName(QStringLiteral("exportSavePanel"));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  // The name field and the grid layout looked up below belong to the toolkit's own dialog. A
  // native panel would offer neither, and the options could not be added. It is set before the
  // other properties, which may otherwise already go to a native dialog.
  panel->setOption(QFileDialog::DontUseNativeDialog);
  // The replacement question is the panel's own, asked of the name as typed.
  panel->setOption(QFileDialog::DontConfirmOverwrite);
  panel->setAcceptMode(QFileDialog::AcceptSave);
  panel->setFileMode(QFileDialog::AnyFile);
  panel->setWindowModality(Qt::WindowModal);
  if (!request.extension.isEmpty()) {
    panel->setNameFilter(QStringLiteral("*.%1").arg(request.extension));
    panel->setDefaultSuffix(request.extension);
  }
  // The extension is shown in the proposed name. chosenPath() finds it there and does not add it a
  // second time.
  const QString proposed =
      request.extension.isEmpty() ? request.proposedName : request.proposedName + QLatin1Char('.') + request.extension;
  // The export panels keep their own folder, whatever another panel (the import's) last showed.
  if (lastFolder_.isEmpty() || !QFileInfo(lastFolder_).isDir())
    lastFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  panel->setDirectory(lastFolder_);
  // The text goes straight into the field, since selectFile() would interpret the name as a path.
  if (auto* nameEdit = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) nameEdit->setText(proposed);

  if (!request.options.isEmpty()) {
    auto* options = new ExportOptionsView(request.options, request.columnWidth, panel);
    // A height of zero or less keeps the view's natural height.
    if (request.height > 0) options->setFixedHeight(int(std::ceil(request.height)));
    // Under the file controls, across the dialog, centred.
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
      grid->addWidget(options, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignHCenter);
  }

  savePanel_ = panel;
  // The panel is still alive here, because deletion on close is deferred to the event loop. The
  // folder is stored before done runs, so a panel opened from inside done already starts there. A
  // cancelled panel leaves the folder unchanged.
  connect(panel, &QDialog::finished, this, [this, panel, done = std::move(done)](int result) {
    if (result == QDialog::Accepted && !panel->chosen().isEmpty())
      lastFolder_ = QFileInfo(panel->chosen()).absolutePath();
    if (!done) return;
    if (result == QDialog::Accepted && !panel->chosen().isEmpty()) {
      done(panel->chosen());
    } else {
      done(std::nullopt);
    }
  });
  panel->open();
}

// The callback runs however the box is closed, as the result is ignored: there is only one answer.
void ExportSheets::runAlert(const ExportAlert& alert, std::function<void()> dismissed) {
  auto* box = new QMessageBox(QMessageBox::Critical, QString(), alert.message, QMessageBox::Ok, window_);
  box->setObjectName(QStringLiteral("exportAlert"));
  // The reason of a failure may carry a path: never read as markup.
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(alert.informativeText);
  if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    informative->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // An application-modal alert blocks every window, a window-modal one only the main window it
  // belongs to.
  box->setWindowModality(alert.applicationModal ? Qt::ApplicationModal : Qt::WindowModal);
  alert_ = box;
  connect(box, &QMessageBox::finished, this, [dismissed = std::move(dismissed)](int) {
    if (dismissed) dismissed();
  });
  // open() would make any dialog window-modal.
  if (alert.applicationModal) {
    box->show();
  } else {
    box->open();
  }
}

// Passes on one clip choice per file, or nullopt when the sheet is cancelled. The sheet itself
// guards against answering twice.
void ExportSheets::runRelinkClipsSheet(const relinkclips::Request& request,
                                       std::function<void(std::optional<std::vector<int>>)> done) {
  auto* sheet = new QBRelinkComplexClipsWC(
      request,
      [this, done = std::move(done)](std::optional<std::vector<int>> choices) {
        // The holder is cleared before done runs, so code called from done no longer sees this
        // sheet as the current one.
        if (relinkHolder_) relinkHolder_(nullptr);
        if (done) done(std::move(choices));
      },
      window_);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  if (relinkHolder_) relinkHolder_(sheet);
  sheet->open();
}

// Shows an alert whose buttons each stand for an action, and reports the action of the one
// clicked. Texts and actions are two lists matched by position.
void ExportSheets::runLibraryAlert(const librarydrop::Alert& alert, std::function<void(librarydrop::Action)> done) {
  using librarydrop::AlertStyle;
  const QMessageBox::Icon icon = alert.style == AlertStyle::Critical        ? QMessageBox::Critical
                                 : alert.style == AlertStyle::Informational ? QMessageBox::Information
                                                                            : QMessageBox::Warning;
  auto* box = new QMessageBox(icon, QString(), alert.message, QMessageBox::NoButton, window_);
  box->setObjectName(alert.objectName);
  // Clip names and paths come from the user's library: never read as markup.
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(alert.informativeText);
  if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    informative->setTextFormat(Qt::PlainText);
  // Buttons from right to left in the order given, the first the default.
  std::vector<std::pair<QAbstractButton*, librarydrop::Action>> buttons;
  for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
    // A button without a matching action means Ok. With three buttons and one action, the second
    // and third both answer Ok.
    const auto action = i < static_cast<qsizetype>(alert.actions.size()) ? alert.actions[static_cast<size_t>(i)]
                                                                         : librarydrop::Action::Ok;
    // Cancel takes the reject role even in first place, which lets QMessageBox tie Escape to it
    // when it is the only such button.
    const QMessageBox::ButtonRole role = action == librarydrop::Action::Cancel ? QMessageBox::RejectRole
                                         : i == 0                             ? QMessageBox::AcceptRole
                                                                              : QMessageBox::ActionRole;
    QPushButton* button = box->addButton(alert.buttons[i], role);
    button->setObjectName(QStringLiteral("libraryAlertButton%1").arg(i));
    if (i == 0) box->setDefaultButton(button);
    buttons.emplace_back(button, action);
  }
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(alert.sheet ? Qt::WindowModal : Qt::ApplicationModal);
  libraryAlert_ = box;
  // The button list is copied into the handler because it outlives this function. QMessageBox
  // supplies its own OK button when none were added; that one is not in the list, hence the Ok for
  // an empty list.
  connect(box, &QMessageBox::finished, this, [box, buttons, done = std::move(done)](int) {
    librarydrop::Action action = buttons.empty() ? librarydrop::Action::Ok : buttons.front().second;
    for (const auto& [button, buttonAction] : buttons) {
      if (box->clickedButton() == button) action = buttonAction;
    }
    if (done) done(action);
  });
  if (alert.sheet) {
    box->open();
  } else {
    box->show();
  }
}

QMessageBox* ExportSheets::libraryAlert() const { return libraryAlert_; }

// The returned handle may outlive the dialog. buttonPressed runs for the button, for Escape, and
// for an end() given the first button's code.
std::shared_ptr<ExportProgressSheet> ExportSheets::runProgressSheet(const ExportProgressRequest& request,
                                                                    std::function<void()> buttonPressed) {
  auto* dialog = new ExportProgressDialog(window_, request);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  progressSheet_ = dialog;
  connect(dialog, &QDialog::finished, this, [pressed = std::move(buttonPressed)](int result) {
    if (result == kExportSheetFirstButton && pressed) pressed();
  });
  dialog->open();
  return std::make_shared<WidgetProgressSheet>(dialog);
}

QDialog* ExportSheets::progressSheet() const { return progressSheet_; }

void ExportSheets::beep() { QApplication::beep(); }

// Returns the width of the widest line without wrapping. For "Go\nExport all" that is the width of
// "Export all", and an empty text gives 0.
double ExportSheets::naturalLabelWidth(const QString& text) const {
  // A label's own font, each line at its natural width.
  const QFontMetricsF metrics(QApplication::font("QLabel"));
  double widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

#include "moc_ExportSheets.cpp"
