/*
 * Shows the detection sheet and the alerts as message boxes that delete themselves when closed.
 * Each detection sheet gets a number, counted from 1, under which a guarded pointer is kept until
 * the box finishes. Progress and ending are addressed by that number, and a number that is no
 * longer known is ignored, so late calls do no harm. The alerts have no number: they report back
 * only through the callback they were given.
 */
#include "ShotChangeSheets.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>

ShotChangeSheets::ShotChangeSheets(QWidget* window, Seek seek, TimelineHidden timelineHidden, QObject* parent)
    : QObject(parent), window_(window), seek_(std::move(seek)), timelineHidden_(std::move(timelineHidden)) {}

// The icon is an int because the header only forward-declares QMessageBox and so cannot name its
// nested enum. Callers must not delete the box: WA_DeleteOnClose does it.
QMessageBox* ShotChangeSheets::makeAlert(int icon, const QString& objectName, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Icon(icon), QString(), text, QMessageBox::NoButton, window_);
  box->setObjectName(objectName);
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  return box;
}

int ShotChangeSheets::openShotChangeDetectionSheet(std::function<void()> cancelled) {
  QMessageBox* box = makeAlert(QMessageBox::Information, QStringLiteral("shotChangeDetectionSheet"),
                               tr("Detecting shot changes…"));
  QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
  // Escape and closing the box then count as clicking Cancel, so they reach the cancelled callback
  // too.
  box->setEscapeButton(cancel);

  // The bar stands between the text and the button, across the box.
  auto* bar = new QProgressBar(box);
  bar->setObjectName(QStringLiteral("shotChangeDetectionProgress"));
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  bar->setFixedSize(300, 20);
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    auto* buttons = box->findChild<QDialogButtonBox*>();
    // rowCount is one past the last row: with 3 rows the bar goes to row 3 and the buttons, taken
    // out first, to row 4.
    const int row = grid->rowCount();
    if (buttons) grid->removeWidget(buttons);
    grid->addWidget(bar, row, 0, 1, grid->columnCount(), Qt::AlignCenter);
    if (buttons) grid->addWidget(buttons, row + 1, 0, 1, grid->columnCount());
  }

  const int sheet = nextSheet_++;
  sheets_[sheet] = box;
  connect(box, &QMessageBox::finished, this, [this, box, cancel, sheet, cancelled = std::move(cancelled)](int) {
    // Erased before the callback runs, so anything it does with this number finds no sheet and
    // cannot finish the box twice.
    sheets_.erase(sheet);
    // Ended by its run (a code of its own) the sheet was not cancelled.
    if (box->clickedButton() == cancel && cancelled) cancelled();
  });
  box->open();
  return sheet;
}

QMessageBox* ShotChangeSheets::detectionSheet(int sheet) const {
  const auto it = sheets_.find(sheet);
  // Null also when the box was destroyed with its window, since the QPointer clears itself.
  return it == sheets_.end() ? nullptr : it->second.data();
}

QProgressBar* ShotChangeSheets::detectionProgressBar(int sheet) const {
  QMessageBox* box = detectionSheet(sheet);
  return box ? box->findChild<QProgressBar*>(QStringLiteral("shotChangeDetectionProgress")) : nullptr;
}

void ShotChangeSheets::setShotChangeDetectionProgress(int sheet, double value) {
  // The value is a percentage: 41.6 shows as 42, and 120 is held at 100.
  if (QProgressBar* bar = detectionProgressBar(sheet)) bar->setValue(int(std::lround(std::clamp(value, 0.0, 100.0))));
}

void ShotChangeSheets::endShotChangeDetectionSheet(int sheet, int code) {
  // done() emits finished, whose handler above removes the entry; no button was clicked, so the
  // run is not reported as cancelled.
  if (QMessageBox* box = detectionSheet(sheet)) box->done(code);
}

void ShotChangeSheets::showShotChangeDetectionFailedAlert() {
  QMessageBox* box =
      makeAlert(QMessageBox::Warning, QStringLiteral("shotChangeDetectionFailedAlert"), tr("Shot change detection failed"));
  box->addButton(tr("OK"), QMessageBox::AcceptRole);
  box->open();
}

void ShotChangeSheets::showShotChangeTimingFixAlert(std::function<void()> fix) {
  QMessageBox* box = makeAlert(QMessageBox::Warning, QStringLiteral("shotChangeTimingFixAlert"),
                               tr("Fix invalid caption timing around shot change?"));
  QPushButton* fixButton = box->addButton(tr("Fix"), QMessageBox::AcceptRole);
  QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
  box->setDefaultButton(fixButton);
  box->setEscapeButton(cancel);
  connect(box, &QMessageBox::finished, this, [box, fixButton, fix = std::move(fix)](int) {
    // Compares the button, not the result code, which Qt leaves opaque for boxes with custom
    // buttons.
    if (box->clickedButton() == fixButton && fix) fix();
  });
  box->open();
}

void ShotChangeSheets::seekPlayerToTime(const MediaTime& time) {
  if (seek_) seek_(time);
}

// Without a function the timeline counts as shown.
bool ShotChangeSheets::isTimelineHidden() const { return timelineHidden_ && timelineHidden_(); }

#include "moc_ShotChangeSheets.cpp"
