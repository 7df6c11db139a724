/*
 * Builds and paints two kinds of audio panel row: a file's row, and the stack of its channel lines
 * with one waveform view laid over them. Both choose their background from mediaOnline when they
 * paint, so a changed flag shows only after a repaint. The channel lines are added to stackLayout
 * from outside and cleared here, while the waveform view stays.
 */
#include "intake/ui/AudioPanelCells.h"

#include "intake/AudioPanelRules.h"
#include "playback/QBScrubWaveforms.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Where a channel line's waveform starts: right of its checkbox.
constexpr int kWaveformLeft = 102;

}  // namespace

QBrush missingMediaStripes(bool light) {
  // Diagonal bands over a grey, drawn once per run.
  auto tile = [](const QColor& ground, const QColor& band) {
    QPixmap p(16, 16);
    p.fill(ground);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(band, 4));
    // Follows x + y = 16, the tile's diagonal, and overshoots by 4 at both ends so the line's ends
    // fall outside the tile.
    painter.drawLine(-4, 20, 20, -4);
    return p;
  };
  // Built on the first call, not at namespace level, because a QPixmap needs the GUI application
  // to exist.
  static const QPixmap dark = tile(QColor(24, 24, 24), QColor(70, 40, 40));
  static const QPixmap lighter = tile(QColor(60, 60, 60), QColor(120, 70, 70));
  return QBrush(light ? lighter : dark);
}

QBTableCellViewAudioFile::QBTableCellViewAudioFile(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AudioFileView"));
  setFixedHeight(static_cast<int>(audiopanel::kFileRowHeight));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 0, 8, 0);
  layout->setSpacing(8);
  enableButton = new QBAudioFileCheckBox(this);
  enableButton->setObjectName(QStringLiteral("fileEnableButton"));
  enableButton->setFont(QFont(font().family(), 12));
  textField = new QLabel(this);
  textField->setObjectName(QStringLiteral("fileNameField"));
  textField->setStyleSheet(QStringLiteral("color: #c8c8c8;"));
  relinkButton = new QToolButton(this);
  relinkButton->setObjectName(QStringLiteral("relinkButton"));
  relinkButton->setText(tr("Relink…"));
  layout->addWidget(enableButton);
  layout->addWidget(textField, 1);
  layout->addWidget(relinkButton);
}

void QBTableCellViewAudioFile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (mediaOnline) p.fillRect(rect(), QColor::fromRgbF(0.18f, 0.18f, 0.18f));
  else p.fillRect(rect(), missingMediaStripes(true));
}

QBTableCellViewAudioTracks::QBTableCellViewAudioTracks(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AudioTracksView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stackView = new QWidget(this);
  stackView->setObjectName(QStringLiteral("stackView"));
  stackLayout = new QVBoxLayout(stackView);
  stackLayout->setSpacing(0);
  stackLayout->setContentsMargins(0, 5, 0, 5);
  stackLayout->setAlignment(Qt::AlignTop);
  layout->addWidget(stackView);
  scrubWaveforms = new QBScrubWaveforms(this);
  scrubWaveforms->setObjectName(QStringLiteral("trackScrubWaveforms"));
  scrubWaveforms->raise();
}

void QBTableCellViewAudioTracks::removeChannelLines() {
  // takeAt hands over the layout item, which must be deleted here; deleting it does not delete its
  // widget. An empty layout returns null and ends the loop.
  while (QLayoutItem* item = stackLayout->takeAt(0)) {
    if (QWidget* line = item->widget()) {
      // Hidden at once, since deleteLater leaves the line alive until control returns to the event
      // loop.
      line->hide();
      line->deleteLater();
    }
    delete item;
  }
}

void QBTableCellViewAudioTracks::placeOverlay() {
  // The overlay is in no layout, so its geometry is set by hand: a width of 500 gives it 398, and
  // anything under 102 gives 0, not a negative width.
  scrubWaveforms->setGeometry(kWaveformLeft, 0, std::max(0, width() - kWaveformLeft), height());
  scrubWaveforms->raise();
}

void QBTableCellViewAudioTracks::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlay();
}

void QBTableCellViewAudioTracks::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (mediaOnline) p.fillRect(rect(), Qt::black);
  else p.fillRect(rect(), missingMediaStripes(false));
}

#include "moc_AudioPanelCells.cpp"
