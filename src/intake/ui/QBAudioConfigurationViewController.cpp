/*
 * Lists media files with their audio tracks and channels and lets the user switch channels on and
 * off. In pending mode it also previews the chosen file; for the open file it offers mono and gain
 * instead. Loading a pending file first saves the state of the one being left, then puts a new
 * item in the player, and the play button waits until that item is ready. Rows are rebuilt as a
 * whole from mediaFiles_, while channel switches act on the model, the track's tap mixer and the
 * waveform's opacity. Posted work holds guarded pointers, since the panel or a row may be gone
 * when it runs.
 */
#include "intake/QBAudioConfigurationViewController.h"

#include "widgets/ToolTips.h"
#include "state/AppState.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "cloud/CloudResources.h"
#include "intake/AudioPanelRules.h"
#include "intake/AudioPanelWaveforms.h"
#include "intake/ui/AudioPanelCells.h"
#include "intake/ui/PendingFileCell.h"
#include "intake/ui/QBAudioGainMeterView.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "model/QBTimeConversions.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/MainQueue.h"
#include "playback/QBAudioTapMixer.h"
#include "playback/QBScrubBar.h"
#include "playback/QBScrubWaveforms.h"
#include "playback/QBWaveformView.h"
#include "playback/VideoSurfaceWidget.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTimeObserverMs = 20;  // 1/50 s
constexpr int kFadeMs = 200;
constexpr double kMixDelaySeconds = 0.3;

// The waveform view's whole opacity, which a channel's switch fades.
QGraphicsOpacityEffect* opacityEffect(QWidget* view) {
  // The effect is made once per view and then reused. QWidget::setGraphicsEffect deletes an effect
  // that is already set, which would also end a fade still running as its child.
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(1.0);
    view->setGraphicsEffect(effect);
  }
  return effect;
}

// Timescale 1000 keeps whole milliseconds: 1.5 s becomes 1500/1000.
MediaTime milliseconds(double seconds) { return MediaTime::makeWithSeconds(seconds, 1000); }

}  // namespace

