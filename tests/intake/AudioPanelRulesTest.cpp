// The audio configuration panel's decisions without a display: heights, rows, checkbox states,
// the stereo and monitoring choice, and the gain meter's arithmetic.
#include <gtest/gtest.h>

#include "AudioPanelFixtures.h"
#include "cloud/LocalFileData.h"
#include "intake/AudioPanelRules.h"

using namespace audiopanelfixtures;

namespace {

TEST(AudioPanelHeights, FullHeightsInBothModes) {
  struct Case {
    const char* name;
    QList<QBMediaFilePtr> files;
    bool pending;
    double height;
  };
  const Case cases[] = {
      // No file row for the one media file of a pending file: 40 + 10 + 2 x 40.
      {"pending, one stereo track", {mediaFile({2})}, true, 130},
      {"pending, two stereo tracks", {mediaFile({2, 2})}, true, 210},
      {"pending, one mono track", {mediaFile({1})}, true, 90},
      // The open file always shows its file rows; the offline file's track row is 1 point.
      {"open, second offline", {mediaFile({2}), mediaFile({2}, false)}, false, 40 + (26 + 10 + 80) + (26 + 1)},
      {"open, one file", {mediaFile({1})}, false, 40 + 26 + 50},
      {"pending, two files", {mediaFile({1}), mediaFile({})}, true, 40 + (26 + 50) + (26 + 1)},
      {"nothing", {}, true, 40},
  };
  for (const Case& c : cases) {
    const auto h = audiopanel::calculatePanelHeight(c.files, c.pending, 10000);
    EXPECT_DOUBLE_EQ(h.height, c.height) << c.name;
    EXPECT_FALSE(h.scrolls) << c.name;
  }
  // The open file's panel is never capped, whatever room is given.
  EXPECT_DOUBLE_EQ(audiopanel::calculatePanelHeight({mediaFile({2, 2})}, false, 50).height, 40 + 26 + 170);
}

TEST(AudioPanelHeights, CappedToTheRoomLeft) {
  // 150 points of room for 210: whole lines only (two), no closing margin, less the shortfall.
  auto capped = audiopanel::calculatePanelHeight({mediaFile({2, 2})}, true, 150);
  EXPECT_TRUE(capped.scrolls);
  EXPECT_DOUBLE_EQ(capped.height, 40 + 5 + 2 * 40 - 20);
  // Two files: room for the first's line, not for the second's file row and first line.
  capped = audiopanel::calculatePanelHeight({mediaFile({1}), mediaFile({2})}, true, 180);
  EXPECT_DOUBLE_EQ(capped.height, 40 + 26 + 5 + 40 - 20);
  // With 10 more points the first's closing margin and the second's first line go in.
  capped = audiopanel::calculatePanelHeight({mediaFile({1}), mediaFile({2})}, true, 190);
  EXPECT_DOUBLE_EQ(capped.height, 40 + (26 + 5 + 40 + 5) + (26 + 5 + 40) - 20);
  // Not even the first file row and one line fit.
  capped = audiopanel::calculatePanelHeight({mediaFile({1}), mediaFile({1})}, true, 100);
  EXPECT_DOUBLE_EQ(capped.height, 20);
  // The room comes from the files-list container less its reserve and the custom words.
  EXPECT_DOUBLE_EQ(audiopanel::availableHeight(600, 90), 600 - 299 - 90);
}

TEST(AudioPanelRows, RowHeightsAndFileRowVisibility) {
  const QList<QBMediaFilePtr> one = {mediaFile({2})};
  EXPECT_EQ(audiopanel::rowCount(one), 2);
  EXPECT_DOUBLE_EQ(audiopanel::rowHeight(one, 0), 26);
  EXPECT_DOUBLE_EQ(audiopanel::rowHeight(one, 1), 90);
  EXPECT_TRUE(audiopanel::fileRow(one, 0, true).checkboxHidden);
  EXPECT_FALSE(audiopanel::fileRowsCount(true, 1));
  EXPECT_TRUE(audiopanel::fileRowsCount(false, 1));

  const QList<QBMediaFilePtr> two = {mediaFile({2, 2}), mediaFile({2}, false), mediaFile({})};
  EXPECT_DOUBLE_EQ(audiopanel::rowHeight(two, 1), 170);
  EXPECT_DOUBLE_EQ(audiopanel::rowHeight(two, 3), 1);
  EXPECT_DOUBLE_EQ(audiopanel::rowHeight(two, 5), 1);
  const auto second = audiopanel::fileRow(two, 1, false);
  EXPECT_EQ(second.checkboxTitle, "File 2");
  EXPECT_FALSE(second.checkboxHidden);
  EXPECT_FALSE(second.checkboxEnabled);  // offline
  EXPECT_FALSE(second.relinkHidden);
  EXPECT_TRUE(audiopanel::fileRow(two, 1, true).relinkHidden);
  EXPECT_FALSE(audiopanel::fileRow(two, 2, false).checkboxEnabled);  // no audio track
  EXPECT_TRUE(audiopanel::fileRow(two, 0, false).checkboxEnabled);
}

TEST(AudioPanelRows, FileNamesAndToolTips) {
  auto same = mediaFile({1}, true, "/media/a.mov");
  auto relinked = mediaFile({1}, true, "/old/a.mov");
  relinked->setUrl(QUrl::fromLocalFile("/new/b.mov"));
  auto missing = mediaFile({1}, false, "/old/c.mov");
  auto nameless = mediaFile({1}, false, "");
  auto angle = mediaFile({1}, true, "/media/d.mov");
  angle->setFcpxMulticamAngleName("Cam B");
  const QList<QBMediaFilePtr> files = {same, relinked, missing, nameless, angle};

  EXPECT_EQ(audiopanel::fileRow(files, 0, true).name, "a.mov");
  EXPECT_EQ(audiopanel::fileRow(files, 0, true).nameToolTip, "/media/a.mov");
  EXPECT_EQ(audiopanel::fileRow(files, 1, false).name, "b.mov");
  EXPECT_EQ(audiopanel::fileRow(files, 1, false).nameToolTip, "ORIGINAL FILE:\n/old/a.mov\n\nRELINKED FILE:\n/new/b.mov");
  EXPECT_EQ(audiopanel::fileRow(files, 2, false).name, "c.mov");
  EXPECT_EQ(audiopanel::fileRow(files, 2, false).nameToolTip, "MISSING FILE:\n/old/c.mov");
  EXPECT_EQ(audiopanel::fileRow(files, 3, false).name, "Unknown file name");
  EXPECT_EQ(audiopanel::fileRow(files, 4, false).checkboxToolTip, "Multicam angle: Cam B");
  EXPECT_TRUE(audiopanel::fileRow(files, 0, false).checkboxToolTip.isEmpty());
}

TEST(AudioPanelRows, ChannelLinesOfTwoStereoTracks) {
  auto m = mediaFile({2, 2});
  setFlags(m, "10|11");
  m->audioTracks()[1]->audioChannels()[0]->setIXMLName("Boom");
  const auto row = audiopanel::trackRow({m}, 0);
  ASSERT_TRUE(row.showsChannels);
  EXPECT_DOUBLE_EQ(row.height, 170);
  ASSERT_EQ(row.lines.size(), 4u);
  const char* titles[] = {"Tk1 Ch1", "Tk1 Ch2", "Tk2 Ch1", "Tk2 Ch2"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(row.lines[k].title, titles[k]);
    EXPECT_EQ(row.lines[k].tag, k);
    EXPECT_TRUE(row.lines[k].enabled);
  }
  EXPECT_FALSE(row.lines[1].checked);
  EXPECT_DOUBLE_EQ(row.lines[1].waveformAlpha, 0.3);
  EXPECT_DOUBLE_EQ(row.lines[0].waveformAlpha, 1.0);
  EXPECT_EQ(row.lines[2].iXMLName, "Boom");
  EXPECT_TRUE(row.lines[3].iXMLName.isEmpty());

  // A lone channel cannot be switched off; an offline file builds no lines.
  EXPECT_FALSE(audiopanel::trackRow({mediaFile({1})}, 0).lines.at(0).enabled);
  const auto offline = audiopanel::trackRow({mediaFile({2}, false)}, 0);
  EXPECT_FALSE(offline.showsChannels);
  EXPECT_TRUE(offline.lines.empty());
}

TEST(AudioPanelRows, ChannelStatus) {
  struct Case {
    const char* name;
    std::vector<int> layout;
    QString flags;
    int status;
  };
  const Case cases[] = {
      {"all on", {2, 1}, "11|1", 1},       {"none on", {2, 1}, "00|0", 0},
      {"some on", {2, 1}, "10|1", -1},     {"no tracks", {}, "", 1},
      {"a track without channels", {0}, "", -1}, {"channels off and an empty track", {2, 0}, "00|", 0},
  };
  for (const Case& c : cases) {
    auto m = mediaFile(c.layout);
    if (!c.flags.isEmpty()) setFlags(m, c.flags);
    EXPECT_EQ(audiopanel::channelStatusForMediaFile(*m), c.status) << c.name;
    EXPECT_EQ(audiopanel::fileRow({m, m}, 0, true).allowsMixedState, c.status == -1) << c.name;
  }
}

TEST(AudioPanelRows, HasMultipleChannels) {
  struct Case {
    const char* name;
    QList<QBMediaFilePtr> files;
    bool multiple;
  };
  const Case cases[] = {
      {"nothing", {}, false},
      {"one mono track", {mediaFile({1})}, false},
      {"one stereo track", {mediaFile({2})}, true},
      {"two mono tracks", {mediaFile({1, 1})}, true},
      {"two files of one channel", {mediaFile({1}), mediaFile({1})}, true},
      {"no tracks", {mediaFile({})}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(audiopanel::hasMultipleChannels(c.files), c.multiple) << c.name;
}

TEST(AudioPanelMonitoring, StereoPairsAndForcedMono) {
  struct Case {
    const char* name;
    std::vector<int> layout;
    QString flags;
    bool stereo;
  };
  const Case cases[] = {
      {"both of one stereo track", {2}, "11", true},
      {"one of two", {2}, "10", false},
      {"channels 0 and 1 of four", {4}, "1100", true},
      {"channels 2 and 3", {4}, "0011", false},
      {"two tracks, one each", {1, 1}, "1|1", false},
      {"three enabled", {2, 1}, "11|1", false},
  };
  const QVariantMap storedStereo = {{localData::kMonoDownmix, false}, {localData::kGainDb, -3}};
  for (const Case& c : cases) {
    auto m = mediaFile(c.layout);
    setFlags(m, c.flags);
    EXPECT_EQ(audiopanel::isStereoAvailable({m}), c.stereo) << c.name;
    const auto settings = audiopanel::monitoringSettings({m}, storedStereo);
    EXPECT_EQ(settings.stereoAvailable, c.stereo) << c.name;
    // Mono is forced unless the enabled channels are one stereo pair.
    EXPECT_EQ(settings.mono, !c.stereo) << c.name;
    EXPECT_EQ(settings.gainDb, -3) << c.name;
  }
  // Offline media files do not count; nothing stored means stereo (when available) and 0 dB.
  auto pair = mediaFile({2});
  auto offline = mediaFile({2}, false);
  EXPECT_TRUE(audiopanel::isStereoAvailable({pair, offline}));
  const auto defaults = audiopanel::monitoringSettings({pair}, {});
  EXPECT_FALSE(defaults.mono);
  EXPECT_EQ(defaults.gainDb, 0);
  EXPECT_TRUE(audiopanel::monitoringSettings({pair}, {{localData::kMonoDownmix, true}}).mono);
}

TEST(AudioPanelRows, OverlayPositionWithoutDuration) {
  EXPECT_DOUBLE_EQ(audiopanel::overlayPosition(5000, 20000), 0.25);
  EXPECT_DOUBLE_EQ(audiopanel::overlayPosition(5000, 0), 0);
  EXPECT_DOUBLE_EQ(audiopanel::proportion(3, 0), 0);
}

TEST(GainMeterRules, ScaleTable) {
  const std::pair<double, double> table[] = {{-80, 0},     {-70, 0},    {-65, 0.0125}, {-60, 0.025}, {-50, 0.075},
                                             {-40, 0.15},  {-30, 0.3},  {-20, 0.5},    {-10, 0.75},  {-2, 0.95},
                                             {0, 1},       {3, 1}};
  for (const auto& [level, p] : table) EXPECT_NEAR(gainmeter::proportionForLevelDb(level), p, 1e-12) << level;
}

TEST(GainMeterRules, GainFromPositionAndClamping) {
  // A 224-point control: the track runs from 12 to 212, 200 points for 24 dB.
  const double w = 224;
  EXPECT_EQ(gainmeter::gainDbForPointX(0, w), -12);
  EXPECT_EQ(gainmeter::gainDbForPointX(224, w), 12);
  EXPECT_EQ(gainmeter::gainDbForPointX(112, w), 0);
  // Halves round away from zero: 12.5 dB steps of the fraction.
  EXPECT_EQ(gainmeter::gainDbForPointX(12 + 200 * 12.5 / 24, w), 1);
  EXPECT_EQ(gainmeter::gainDbForPointX(12 + 200 * 11.5 / 24, w), 0);
  EXPECT_EQ(gainmeter::gainDbForPointX(12 + 200 * 11.49 / 24, w), -1);
  EXPECT_EQ(gainmeter::clampGain(20), 12);
  EXPECT_EQ(gainmeter::clampGain(-15), -12);
  const auto g = gainmeter::geometry(w, 40, -12);
  EXPECT_DOUBLE_EQ(g.knobCenterX, 12);
  EXPECT_EQ(g.knob, QRectF(1, 9, 22, 22));
  EXPECT_EQ(g.pill, QRectF(0, 8, 224, 24));
  EXPECT_EQ(g.groove, QRectF(8, 16, 208, 8));
}

TEST(GainMeterRules, LevelRisesAtOnceAndFallsAt24DbPerSecond) {
  EXPECT_DOUBLE_EQ(gainmeter::nextDisplayedLevel(-70, 1.0f, 0), 0);
  EXPECT_NEAR(gainmeter::nextDisplayedLevel(-70, 0.1f, 0.5), -20, 1e-5);
  // A quieter peak does not pull the bar down faster than the fall.
  EXPECT_NEAR(gainmeter::nextDisplayedLevel(0, 0.01f, 0.5), -12, 1e-12);
  EXPECT_NEAR(gainmeter::nextDisplayedLevel(-30, 0.01f, 0.1), -32.4, 1e-12);

  // Silence at 60 updates a second takes the bar from 0 dB to the floor in just under 3 s.
  double level = 0;
  int updates = 0;
  while (level > gainmeter::kFloorDb) {
    level = gainmeter::nextDisplayedLevel(level, 0.0f, 1.0 / 60.0);
    ++updates;
  }
  const double seconds = updates / 60.0;
  EXPECT_LT(seconds, 3.0);
  EXPECT_GT(seconds, 2.9);
  EXPECT_DOUBLE_EQ(level, -70);
}

TEST(GainMeterRules, KnobTextAndFadeSteps) {
  EXPECT_EQ(gainmeter::knobText(-3), QString::fromUtf8("\u22123"));
  EXPECT_EQ(gainmeter::knobText(0), "0");
  EXPECT_EQ(gainmeter::knobText(5), "+5");
  EXPECT_EQ(gainmeter::knobText(12), "+12");
  // A full fade takes twelve 1/60 s steps and stops on its target.
  double alpha = 0;
  int steps = 0;
  while (alpha < 1) {
    alpha = gainmeter::stepKnobAlpha(alpha, 1, gainmeter::kKnobFadeInterval);
    ++steps;
  }
  EXPECT_EQ(steps, 12);
  EXPECT_DOUBLE_EQ(gainmeter::stepKnobAlpha(0.05, 0, gainmeter::kKnobFadeInterval), 0);
}

}  // namespace
