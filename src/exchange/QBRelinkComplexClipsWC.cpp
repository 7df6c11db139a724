/*
 * Lets the user pair each transcribed file with a clip and hands the whole set of choices to one
 * callback. The pop-ups are only the display: a change goes into the pairing, and the affected
 * pop-ups are then set again from its answer. Export and every kind of cancelling meet in
 * finish(), which uses the callback up, so the order of answering and closing does not produce a
 * second answer.
 */
#include "exchange/QBRelinkComplexClipsWC.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int kFileColumn = 0;  // "Quorbin"
constexpr int kClipColumn = 1;  // "FinalCutProX"
}  // namespace

// Sizes the pairing by the number of files, so table rows and pairing rows share the same index.
QBRelinkComplexClipsWC::QBRelinkComplexClipsWC(const relinkclips::Request& request, Done done, QWidget* parent)
    : QDialog(parent), pairing_(int(request.fileNames.size())), done_(std::move(done)) {
  setObjectName(QStringLiteral("relinkComplexClips"));
  setWindowTitle(tr("Relink Clips"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(tr("Choose the Final Cut Pro clip each transcribed file belongs to."), this);
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);

  tableView_ = new QTableWidget(int(request.fileNames.size()), 2, this);
  tableView_->setObjectName(QStringLiteral("relinkClipsTable"));
  tableView_->setHorizontalHeaderLabels({tr("Transcribed File"), tr("Final Cut Pro Clip")});
  // The visible titles are translated, so a fixed identifier that is the same in every language is
  // kept beside them.
  tableView_->horizontalHeaderItem(kFileColumn)->setData(Qt::UserRole, QStringLiteral("Quorbin"));
  tableView_->horizontalHeaderItem(kClipColumn)->setData(Qt::UserRole, QStringLiteral("FinalCutProX"));
  tableView_->verticalHeader()->hide();
  tableView_->setSelectionMode(QAbstractItemView::NoSelection);
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableView_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  for (int row = 0; row < int(request.fileNames.size()); ++row) {
    auto* name = new QTableWidgetItem(request.fileNames.at(row));
    name->setFlags(Qt::ItemIsEnabled);
    tableView_->setItem(row, kFileColumn, name);
    auto* popup = new QComboBox(tableView_);
    popup->setObjectName(QStringLiteral("relinkClipPopup%1").arg(row));
    popup->addItem(tr("Not Set"), relinkclips::kNotSet);
    for (int clip = 0; clip < int(request.clipNames.size()); ++clip) popup->addItem(request.clipNames.at(clip), clip);
    // The item's data is passed and not its position. "Not Set" takes position 0, so clip 0 sits
    // at position 1.
    connect(popup, &QComboBox::activated, this,
            [this, row, popup](int index) { didChangeClipPopup(row, popup->itemData(index).toInt()); });
    tableView_->setCellWidget(row, kClipColumn, popup);
  }
  layout->addWidget(tableView_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancelButton_ = new QPushButton(tr("Cancel"), this);
  cancelButton_->setObjectName(QStringLiteral("relinkCancelButton"));
  exportButton_ = new QPushButton(tr("Export"), this);
  exportButton_->setObjectName(QStringLiteral("relinkExportButton"));
  exportButton_->setDefault(true);
  buttons->addWidget(cancelButton_);
  buttons->addWidget(exportButton_);
  layout->addLayout(buttons);
  connect(cancelButton_, &QPushButton::clicked, this, &QBRelinkComplexClipsWC::didPressCancelButton);
  connect(exportButton_, &QPushButton::clicked, this, &QBRelinkComplexClipsWC::didPressExportRelinkedFilesButton);
  // Closing the sheet any other way is Cancel.
  connect(this, &QDialog::rejected, this, [this] { finish(std::nullopt); });
  resize(560, 320);
}

// Null for a row outside the table, which the callers check.
QComboBox* QBRelinkComplexClipsWC::popup(int row) const {
  return qobject_cast<QComboBox*>(tableView_->cellWidget(row, kClipColumn));
}

// Rows returned by the pairing go back to "Not Set". If row 0 holds clip 2 and row 1 takes it, row
// 0 moves to position 0 and row 1 shows position 3. The blockers keep these corrections from being
// announced as new selections.
void QBRelinkComplexClipsWC::didChangeClipPopup(int row, int clip) {
  for (int other : pairing_.choose(row, clip)) {
    if (QComboBox* box = popup(other)) {
      const QSignalBlocker blocker(box);
      box->setCurrentIndex(0);
    }
  }
  // The row's own pop-up is set as well, so it also follows when this method is called directly
  // and not by a user's click.
  if (QComboBox* box = popup(row)) {
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(box->findData(pairing_.choice(row)));
  }
}

// Answers while the sheet is still open, then closes it. accept() does not emit rejected, so the
// cancel path stays out of it.
void QBRelinkComplexClipsWC::didPressExportRelinkedFilesButton() {
  finish(pairing_.choices());
  accept();
}

// The empty answer is given by the rejected connection made in the constructor.
void QBRelinkComplexClipsWC::didPressCancelButton() { reject(); }

// The callback is taken out of the member before it is called, so a call back into the sheet finds
// nothing left to run. The explicit null is needed because a moved-from std::function has no
// specified content.
void QBRelinkComplexClipsWC::finish(std::optional<std::vector<int>> choices) {
  // Either button answers once.
  Done done = std::move(done_);
  done_ = nullptr;
  if (done) done(std::move(choices));
}

#include "moc_QBRelinkComplexClipsWC.cpp"
