// The audio configuration panel as widgets: its rows in both modes, the channel and file
// checkboxes with their fades (virtual clock), the open file's monitoring settings, and the
// screenshots for review in build/screenshots.
#include "AudioPanelFixtures.h"
#include "state/AppState.h"
#include "cloud/LocalFileData.h"
#include "intake/QBAudioConfigurationViewController.h"
#include "intake/ui/AudioPanelCells.h"
#include "intake/ui/QBAudioGainMeterView.h"
#include "model/QBFile.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"
#include "playback/QBScrubWaveforms.h"
#include "playback/QBWaveformView.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

using namespace audiopanelfixtures;

namespace {

// Ten seconds of a speech-like envelope, 50 values a second, in dBFS.
void giveWaveform(const QBMediaFilePtr& m) {
  // The counter runs on across tracks instead of restarting in each one, so it shifts the phase of
  // every channel's curve and no two channels draw the same waveform.
  int k = 0;
  for (const QBAudioTrackPtr& track : m->audioTracks())
    for (const QBAudioChannelPtr& channel : track->audioChannels()) {
      QByteArray data;
      // Starts at the lowest value the formula can give: env lies between 0 and 1, so the samples
      // lie between -50 and -5 dBFS and the first one already replaces or equals this start.
      float peak = -50;
      for (int i = 0; i < 500; ++i) {
        const double env = std::abs(std::sin(i * 0.07 + k)) * (0.6 + 0.4 * std::sin(i * 0.013 + k));
        const float value = static_cast<float>(-50.0 + 45.0 * env);
        peak = std::max(peak, value);
        // Each sample goes in as the raw bytes of a native float, so 500 samples make 2000 bytes.
        // The sample count and the peak are set separately below and must agree with these bytes.
        data.append(reinterpret_cast<const char*>(&value), sizeof value);
      }
      channel->setWaveformData(data);
      channel->setWaveformSampleCount(500);
      channel->setWaveformMax(peak);
      ++k;
    }
}

// Visibility is asked relative to the row, so the result does not depend on whether the panel
// itself is on screen. Callers index the list by channel and so rely on the boxes being children
// of the row in channel order.
QList<QCheckBox*> channelBoxes(QWidget* row) {
  QList<QCheckBox*> boxes;
  for (QCheckBox* box : row->findChildren<QCheckBox*>(QStringLiteral("channelEnableButton")))
    if (box->isVisibleTo(row)) boxes << box;
  return boxes;
}

// Gives -1 when the channel has no view or the view has no opacity effect. That lies outside the 0
// to 1 range of a real opacity, so a missing effect fails the comparisons with 0.3 and 1.0.
double waveformOpacity(const QBAudioChannelPtr& channel) {
  auto* view = qobject_cast<QWidget*>(channel->waveformView().data());
  auto* effect = view ? qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()) : nullptr;
  return effect ? effect->opacity() : -1;
}

class AudioPanelWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    // Animations are tied to the virtual clock before the panel is used, so a fade moves on only
    // when a test advances the clock.
    clock.driveAnimations();
    QBAudioConfigurationViewController::Services services;
    services.ad = &ad;
    services.fileData = &fileData;
    // The panel's room is this height less 299 and the custom words, so 1000 is ample for the 210
    // points of the two-stereo-track panel and its height is not capped.
    services.filesContainerHeight = [] { return 1000.0; };
    services.refreshBusyErrorStatus = [this] { ++busyRefreshes; };
    services.relinkMediaFile = [this](int index) { relinkPressed << index; };
    panel.setServices(services);
    panel.resize(420, 300);
  }

  // The mode and the files are set before the refresh that builds rows from them. Advancing by 0
  // adds no time but lets work that is already due run, so tests can look up cells straight
  // afterwards.
  void show(const QList<QBMediaFilePtr>& files, bool pending) {
    panel.setIsForPendingFiles(pending);
    panel.setMediaFiles(files);
    panel.refreshDisplay();
    clock.advance(0);
    panel.show();
  }

  // An empty entry leaves the store untouched, so a test can open a file that has no stored
  // settings. The fixed uuid is the key under which tests read the settings back.
  void openFile(const QVariantMap& entry = {}) {
    auto file = std::make_shared<QBFile>();
    file->setUuid(QStringLiteral("OPENFILE"));
    ad.setCurrentFile(file);
    if (!entry.isEmpty()) fileData.replaceEntryForFileUUID(file->uuid(), entry);
  }

  // Members are built in this order and destroyed in reverse: the defaults need the folder, the
  // file data needs the defaults, and the panel holds pointers to ad and fileData, so it must come
  // after both.
  VirtualClock clock{1'000'000};
  QTemporaryDir folder;
  UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
  LocalFileData fileData{defaults};
  AppState ad;
  QBAudioConfigurationViewController panel;
  int busyRefreshes = 0;
  QList<int> relinkPressed;
};

