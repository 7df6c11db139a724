/*
 * Shows the relink's file chooser and its message sheets, and hands the user's answer to a
 * callback. Both calls return at once, because the dialogs are started with open(); the callback
 * runs later, from the dialog's finished signal. If the parent widget is already gone, it runs
 * immediately with an empty URL or button 0. The dialogs delete themselves on closing, which turns
 * the guarded pointers behind openPanel() and sheet() null.
 */
#include "intake/ui/MediaRelinkPanels.h"

#include "intake/MediaImport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace {

// The toolkit's file dialog has no message line: it goes above the dialog's own rows.
void addMessageAbove(QFileDialog* panel, const QString& message) {
  // Works only on a dialog laid out as a grid; with another layout the dialog simply goes without
  // its message. A grid cannot insert a row, so every item is taken out and put back one row
  // lower.
  auto* grid = qobject_cast<QGridLayout*>(panel->layout());
  if (!grid || message.isEmpty()) return;
  struct Placed {
    QLayoutItem* item;
    int row, column, rowSpan, columnSpan;
  };
  std::vector<Placed> placed;
  // Runs backwards because takeAt closes the gap and renumbers the items after it. The position
  // has to be read before the item leaves the grid.
  for (int i = grid->count() - 1; i >= 0; --i) {
    Placed p{nullptr, 0, 0, 0, 0};
    grid->getItemPosition(i, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
    p.item = grid->takeAt(i);
    placed.push_back(p);
  }
  const int columns = grid->columnCount();
  // An item from row 0 goes to row 1 with its spans unchanged, which leaves row 0 for the label.
  for (const Placed& p : placed) grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
  auto* label = new QLabel(message, panel);
  label->setObjectName(QStringLiteral("relinkOpenPanelMessage"));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  grid->addWidget(label, 0, 0, 1, std::max(columns, 1));
}

}  // namespace

QFileDialog* MediaRelinkPanels::openPanel() const { return openPanel_; }
QMessageBox* MediaRelinkPanels::sheet() const { return sheet_; }

void MediaRelinkPanels::runRelinkOpenPanel(const OpenPanel& request, std::function<void(const QUrl&)> chosen) {
  if (!parent_) {
    chosen({});
    return;
  }
  auto* panel = new QFileDialog(parent_->window());
  panel->setObjectName(QStringLiteral("relinkOpenPanel"));
  // The toolkit's own dialog has the widget layout that addMessageAbove needs.
  panel->setOption(QFileDialog::DontUseNativeDialog);
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setWindowModality(Qt::WindowModal);
  panel->setWindowTitle(request.title);
  panel->setAcceptMode(QFileDialog::AcceptOpen);
  panel->setFileMode(QFileDialog::ExistingFile);
  // Audio and movie files; the last filter lets any file be tried, as a moved copy may have lost
  // its extension.
  panel->setNameFilters(mediaimport::importNameFilters());
  // Goes as near to the old place as still exists. For /a/b/c.wav with the file gone, the panel
  // opens in /a/b with nothing selected; with the folder gone too, it keeps its default folder.
  if (!request.startPath.isEmpty()) {
    const QFileInfo start(request.startPath);
    if (start.absoluteDir().exists()) panel->setDirectory(start.absolutePath());
    if (start.isFile()) panel->selectFile(start.absoluteFilePath());
  }
  addMessageAbove(panel, request.message);
  openPanel_ = panel;
  // With the panel as context, the connection ends with it and the captured pointer stays valid.
  // Cancelling gives an empty URL even if a file was highlighted.
  QObject::connect(panel, &QFileDialog::finished, panel, [panel, chosen = std::move(chosen)](int result) {
    const QList<QUrl> urls = panel->selectedUrls();
    chosen(result == QDialog::Accepted && !urls.isEmpty() ? urls.first() : QUrl());
  });
  panel->open();
}

void MediaRelinkPanels::showRelinkSheet(const mediarelink::Sheet& request, std::function<void(int button)> done) {
  if (!parent_) {
    done(0);
    return;
  }
  auto* box = new QMessageBox(request.critical ? QMessageBox::Critical : QMessageBox::Warning, QString(),
                              request.message, QMessageBox::NoButton, parent_->window());
  box->setObjectName(request.objectName);
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(request.informativeText);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QList<QAbstractButton*> buttons;
  for (int i = 0; i < request.buttons.size(); ++i) {
    // The first closes the sheet and is what Escape presses; a second one acts.
    buttons << box->addButton(request.buttons.at(i), i == 0 ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
  }
  if (!buttons.isEmpty()) {
    // Return also presses the first button, so the acting one has to be chosen on purpose.
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    box->setEscapeButton(buttons.first());
  }
  sheet_ = box;
  QObject::connect(box, &QMessageBox::finished, box, [box, buttons, done = std::move(done)](int) {
    // A button that is not in the list, or none at all, gives -1; this is raised to 0 and counts
    // as the first button.
    const int index = static_cast<int>(buttons.indexOf(box->clickedButton()));
    done(std::max(index, 0));
  });
  box->open();
}