// The controls of both modes are built here, because setIsForPendingFiles can only come after
// construction; from then on the mode just shows one pair and hides the other.
QBAudioConfigurationViewController::QBAudioConfigurationViewController(QWidget* parent)
    : PanelView(QStringLiteral("audioConfigurationView"), Appearance::kDarkBackground, parent) {
  // The table: rows stacked in a scroll area, on the panel's dark grey (both instances get it: the
  // mode is not known yet).
  scrollView_ = new QScrollArea(this);
  scrollView_->setObjectName(QStringLiteral("scrollView"));
  scrollView_->setFrameShape(QFrame::NoFrame);
  scrollView_->setWidgetResizable(true);
  scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rowsView_ = new QWidget;
  rowsView_->setObjectName(QStringLiteral("audioTableView"));
  // Without this a plain child widget does not paint the palette's Window colour set below.
  rowsView_->setAutoFillBackground(true);
  QPalette palette = rowsView_->palette();
  palette.setColor(QPalette::Window, QColor(46, 46, 46));
  rowsView_->setPalette(palette);
  rowsLayout_ = new QVBoxLayout(rowsView_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(0);
  // The stretch at the end pushes the rows to the top when they are shorter than the view.
  // reloadData empties the layout and has to add it again.
  rowsLayout_->addStretch(1);
  scrollView_->setWidget(rowsView_);

  bottomRow_ = new QWidget(this);
  bottomRow_->setObjectName(QStringLiteral("bottomRow"));
  bottomRow_->setFixedHeight(static_cast<int>(audiopanel::kBottomRowHeight));
  auto* bottom = new QHBoxLayout(bottomRow_);
  bottom->setContentsMargins(10, 5, 10, 5);
  playPauseButton_ = new QPushButton(bottomRow_);
  playPauseButton_->setObjectName(QStringLiteral("previewPlayPauseButton"));
  playPauseButton_->setCheckable(true);
  playPauseButton_->setText(QStringLiteral("\u25B6"));
  playPauseButton_->setFixedSize(30, 30);
  // Stays disabled until itemStatusChanged finds an item that is ready to play.
  playPauseButton_->setEnabled(false);
  playPauseButton_->setToolTip(toolTipWithText(tr("Start/Stop preview"), 0, 32));
  scrubBar_ = new QBScrubBar(bottomRow_);
  scrubBar_->setObjectName(QStringLiteral("previewScrubBar"));
  scrubBar_->setIsForPendingFiles(true);
  scrubBar_->setFixedHeight(30);
  // The panel is handed over through a lambda, as its scrub::Owner base. The first owner is null
  // here, whereas the overlays on the track rows also get services_.mainScrubOwner.
  scrubBar_->setOwners(scrub::Owners{nullptr, [this] { return static_cast<scrub::Owner*>(this); }});
  monoDownmixButton_ = new QPushButton(tr("Mono"), bottomRow_);
  monoDownmixButton_->setObjectName(QStringLiteral("monoDownmixButton"));
  monoDownmixButton_->setCheckable(true);
  monoDownmixButton_->setToolTip(tr("Mono downmix"));
  gainMeterView_ = new QBAudioGainMeterView(bottomRow_);
  gainMeterView_->setFixedHeight(30);
  gainMeterView_->setKnobToolTip(tr("Output level (drag to change gain, double-click to reset)"));
  bottom->addWidget(playPauseButton_);
  bottom->addWidget(scrubBar_, 1);
  bottom->addWidget(monoDownmixButton_);
  bottom->addWidget(gainMeterView_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(scrollView_, 1);
  layout->addWidget(bottomRow_);

  connect(playPauseButton_, &QPushButton::clicked, this, [this] { pressedPlayPauseButton(); });
  connect(monoDownmixButton_, &QPushButton::clicked, this, [this] { pressedMonoDownmixButton(); });
  connect(gainMeterView_, &QBAudioGainMeterView::gainChanged, this, [this](bool final) { changeGain(final); });

  showBottomRowControlsForMode();
  isShowing_ = false;

  player_ = new MediaPlayer(this);
  // The preview's position, read from the item 50 times a second while it has one.
  timeObserver_ = new QTimer(this);
  timeObserver_->setInterval(kTimeObserverMs);
  // loadAsset starts the timer and leavePendingFile stops it; the check covers a tick that comes
  // while the player has no item.
  connect(timeObserver_, &QTimer::timeout, this, [this] {
    if (player_->currentItem()) updateScrubBarAtTime(currentTimeSeconds());
  });
}

// The child objects, the player among them, are destroyed by the base destructor, after this
// class's own members. The timer and the item connections run lambdas that use those members, so
// they are cut first.
QBAudioConfigurationViewController::~QBAudioConfigurationViewController() {
  timeObserver_->stop();
  disconnect(itemStatus_);
  disconnect(itemEnd_);
}

void QBAudioConfigurationViewController::setServices(Services services) { services_ = std::move(services); }

// Only the bottom row follows at once. Rows that are already built keep the look of the earlier
// mode until reloadData runs.
void QBAudioConfigurationViewController::setIsForPendingFiles(bool value) {
  isForPendingFiles_ = value;
  showBottomRowControlsForMode();
}

void QBAudioConfigurationViewController::showBottomRowControlsForMode() {
  playPauseButton_->setVisible(isForPendingFiles_);
  scrubBar_->setVisible(isForPendingFiles_);
  monoDownmixButton_->setVisible(!isForPendingFiles_);
  gainMeterView_->setVisible(!isForPendingFiles_);
}

// The height is remembered in both modes but applied only to a pending file. The clamp at 0
// matters because updatePanelHeight subtracts the bottom row and may pass a negative number.
void QBAudioConfigurationViewController::setScrollViewHeight(double height) {
  scrollViewHeight_ = height;
  // The open file's panel takes the height its container gives it.
  if (isForPendingFiles_) scrollView_->setFixedHeight(std::max(0, static_cast<int>(std::lround(height))));
}

QBTableCellViewAudioFile* QBAudioConfigurationViewController::fileRowCell(int index) const {
  return index >= 0 && index < static_cast<int>(fileRows_.size()) ? fileRows_[index].data() : nullptr;
}

QBTableCellViewAudioTracks* QBAudioConfigurationViewController::trackRowCell(int index) const {
  return index >= 0 && index < static_cast<int>(trackRows_.size()) ? trackRows_[index].data() : nullptr;
}

VideoSurfaceWidget* QBAudioConfigurationViewController::playerLayer() const { return playerLayer_.data(); }

bool QBAudioConfigurationViewController::hasMultipleChannels() const { return audiopanel::hasMultipleChannels(mediaFiles_); }

// Loading

QBFilePendingPtr QBAudioConfigurationViewController::shownPendingFile() const { return currentFilePending_; }

// Gives -1 for a null file, without the app state, or when the file is no longer in the list;
// callers then leave the table's cells alone.
int QBAudioConfigurationViewController::pendingRowOf(const QBFilePendingPtr& file) const {
  if (!services_.ad || !file) return -1;
  const auto& list = services_.ad->filesPending();
  const auto it = std::find(list.begin(), list.end(), file);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Saves the position and picture of the current file before another replaces it.
// currentFilePending_ must not be null, and it is left set: loadPendingFile overwrites it right
// after. The timer stops first, so no tick writes to the file meanwhile.
void QBAudioConfigurationViewController::leavePendingFile() {
  const QBFilePendingPtr leaving = currentFilePending_;
  timeObserver_->stop();
  const int row = pendingRowOf(leaving);
  // Going through the button rather than pausing the player directly runs playPause(false), which
  // also resets the button and the overlays.
  if (player_->rate() != 0) playPauseButton_->click();
  // Has to be read while the old item is still in the player; it serves both the still picture and
  // the resume point.
  const double now = currentTimeSeconds();
  if (leaving->hasVideo()) {
    QBTableCellViewFilePending* cell = row >= 0 && services_.pendingCell ? services_.pendingCell(row) : nullptr;
    if (row >= 0 && !services_.ad->filesPending().empty()) {
      QBVideoThumbnailManager* thumbnails = services_.ad->videoThumbnailManager();
      ImagePtr image = thumbnails ? thumbnails->createImageForAsset(leaving->asset(), milliseconds(now)) : nullptr;
      if (image) leaving->setThumbnail(image);
      else image = cloudResources::imageNamed(QStringLiteral("unsupported codec thumbnail"));
      // showVideoInRow emptied this label, so the still has to be put back when the video surface
      // goes.
      if (cell && cell->imageView && image)
        cell->imageView->setPixmap(QPixmap::fromImage(*image).scaled(cell->imageView->size(), Qt::KeepAspectRatio,
                                                                     Qt::SmoothTransformation));
    }
    if (playerLayer_) {
      // The surface is unhooked from the player and hidden now, because deleteLater only takes
      // effect once control is back in the event loop. Clearing the pointer makes the next
      // showVideoInRow create a new one.
      playerLayer_->setPlayer(nullptr);
      playerLayer_->hide();
      playerLayer_->deleteLater();
      playerLayer_ = nullptr;
    }
  }
  // Kept in milliseconds: a position of 12.345 s is stored as 12345, which itemStatusChanged seeks
  // to when the file is loaded again.
  leaving->setLastMediaTime(qbtime::convertCMTimeToMilliseconds(milliseconds(now)));
}

// A null file unloads the preview. currentFilePending_ must be set before loadAsset, which reads
// it for the audio mix and may call itemStatusChanged before it returns.
void QBAudioConfigurationViewController::loadPendingFile(const QBFilePendingPtr& file) {
  if (currentFilePending_) leavePendingFile();
  currentFilePending_ = file;
  if (file) {
    loadAsset(file->asset());
  } else {
    disconnect(itemStatus_);
    disconnect(itemEnd_);
    player_->replaceCurrentItemWithPlayerItem(nullptr);
    playPauseButton_->setEnabled(false);
  }
}

// Both connections belong to a single item. They are dropped before the next one comes in, so an
// older item that is still alive elsewhere cannot change the button or stop playback.
void QBAudioConfigurationViewController::loadAsset(const MediaAssetPtr& asset) {
  disconnect(itemStatus_);
  disconnect(itemEnd_);
  MediaPlayerItemPtr item = asset ? MediaPlayerItem::playerItemWithAsset(asset) : nullptr;
  playPauseButton_->setEnabled(false);
  if (!item) {
    player_->replaceCurrentItemWithPlayerItem(nullptr);
    return;
  }
  item->setAllowsAudioSpatialization(false);
  // Connected before the item goes to the player, so that a status change caused by the handover
  // is not missed.
  itemEnd_ = connect(item.get(), &MediaPlayerItem::didPlayToEndTime, this, [this] { playedToEnd(); });
  itemStatus_ = connect(item.get(), &MediaPlayerItem::statusChanged, this, [this] { itemStatusChanged(); });
  player_->replaceCurrentItemWithPlayerItem(item);

  const QBFilePendingPtr pending = currentFilePending_;
  if (pending && pending->audioMix()) {
    // A mix the file has already: given to the item a moment later, once it is in place.
    const AudioMixPtr mix = pending->audioMix();
    // A weak pointer, so the wait does not keep the item alive. If another file was loaded within
    // the 0.3 s, the item is gone or no longer current and the mix is not set.
    const std::weak_ptr<MediaPlayerItem> weakItem = item;
    QPointer<QBAudioConfigurationViewController> self(this);
    MainQueue::afterSeconds(kMixDelaySeconds, [self, weakItem, mix] {
      const MediaPlayerItemPtr current = weakItem.lock();
      if (self && current && self->player_->currentItem() == current) current->setAudioMix(mix);
    });
  } else if (pending) {
    // The first load of a file builds its mix, gives it to the item at once and stores it in the
    // file; later loads then take the branch above.
    const AudioMixPtr mix = MediaFileHelpers::createAudioMixForMediaFiles(pending->mediaFiles());
    item->setAudioMix(mix);
    pending->setAudioMix(mix);
  }
  // Ticks may come before the item is ready; durationSeconds answers 0 until then.
  timeObserver_->start();
  // An item ready at once (a probed asset) reports no change.
  if (item->status() != MediaPlayerItem::Status::Unknown) itemStatusChanged();
}

// Runs on the item's signal or directly from loadAsset. Any status other than ReadyToPlay, a
// failed one included, leaves the play button disabled. With a pending file it also shows the
// video and returns to the saved position.
void QBAudioConfigurationViewController::itemStatusChanged() {
  const MediaPlayerItemPtr item = player_->currentItem();
  if (!item || item->status() != MediaPlayerItem::Status::ReadyToPlay) {
    playPauseButton_->setEnabled(false);
    return;
  }
  const QBFilePendingPtr pending = currentFilePending_;
  if (pending) {
    const MediaAssetPtr asset = pending->asset();
    const qint64 type = pending->fileType();
    // Plain video and FCPX video clips count as video by type alone. Multicam, synchronized and
    // compound clips can be audio only, so they must also report hasVideo.
    const bool videoType = type == QBFileTypeVideo || type == QBFileTypeFCPXVideoClip ||
                           ((type == QBFileTypeFCPXMulticamClip || type == QBFileTypeFCPXSynchronizedClip ||
                             type == QBFileTypeFCPXCompoundClip) &&
                            pending->hasVideo());
    if (asset && asset->isPlayable() && !asset->hasProtectedContent() && videoType) showVideoInRow(pending);
    const double resume = static_cast<double>(pending->lastMediaTime()) / 1000.0;
    QPointer<QBAudioConfigurationViewController> self(this);
    // Zero tolerance asks for the exact position instead of a nearby key frame. The bar is moved
    // in the completion, to the saved time: 12345 ms gives 12.345 s. The panel may have been
    // closed by then, hence the guarded pointer.
    player_->seekToTime(MediaTime::make(pending->lastMediaTime(), 1000), MediaTime::zero(), MediaTime::zero(),
                        [self, resume](bool) {
                          if (self) self->updateScrubBarAtTime(resume);
                        });
  }
  playPauseButton_->setEnabled(true);
}

// Puts the moving picture over the thumbnail in the file's row. If the table has no cell for that
// row, nothing happens and the file plays without a picture.
void QBAudioConfigurationViewController::showVideoInRow(const QBFilePendingPtr& file) {
  const int row = pendingRowOf(file);
  QBTableCellViewFilePending* cell = row >= 0 && services_.pendingCell ? services_.pendingCell(row) : nullptr;
  if (!cell || !cell->imageView) return;
  if (!playerLayer_) {
    playerLayer_ = new VideoSurfaceWidget(cell->imageView);
    playerLayer_->setObjectName(QStringLiteral("pendingPreviewLayer"));
  } else {
    // QWidget::setParent hides the widget, so the show() at the end is needed for a moved surface
    // as well as for a new one.
    playerLayer_->setParent(cell->imageView);
  }
  playerLayer_->setPlayer(player_);
  playerLayer_->setGeometry(cell->imageView->rect());
  // Takes away the still so it cannot show around the video; leavePendingFile sets a new one.
  cell->imageView->setPixmap({});
  playerLayer_->show();
}

void QBAudioConfigurationViewController::refreshDisplay() {
  // Merges requests: however many calls arrive before the posted block runs, the rows are rebuilt
  // once.
  if (reloadQueued_) return;
  reloadQueued_ = true;
  QPointer<QBAudioConfigurationViewController> self(this);
  MainQueue::post([self] {
    if (!self) return;
    // Cleared before the reload, so a refresh asked for while the rows are being rebuilt is queued
    // and not lost.
    self->reloadQueued_ = false;
    self->reloadData();
  });
}

// Throws all rows away and builds them anew. Old cells go through deleteLater, so a reload reached
// from a signal of one of their controls does not destroy its sender. Deleting what takeAt returns
// frees only the layout items, the stretch included, not the widgets.
void QBAudioConfigurationViewController::reloadData() {
  for (auto& cell : fileRows_)
    if (cell) cell->deleteLater();
  for (auto& cell : trackRows_)
    if (cell) {
      cell->removeChannelLines();
      cell->deleteLater();
    }
  fileRows_.clear();
  trackRows_.clear();
  while (rowsLayout_->count() > 0) delete rowsLayout_->takeAt(0);
  for (int i = 0; i < mediaFiles_.size(); ++i) {
    auto* file = new QBTableCellViewAudioFile(rowsView_);
    auto* tracks = new QBTableCellViewAudioTracks(rowsView_);
    // Entry i of both lists belongs to mediaFiles_[i]. fileRowCell, trackRowCell and the refill in
    // changeChannelEnabled rely on that order.
    fileRows_.emplace_back(file);
    trackRows_.emplace_back(tracks);
    rowsLayout_->addWidget(file);
    rowsLayout_->addWidget(tracks);
    fillFileRow(file, i);
    fillTrackRow(tracks, i);
  }
  rowsLayout_->addStretch(1);
  // A pending file of one media file shows no file row.
  if (isForPendingFiles_ && mediaFiles_.size() == 1) fileRows_.front()->hide();
  emit displayRefreshed();
}

// Also called on a cell that is already filled, when a channel switch changes the file's overall
// state, so every value is set again and old connections are removed.
void QBAudioConfigurationViewController::fillFileRow(QBTableCellViewAudioFile* cell, int index) {
  const QBMediaFilePtr& m = mediaFiles_[index];
  const audiopanel::FileRow row = audiopanel::fileRow(mediaFiles_, index, isForPendingFiles_);
  // Lets changeChannelEnabled find this box through the media file and compare what it shows with
  // the channels.
  m->setEnableButton(cell->enableButton);
  cell->mediaFile = m;
  cell->mediaOnline = m->mediaOnline();
  QCheckBox* box = cell->enableButton;
  // Without this each refill would add one more connection, and a single click would run
  // changeFileEnabled several times.
  box->disconnect(this);
  box->setText(row.checkboxTitle);
  box->setHidden(row.checkboxHidden);
  box->setEnabled(row.checkboxEnabled);
  box->setTristate(row.allowsMixedState);
  box->setCheckState(row.checkboxState == audiopanel::kChannelsOn    ? Qt::Checked
                     : row.checkboxState == audiopanel::kChannelsOff ? Qt::Unchecked
                                                                     : Qt::PartiallyChecked);
  box->setToolTip(row.checkboxToolTip);
  // clicked comes from the user or from click(), not from setCheckState, so filling the row does
  // not switch any channel.
  connect(box, &QCheckBox::clicked, this, [this, box, m] { changeFileEnabled(box, m); });
  cell->relinkButton->setHidden(row.relinkHidden);
  // The index is kept on the button and read when it is clicked, so a refill can change it.
  cell->relinkButton->setProperty("tag", index);
  cell->relinkButton->disconnect(this);
  connect(cell->relinkButton, &QToolButton::clicked, this, [this, button = cell->relinkButton] {
    if (services_.relinkMediaFile) services_.relinkMediaFile(button->property("tag").toInt());
  });
  cell->textField->setText(row.name);
  cell->textField->setToolTip(row.nameToolTip);
  cell->update();
}

// Adds one line per channel and removes none, so the cell must come in without lines, as the new
// ones from reloadData do.
void QBAudioConfigurationViewController::fillTrackRow(QBTableCellViewAudioTracks* cell, int index) {
  const QBMediaFilePtr& m = mediaFiles_[index];
  const audiopanel::TrackRow row = audiopanel::trackRow(mediaFiles_, index);
  cell->setFixedHeight(static_cast<int>(row.height));
  cell->mediaFile = m;
  cell->mediaOnline = m->mediaOnline();
  if (!row.showsChannels) {
    cell->scrubWaveforms->hide();
    cell->stackLayout->setContentsMargins(0, 0, 0, 0);
    cell->update();
    return;
  }
  if (!isForPendingFiles_ && services_.ad && services_.ad->currentFile()) {
    const QBFilePtr& open = services_.ad->currentFile();
    // For a simple file the media file takes over the open file's asset. This and the restored
    // waveforms come before the lines are built, because the loop below reads each channel's
    // sample count.
    if (MediaFileHelpers::isSimpleFile(open->fileType())) m->setAsset(open->asset());
    if (services_.waveforms) services_.waveforms->restoreWaveformsForMediaFile(m, open->fileType());
  }
  QBScrubWaveforms* overlay = cell->scrubWaveforms;
  overlay->setIsForPendingFiles(isForPendingFiles_);
  overlay->setOwners(scrub::Owners{services_.mainScrubOwner, [this] { return static_cast<scrub::Owner*>(this); }});
  overlay->show();
  cell->stackLayout->setContentsMargins(0, 5, 0, 5);
  // The starting width is what remains right of the 102 pixels for the check box, but at least
  // 100: a panel 600 wide gives 498, one 150 wide gives 100. The line's layout then sizes the
  // view.
  const int waveformWidth = std::max(100, width() - 102);
  bool skippedForMXF = false;
  for (const audiopanel::ChannelLine& line : row.lines) {
    auto* container = new QWidget(cell->stackView);
    container->setFixedHeight(static_cast<int>(audiopanel::kChannelLineHeight));
    auto* box = new QCheckBox(line.title, container);
    box->setObjectName(QStringLiteral("channelEnableButton"));
    box->setGeometry(16, 4, 80, 32);
    QFont font = box->font();
    font.setPixelSize(12);
    box->setFont(font);
    // Light titles on the track row's black.
    box->setStyleSheet(QStringLiteral("QCheckBox { color: #d8d8d8; }"));
    box->setChecked(line.checked);
    // The tag is all that changeChannelEnabled has to find the channel again within the media
    // file.
    box->setProperty("tag", line.tag);
    box->setEnabled(m->mediaOnline() && line.enabled);
    // changeFileEnabled reaches the box through the channel to bring its tick in line.
    line.channel->setEnableButton(box);
    connect(box, &QCheckBox::clicked, this, [this, box, m] { changeChannelEnabled(box, m); });

    auto* waveform = new QBWaveformView(QRect(102, 5, waveformWidth, 30), container);
    waveform->setAudioChannel(line.channel);
    waveform->setChannelName(line.iXMLName);
    opacityEffect(waveform)->setOpacity(line.waveformAlpha);
    auto* lineLayout = new QHBoxLayout(container);
    lineLayout->setContentsMargins(102, 5, 0, 5);
    lineLayout->addWidget(waveform);
    // While stopped, the overlay is set to the file's saved position here; during playback the
    // timer moves it.
    if (player_->rate() == 0 && currentFilePending_) {
      overlay->setProportionValue(
        static_cast<float>(audiopanel::overlayPosition(currentFilePending_->lastMediaTime(), currentFilePending_->duration())));
    }
    line.channel->setWaveformView(waveform);
    const QBAudioTrackPtr track = line.channel->parentAudioTrack();
    // A track still generating its waveform gets neither a drawing nor the notice here.
    if (!track || !track->isGeneratingWaveform()) {
      if (line.channel->waveformSampleCount() > 0) {
        const int type = isShowing_ ? 2 : 0;
        QPointer<QBWaveformView> view(waveform);
        // Drawn in a later turn of the main queue, by which time a reload may have deleted the
        // view; the guarded pointer covers that.
        MainQueue::post([view, type] {
          if (view) view->showWaveformWithAnimationType(type);
        });
      } else if (line.channel->waveformMax() > -50.0f) {
        // No samples but a maximum above -50 shows the notice and gives the row its tooltip. At or
        // below -50 the view gets neither.
        waveform->showNoWaveform();
        skippedForMXF = true;
      }
    }
    cell->stackLayout->addWidget(container);
  }
  overlay->setToolTip(skippedForMXF ? tr("Waveforms are not created for MXF files on network volumes due to long processing times")
                                    : QString());
  cell->placeOverlay();
  cell->update();
}

void QBAudioConfigurationViewController::resetAudioTrackCellStackView() {
  for (auto& cell : trackRows_)
    if (cell) cell->removeChannelLines();
}

// Besides working out the height it sets the table's scroll bar policy. Only a pending file is
// given a limit; for the open file `available` stays empty.
double QBAudioConfigurationViewController::calculatePanelHeight() {
  std::optional<double> available;
  if (isForPendingFiles_) {
    const double container = services_.filesContainerHeight ? services_.filesContainerHeight() : 0;
    available = audiopanel::availableHeight(container, customWordsHeight_);
  }
  const audiopanel::PanelHeight height = audiopanel::calculatePanelHeight(mediaFiles_, isForPendingFiles_, available);
  scrollView_->setVerticalScrollBarPolicy(height.scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  return height.height;
}

// The container is given the panel plus the custom words, the table the panel minus the bottom
// row. With p at 300 and custom words at 40 the container gets 340. If it already has exactly
// that, nothing is touched.
void QBAudioConfigurationViewController::updatePanelHeight() {
  const double p = calculatePanelHeight();
  const double t = p + customWordsHeight_;
  if (services_.pendingPanelHeight && services_.pendingPanelHeight() == t) return;
  setScrollViewHeight(p - audiopanel::kBottomRowHeight);
  if (services_.setPendingPanelHeight) services_.setPendingPanelHeight(t);
}

// Channels

void QBAudioConfigurationViewController::updateAudioChannel(const QBAudioChannelPtr& channel, bool enabled) {
  // A null channel is ignored; changeChannelEnabled makes up for the monitoring update that is
  // then skipped.
  if (!channel) return;
  channel->setEnabled(enabled);
  // The mixer counts channels within their own track, so it needs this index and not the tag of
  // the check box. Without an index the mixer is left as it is.
  if (const std::optional<int> k = audiopanel::indexInTrack(channel)) {
    const QBAudioTrackPtr track = channel->parentAudioTrack();
    if (track && track->audioTapMixer()) track->audioTapMixer()->updateInputChannel(static_cast<uint32_t>(*k), enabled);
  }
  if (!isForPendingFiles_) applyAudioMonitoringSettings();
  if (auto* view = qobject_cast<QWidget*>(channel->waveformView().data())) {
    QGraphicsOpacityEffect* effect = opacityEffect(view);
    const double to = enabled ? 1.0 : audiopanel::kDisabledWaveformAlpha;
    // The effect is the animation's parent, so a row deleted in the middle of a fade takes the
    // animation with it.
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setObjectName(QStringLiteral("fadeWaveform"));
    fade->setDuration(kFadeMs);
    fade->setStartValue(enabled ? audiopanel::kDisabledWaveformAlpha : 1.0);
    fade->setEndValue(to);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
}

void QBAudioConfigurationViewController::changeChannelEnabled(QCheckBox* box, const QBMediaFilePtr& mediaFile) {
  // While changeFileEnabled clicks the boxes itself, the channels are already up to date and only
  // the ticks have to follow.
  if (isChangingAudioStatusProgrammatically_ || !box || !mediaFile) return;
  const QBAudioChannelPtr channel =
    MediaFileHelpers::getAudioChannelFromTrackChannelIndex(box->property("tag").toLongLong(), mediaFile);
  updateAudioChannel(channel, box->isChecked());
  if (!channel && !isForPendingFiles_) applyAudioMonitoringSettings();
  const auto* fileBox = qobject_cast<QCheckBox*>(mediaFile->enableButton().data());
  // A media file without a box counts as shown on.
  const int shown = !fileBox ? audiopanel::kChannelsOn
                    : fileBox->checkState() == Qt::Checked   ? audiopanel::kChannelsOn
                    : fileBox->checkState() == Qt::Unchecked ? audiopanel::kChannelsOff
                                                             : audiopanel::kChannelsMixed;
  // If the file box is checked and the channels now add up to kChannelsMixed, the two differ and
  // the file row is filled again.
  const bool differs = shown != audiopanel::channelStatusForMediaFile(*mediaFile);
  if (isForPendingFiles_ && services_.refreshBusyErrorStatus) services_.refreshBusyErrorStatus();
  if (differs) {
    QPointer<QBAudioConfigurationViewController> self(this);
    MainQueue::post([self, mediaFile] {
      if (!self) return;
      // Looked up when the block runs, because the list may have changed since the click; a file
      // no longer in it is skipped.
      const qsizetype i = self->mediaFiles_.indexOf(mediaFile);
      if (i >= 0 && self->fileRowCell(static_cast<int>(i))) self->fillFileRow(self->fileRowCell(static_cast<int>(i)), static_cast<int>(i));
    });
  }
}

void QBAudioConfigurationViewController::changeFileEnabled(QCheckBox* box, const QBMediaFilePtr& mediaFile) {
  if (!box || !mediaFile) return;
  // Once the box is off, the mixed state is taken away, so the next click goes straight to Checked
  // instead of passing through PartiallyChecked.
  if (box->checkState() == Qt::Unchecked) box->setTristate(false);
  const bool on = box->checkState() == Qt::Checked;
  QPointer<QBAudioConfigurationViewController> self(this);
  MainQueue::post([self, mediaFile, on] {
    if (!self) return;
    // Makes changeChannelEnabled return at once for the click() calls below; otherwise each of
    // them would update its channel a second time.
    self->isChangingAudioStatusProgrammatically_ = true;
    for (const QBAudioTrackPtr& track : mediaFile->audioTracks()) {
      if (!track) continue;
      for (const QBAudioChannelPtr& channel : track->audioChannels()) {
        if (!channel) continue;
        self->updateAudioChannel(channel, on);
        if (auto* channelBox = qobject_cast<QCheckBox*>(channel->enableButton().data()); channelBox && channelBox->isChecked() != on)
          channelBox->click();
      }
    }
    self->isChangingAudioStatusProgrammatically_ = false;
    // Done once after all channels, as the suppressed clicks do not ask for it themselves.
    if (self->isForPendingFiles_ && self->services_.refreshBusyErrorStatus) self->services_.refreshBusyErrorStatus();
  });
}

void QBAudioConfigurationViewController::forEachTapMixer(const std::function<void(const QBAudioTapMixerPtr&)>& visit) const {
  for (const QBMediaFilePtr& m : mediaFiles_)
    if (m)
      for (const QBAudioTrackPtr& track : m->audioTracks())
        if (track && track->audioTapMixer()) visit(track->audioTapMixer());
}

// Reads the saved entry of the open file and passes mono and gain to the button, the meter and all
// tap mixers, so the three agree. Without file data the settings are worked out from an empty
// entry.
void QBAudioConfigurationViewController::applyAudioMonitoringSettings() {
  if (isForPendingFiles_ || !services_.ad || !services_.ad->currentFile()) return;
  const QVariantMap entry =
    services_.fileData ? services_.fileData->entryForFileUUID(services_.ad->currentFile()->uuid()) : QVariantMap{};
  const audiopanel::Monitoring monitoring = audiopanel::monitoringSettings(mediaFiles_, entry);
  monoDownmixButton_->setEnabled(monitoring.stereoAvailable);
  // setChecked does not emit clicked, so this does not run pressedMonoDownmixButton and save
  // again.
  monoDownmixButton_->setChecked(monitoring.mono);
  gainMeterView_->setGainDb(monitoring.gainDb);
  forEachTapMixer([&monitoring](const QBAudioTapMixerPtr& mixer) {
    mixer->updateMonoDownmix(monitoring.mono);
    mixer->updateGainDb(monitoring.gainDb);
  });
}

// Saving has to come first, because applyAudioMonitoringSettings takes the mono state from the
// saved entry and not from the button.
void QBAudioConfigurationViewController::pressedMonoDownmixButton() {
  if (services_.ad && services_.ad->currentFile() && services_.fileData)
    services_.fileData->saveLocalDataForFileUUID(services_.ad->currentFile()->uuid(), false, false, -1, -1, std::nullopt, -1,
                                                 monoDownmixButton_->isChecked(), std::nullopt);
  applyAudioMonitoringSettings();
}

// A change that is not final goes straight to the mixers, so it is heard without being stored. The
// final one is saved and then applied from the saved entry.
void QBAudioConfigurationViewController::changeGain(bool final) {
  const int gain = gainMeterView_->gainDb();
  if (final) {
    if (services_.ad && services_.ad->currentFile() && services_.fileData)
      services_.fileData->saveLocalDataForFileUUID(services_.ad->currentFile()->uuid(), false, false, -1, -1, std::nullopt,
                                                   -1, std::nullopt, gain);
    applyAudioMonitoringSettings();
    return;
  }
  forEachTapMixer([gain](const QBAudioTapMixerPtr& mixer) { mixer->updateGainDb(gain); });
}

void QBAudioConfigurationViewController::updateAudioMeterAtItemTime(double seconds) {
  // The loudest mixer wins; with no mixers the meter is given 0.
  float peak = 0;
  forEachTapMixer([&peak, seconds](const QBAudioTapMixerPtr& mixer) { peak = std::max(peak, mixer->outputPeakUpToItemTime(seconds)); });
  gainMeterView_->updateWithOutputPeak(peak);
}

// Preview

void QBAudioConfigurationViewController::setPlayPauseOn(bool on) {
  playPauseButton_->setChecked(on);
  playPauseButton_->setText(on ? QStringLiteral("\u275A\u275A") : QStringLiteral("\u25B6"));
}

// Goes by the player's rate, since the click has already flipped the checked state of the button.
void QBAudioConfigurationViewController::pressedPlayPauseButton() { playPause(player_->rate() == 0); }

void QBAudioConfigurationViewController::playPause(bool start) {
  if (start) {
    const MediaPlayerItemPtr item = player_->currentItem();
    const double now = currentTimeSeconds();
    // Without an item or a valid duration this is 0, which leads to a start from the beginning.
    const double duration = item && item->duration().isValid() ? item->duration().seconds() : 0;
    // At 42 s of 60 playback goes on from 42; at 60 of 60 it starts again at 0.
    // updateScrubBarAtTime uses the start time to drop earlier positions.
    if (now < duration) {
      playbackStartTime_ = now;
    } else {
      setCurrentTimeSeconds(0);
      playbackStartTime_ = 0;
    }
    player_->play();
  } else {
    player_->pause();
  }
  updateScrubWaveformsToActive(start);
  setPlayPauseOn(start);
}

// The position stays at the end, so the next press of the button starts from 0.
void QBAudioConfigurationViewController::playedToEnd() {
  updateScrubWaveformsToActive(false);
  player_->pause();
  setPlayPauseOn(false);
}

void QBAudioConfigurationViewController::setCurrentTimeSeconds(double seconds) {
  // Timescale 1 with a whole number: the fraction is cut off, so 12.9 would seek to 12.
  player_->seekToTime(MediaTime::make(static_cast<int64_t>(seconds), 1), MediaTime::zero(), MediaTime::zero());
}

double QBAudioConfigurationViewController::currentTimeSeconds() const {
  const MediaTime t = player_->currentTime();
  return t.isValid() ? t.seconds() : 0;
}

// Answers 0 until the item is ready, so positionMediaFileAsProportion seeks to the start until
// then.
double QBAudioConfigurationViewController::durationSeconds() const {
  const MediaPlayerItemPtr item = player_->currentItem();
  if (!item || item->status() != MediaPlayerItem::Status::ReadyToPlay || !item->duration().isValid()) return 0;
  return item->duration().seconds();
}

void QBAudioConfigurationViewController::positionMediaFileAsProportion(double proportion) {
  const double duration = durationSeconds();
  // A proportion of 0.25 in a file of 80 s seeks to 20000/1000.
  player_->seekToTime(milliseconds(proportion * duration), MediaTime::zero(), MediaTime::zero());
}

void QBAudioConfigurationViewController::updateScrubBarAtTime(double seconds) {
  if (mediaFiles_.isEmpty()) return;
  // Just after a start the player may still report an older time; with a start at 42 s a reading
  // of 41.9 would pull the bar back.
  if (seconds < playbackStartTime_ && player_->rate() > 0) return;
  scrubBar_->setProportionValue(static_cast<float>(audiopanel::proportion(seconds, durationSeconds())));
  const QBFilePendingPtr pending = currentFilePending_;
  if (!pending) return;
  // The overlays measure against the pending file's own duration, kept in milliseconds, while the
  // bar above uses the player item's.
  updateScrubWaveformsToProportion(audiopanel::proportion(seconds, static_cast<double>(pending->duration()) / 1000.0));
  const MediaTime time = milliseconds(seconds);
  const QString text = qbtime::timeAsHMSTextFromCMTime(time, pending.get());
  const int selected = services_.selectedPendingRow ? services_.selectedPendingRow() : -1;
  // Without a selected row there is no status text to write, and the displayed time of the file
  // stays as it was.
  if (selected < 0) return;
  if (QBTableCellViewFilePending* cell = services_.pendingCell ? services_.pendingCell(selected) : nullptr;
      cell && cell->timeAndProcessingStatus && cell->timeAndProcessingStatus->text() != text) {
    // Posted only when the text differs, so ticks that give the same text cost no update; the
    // label may be deleted before the block runs.
    QPointer<QLabel> field(cell->timeAndProcessingStatus);
    MainQueue::post([field, text] {
      if (field) field->setText(text);
    });
  }
  pending->setLastMediaTimeDisplayed(time);
}

void QBAudioConfigurationViewController::updateScrubWaveformsToActive(bool active) {
  for (auto& cell : trackRows_)
    if (cell) cell->scrubWaveforms->setIsActive(active);
}

void QBAudioConfigurationViewController::updateScrubWaveformsToProportion(double proportion) {
  for (auto& cell : trackRows_)
    if (cell) cell->scrubWaveforms->setProportionValue(static_cast<float>(proportion));
}

double QBAudioConfigurationViewController::scrubPlayerRate() const { return player_->rate(); }

bool QBAudioConfigurationViewController::scrubPlayerHasItem() const { return player_->currentItem() != nullptr; }

// Pauses the player alone. The button and the overlays keep their playing look during the scrub.
void QBAudioConfigurationViewController::pauseScrubPlayer() { player_->pause(); }

// After the bar the player simply goes on. Any other view goes through playPause(true), which also
// sets the start time, the overlays and the button, and begins again at 0 if the scrub ended at
// the end.
void QBAudioConfigurationViewController::resumeAfterScrub(scrub::View view) {
  if (view == scrub::View::Bar) player_->play();
  else playPause(true);
}

#include "intake/moc_QBAudioConfigurationViewController.cpp"