TEST_F(AudioPanelWidgets, PendingPanelWithTwoStereoTracks) {
  auto m = mediaFile({2, 2}, true, "/media/interview.mov");
  giveWaveform(m);
  m->audioTracks()[1]->audioChannels()[0]->setIXMLName(QStringLiteral("Boom"));
  show({m}, true);

  // One media file: no file row, one 170-point track row of four lines.
  ASSERT_TRUE(panel.fileRowCell(0));
  EXPECT_TRUE(panel.fileRowCell(0)->isHidden());
  QBTableCellViewAudioTracks* row = panel.trackRowCell(0);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->height(), 170);
  const QList<QCheckBox*> boxes = channelBoxes(row);
  ASSERT_EQ(boxes.size(), 4);
  const char* titles[] = {"Tk1 Ch1", "Tk1 Ch2", "Tk2 Ch1", "Tk2 Ch2"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(boxes[k]->text(), titles[k]);
    // Tags count channels through all tracks: the first channel of the second track has tag 2, not
    // 0.
    EXPECT_EQ(boxes[k]->property("tag").toInt(), k);
    EXPECT_TRUE(boxes[k]->isEnabled());
  }
  // 40 points for the panel's own part plus the track row's 170, which is four lines of 40 with a
  // margin of 5 above and below. The hidden file row adds nothing.
  EXPECT_EQ(panel.calculatePanelHeight(), 210);
  EXPECT_TRUE(panel.playPauseButton()->isVisibleTo(&panel));
  EXPECT_FALSE(panel.monoDownmixButton()->isVisibleTo(&panel));
  EXPECT_TRUE(row->scrubWaveforms->isVisibleTo(&panel));

  panel.updateScrubWaveformsToProportion(0.35);
  panel.updateScrubWaveformsToActive(true);
  panel.resize(420, 210);
  // Well past the 250 ms after which the fades are expected to be over, so the screenshot shows a
  // settled state.
  clock.advance(500);
  testsupport::saveScreenshot(&panel, QStringLiteral("audio-panel-pending-two-stereo-tracks"));
}

TEST_F(AudioPanelWidgets, FileCheckboxTurnsEveryChannelOffAndOnWithTheirFades) {
  auto first = mediaFile({2});
  auto second = mediaFile({1});
  // Two files are needed here, because a single pending file has its file row hidden and so offers
  // no file checkbox to click.
  show({first, second}, true);
  auto* fileBox = panel.fileRowCell(0)->enableButton;
  ASSERT_FALSE(fileBox->isHidden());
  EXPECT_EQ(fileBox->text(), "File 1");

  fileBox->click();
  clock.advance(0);
  // The flags hold one digit per channel, with a bar between tracks. The second file must keep its
  // "1", since a file checkbox acts on its own file alone.
  EXPECT_EQ(flags(first), "00");
  EXPECT_EQ(flags(second), "1");
  for (QCheckBox* box : channelBoxes(panel.trackRowCell(0))) EXPECT_FALSE(box->isChecked());
  // At 100 ms the fade must still be under way, above 0.3; after 150 ms more it must rest exactly
  // on 0.3. A jump straight to the target would fail the first check.
  clock.advance(100);
  EXPECT_GT(waveformOpacity(first->audioTracks()[0]->audioChannels()[0]), 0.3);
  clock.advance(150);
  for (const QBAudioChannelPtr& channel : first->audioTracks()[0]->audioChannels())
    EXPECT_DOUBLE_EQ(waveformOpacity(channel), 0.3);
  EXPECT_GE(busyRefreshes, 1);

  fileBox->click();
  clock.advance(250);
  EXPECT_EQ(flags(first), "11");
  for (QCheckBox* box : channelBoxes(panel.trackRowCell(0))) EXPECT_TRUE(box->isChecked());
  for (const QBAudioChannelPtr& channel : first->audioTracks()[0]->audioChannels())
    EXPECT_DOUBLE_EQ(waveformOpacity(channel), 1.0);

  // One channel off: the file box is rebuilt to show the mixture; a click on it turns all on.
  channelBoxes(panel.trackRowCell(0)).at(1)->click();
  clock.advance(0);
  EXPECT_EQ(flags(first), "10");
  // Fetched again because the rows were rebuilt; the pointer taken before that may refer to a
  // widget that no longer exists.
  fileBox = panel.fileRowCell(0)->enableButton;
  EXPECT_EQ(fileBox->checkState(), Qt::PartiallyChecked);
  fileBox->click();
  clock.advance(0);
  EXPECT_EQ(flags(first), "11");
}

