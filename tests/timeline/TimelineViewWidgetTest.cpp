// The timeline view painting the manager's scene 1920 points wide, at both ends of a two-hour file
// at 25 and 59.94 frames a second, with the combined waveform. Screenshots for review.
#include "TimelineFixture.h"
#include "support/TestSupport.h"
#include "timeline/QBTimeline.h"
#include "timeline/QBTimelineWaveformTileLayer.h"

#include <QImage>

#include <cmath>

namespace {

struct Rate {
  const char* name;
  MediaTime frameDuration;
};

class TimelineViewWidget : public ::testing::TestWithParam<Rate>, public TwoHourTimelineFile {
 protected:
  TimelineViewWidget() : TwoHourTimelineFile(GetParam().frameDuration) {
    view_.resize(1920, 160);
    view_.setManager(&timeline_);
    bindTo(&view_, &view_);
    // The combined waveform: 50 values a second.
    std::vector<float> values(size_t(7200 * 50));
    for (size_t i = 0; i < values.size(); ++i) values[i] = 20.0f + 15.0f * float(std::sin(double(i) / 4.0));
    state_.setWaveformCombinedData(QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(float))));
    state_.setWaveformCombinedSampleCount(qint64(values.size()));
    state_.setWaveformCombinedMax(35.0f);
  }
  ~TimelineViewWidget() override { QCoreApplication::sendPostedEvents(); }

  // Places the playhead at a time and waits for the waveform tiles.
  void showAt(int64_t milliseconds) {
    timeline_.resetTimelineStateForCurrentFile();
    timeline_.invalidateTimelinePosition();
    timeline_.updateTimelinePosition(MediaTime::make(milliseconds, 1000));
    timeline_.redrawVisibleWaveformTiles();
    ASSERT_TRUE(testsupport::waitUntil([&] {
      for (const auto& [index, layer] : timeline_.timelineWaveformTileLayersVisible())
        if (layer->pendingRenders() > 0) return false;
      return true;
    }));
    view_.show();
  }

  QBTimeline view_;
};

TEST_P(TimelineViewWidget, PaintsTheSceneUnderTheFixedPlayheadAtBothEnds) {
  const double width = timelinegeometry::timelineWidthForDuration(2 * 3600 * 1000, GetParam().frameDuration);
  for (const auto& [where, ms] : {std::pair<const char*, int64_t>{"start", 0}, {"end", 2 * 3600 * 1000}}) {
    showAt(ms);
    EXPECT_DOUBLE_EQ(view_.width(), width);
    EXPECT_DOUBLE_EQ(view_.origin(), 960 - timeline_.timelineXForMilliseconds(ms));
    const QImage image = view_.grab().toImage();
    // The playhead in the middle; outside the file (left of the start, right of the end) nothing.
    EXPECT_EQ(image.pixelColor(960, 5), QColor(255, 59, 48)) << where;
    const int outside = ms == 0 ? 100 : 1800;
    EXPECT_EQ(image.pixelColor(outside, 140), QColor(Qt::black)) << where;
    EXPECT_FALSE(testsupport::saveScreenshot(&view_, QStringLiteral("timeline-%1-%2").arg(QString::fromLatin1(GetParam().name), QString::fromLatin1(where)))
                     .isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, TimelineViewWidget,
                         ::testing::Values(Rate{"25fps", MediaTime::make(1, 25)}, Rate{"5994fps", MediaTime::make(1001, 60000)}),
                         [](const ::testing::TestParamInfo<Rate>& info) { return std::string(info.param.name); });

}  // namespace
