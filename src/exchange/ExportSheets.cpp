#include "ExportSheets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The toolkit's file dialog reads a typed name holding a double quote as a list of quoted names,
// so `Interview: "Q&A"` would save as "Q&A". The save panel takes the name exactly as typed.
class ExportSavePanel : public QFileDialog {
 public:
  ExportSavePanel(QWidget* parent, QString extension) : QFileDialog(parent), extension_(std::move(extension)) {}

  QString chosen() const { return chosen_; }

  void accept() override {
    auto* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = nameEdit ? nameEdit->text() : QString();
    if (typed.isEmpty()) return;
    const QString path = ExportSheets::chosenPath(directory().absolutePath(), typed, extension_);
    const QFileInfo info(path);
    if (info.isDir()) {
      // A folder's name opens the folder, as the dialog does itself.
      setDirectory(path);
      nameEdit->clear();
      return;
    }
    if (info.exists()) {
      const auto answer = QMessageBox::warning(
          this, windowTitle(), tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
      if (answer != QMessageBox::Yes) return;
    }
    chosen_ = path;
    QDialog::accept();
  }

 private:
  QString extension_;
  QString chosen_;
};

QLabel* makeLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

ExportOptionsView::ExportOptionsView(const QList<ExportOptionRow>& rows, double columnWidth, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("exportOptions"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 8, 0, 8);
  grid->setHorizontalSpacing(8);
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
          if (changed && index >= 0) changed(popUp->itemData(index));
        });
        grid->addWidget(popUp, line, 1, Qt::AlignLeft | Qt::AlignVCenter);
        break;
      }
      case ExportOptionRow::Kind::CheckBox: {
        auto* box = new QCheckBox(row.text, this);
        box->setObjectName(row.name);
        box->setChecked(row.checked);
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
  setFixedSize(sizeHint());
}

ExportSheets::ExportSheets(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

QFileDialog* ExportSheets::savePanel() const { return savePanel_; }
QMessageBox* ExportSheets::alert() const { return alert_; }

QString ExportSheets::chosenPath(const QString& folder, const QString& typedName, const QString& extension) {
  QString path = QFileInfo(typedName).isAbsolute() ? typedName : QDir(folder).filePath(typedName);
  const QString suffix = QLatin1Char('.') + extension;
  if (!extension.isEmpty() && !path.endsWith(suffix, Qt::CaseInsensitive)) path += suffix;
  return path;
}

void ExportSheets::runSavePanel(const ExportSavePanelRequest& request, std::function<void(std::optional<QString>)> done) {
  auto* panel = new ExportSavePanel(window_, request.extension);
  panel->setObjectName(QStringLiteral("exportSavePanel"));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setOption(QFileDialog::DontUseNativeDialog);
  // The replacement question is the panel's own, asked of the name as typed.
  panel->setOption(QFileDialog::DontConfirmOverwrite);
  panel->setAcceptMode(QFileDialog::AcceptSave);
  panel->setFileMode(QFileDialog::AnyFile);
  panel->setWindowModality(Qt::WindowModal);
  panel->setNameFilter(QStringLiteral("*.%1").arg(request.extension));
  panel->setDefaultSuffix(request.extension);
  if (auto* nameEdit = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    nameEdit->setText(request.proposedName + QLatin1Char('.') + request.extension);

  if (!request.options.isEmpty()) {
    auto* options = new ExportOptionsView(request.options, request.columnWidth, panel);
    if (request.height > 0) options->setFixedHeight(int(std::ceil(request.height)));
    // Under the file controls, across the dialog, centred.
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
      grid->addWidget(options, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignHCenter);
  }

  savePanel_ = panel;
  connect(panel, &QDialog::finished, this, [panel, done = std::move(done)](int result) {
    if (!done) return;
    if (result == QDialog::Accepted && !panel->chosen().isEmpty()) {
      done(panel->chosen());
    } else {
      done(std::nullopt);
    }
  });
  panel->open();
}

void ExportSheets::runAlert(const ExportAlert& alert, std::function<void()> dismissed) {
  auto* box = new QMessageBox(QMessageBox::Critical, QString(), alert.message, QMessageBox::Ok, window_);
  box->setObjectName(QStringLiteral("exportAlert"));
  // The reason of a failure may carry a path: never read as markup.
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(alert.informativeText);
  if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    informative->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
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

void ExportSheets::beep() { QApplication::beep(); }

double ExportSheets::naturalLabelWidth(const QString& text) const {
  // A label's own font, each line at its natural width.
  const QFontMetricsF metrics(QApplication::font("QLabel"));
  double widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}