TEST_F(AudioPanelWidgets, LoneChannelCannotBeSwitchedOffAndOfflineRowsBuildNoLines) {
  show({mediaFile({1})}, true);
  ASSERT_EQ(channelBoxes(panel.trackRowCell(0)).size(), 1);
  EXPECT_FALSE(channelBoxes(panel.trackRowCell(0)).at(0)->isEnabled());
  EXPECT_EQ(panel.trackRowCell(0)->height(), 50);

  show({mediaFile({2}), mediaFile({2}, false, "/gone/b-roll.mov")}, false);
  EXPECT_EQ(panel.trackRowCell(1)->height(), 1);
  EXPECT_TRUE(channelBoxes(panel.trackRowCell(1)).isEmpty());
  EXPECT_FALSE(panel.fileRowCell(1)->enableButton->isEnabled());
  EXPECT_EQ(panel.fileRowCell(1)->textField->toolTip(), "MISSING FILE:\n/gone/b-roll.mov");
  EXPECT_FALSE(panel.fileRowCell(1)->relinkButton->isHidden());
  // "Relink…" asks for its own row's media file, also once the rows were rebuilt.
  panel.fileRowCell(1)->relinkButton->click();
  panel.refreshDisplay();
  clock.advance(0);
  panel.fileRowCell(1)->relinkButton->click();
  panel.fileRowCell(0)->relinkButton->click();
  // Row 1 was pressed once before and once after the rebuild, then row 0. A button that kept a
  // stale index, or was connected twice, would change this list.
  EXPECT_EQ(relinkPressed, (QList<int>{1, 1, 0}));
}

TEST_F(AudioPanelWidgets, MonitoringFollowsTheStereoPairAndTheStoredSettings) {
  openFile({{localData::kMonoDownmix, false}, {localData::kGainDb, 4}});
  auto m = mediaFile({2});
  show({m}, false);
  panel.applyAudioMonitoringSettings();
  EXPECT_TRUE(panel.monoDownmixButton()->isEnabled());
  EXPECT_FALSE(panel.monoDownmixButton()->isChecked());
  EXPECT_EQ(panel.gainMeterView()->gainDb(), 4);

  // One of the pair off: mono is forced, whatever is stored.
  channelBoxes(panel.trackRowCell(0)).at(1)->click();
  // Checked without advancing the clock: the monitoring state has to follow the channel click
  // directly.
  EXPECT_FALSE(panel.monoDownmixButton()->isEnabled());
  EXPECT_TRUE(panel.monoDownmixButton()->isChecked());
  // Forced mono is only shown, not stored. The stored false survives, which is why switching the
  // channel back on brings stereo back.
  EXPECT_FALSE(fileData.entryForFileUUID("OPENFILE").value(localData::kMonoDownmix).toBool());

  // Back to the pair; the button stores its state at once.
  channelBoxes(panel.trackRowCell(0)).at(1)->click();
  EXPECT_TRUE(panel.monoDownmixButton()->isEnabled());
  panel.monoDownmixButton()->click();
  EXPECT_TRUE(fileData.entryForFileUUID("OPENFILE").value(localData::kMonoDownmix).toBool());
  EXPECT_TRUE(panel.monoDownmixButton()->isChecked());
  // Storing the mono choice must leave the other settings in the same entry alone, here the gain
  // of 4 dB.
  EXPECT_EQ(fileData.entryForFileUUID("OPENFILE").value(localData::kGainDb).toInt(), 4);
}

TEST_F(AudioPanelWidgets, OpenFilePanelScreenshotWithOfflineFileAndKnob) {
  openFile({{localData::kGainDb, -3}});
  auto online = mediaFile({2}, true, "/media/a-cam.mov");
  giveWaveform(online);
  auto offline = mediaFile({2}, false, "/media/b-cam.mov");
  show({online, offline}, false);
  panel.applyAudioMonitoringSettings();
  EXPECT_EQ(panel.gainMeterView()->gainDb(), -3);
  EXPECT_TRUE(panel.monoDownmixButton()->isVisibleTo(&panel));
  EXPECT_FALSE(panel.playPauseButton()->isVisibleTo(&panel));
  // 40 for the panel's part, 116 for the online file and 27 for the offline one make 183, so the
  // 200 points set below show the whole panel.
  EXPECT_EQ(panel.calculatePanelHeight(), 40 + (26 + 90) + (26 + 1));
  // The knob shows while the pointer rests over the meter; some level on the bar.
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QApplication::sendEvent(panel.gainMeterView(), &enter);
  // The peak is linear: 0.2 is about -14 dB, which the meter's scale puts at roughly 0.65 of the
  // bar.
  panel.gainMeterView()->updateWithOutputPeak(0.2f);
  panel.resize(420, 200);
  clock.advance(500);
  // A full knob fade takes twelve steps of 1/60 s, about 200 ms, so it has ended within the 500
  // ms.
  EXPECT_EQ(panel.gainMeterView()->knobAlpha(), 1);
  testsupport::saveScreenshot(&panel, QStringLiteral("audio-panel-open-file-offline-and-knob"));
}

}  // namespace
