// The open file's audio panel during playback: what one display refresh costs it with 16 audio
// tracks. Each refresh reads the output peaks of the 16 tap mixers up to the item time, moves the
// gain meter's level and repaints the meter (drawn into an image, as the window would draw it).
// The level is kept moving, so every refresh repaints. Target: under 0.5 ms.

#include "state/AppState.h"
#include "cloud/MediaFileHelpers.h"
#include "intake/QBAudioConfigurationViewController.h"
#include "intake/ui/QBAudioGainMeterView.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBMediaFile.h"
#include "platform/media/MediaAsset.h"
#include "playback/QBAudioTapMixer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QString g_input;
constexpr int kTracks = 16;

bool makeInput(const QString& path) {
  QProcess p;
  p.start("ffmpeg", QStringList{"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=48000:duration=2", "-ac", "2", path});
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One media file of 16 stereo tracks, each with its own tap mixer.
QBMediaFilePtr sixteenTracks() {
  const MediaAssetPtr asset = MediaAsset::assetWithPath(g_input);
  const auto audio = asset ? asset->tracksWithMediaType(MediaType::Audio) : std::vector<AssetTrackPtr>{};
  if (audio.empty()) return nullptr;
  auto media = std::make_shared<QBMediaFile>();
  QList<QBAudioTrackPtr> tracks;
  for (int t = 0; t < kTracks; ++t) {
    auto track = std::make_shared<QBAudioTrack>();
    track->setAssetTrack(audio.front());
    QList<QBAudioChannelPtr> channels;
    for (int c = 0; c < 2; ++c) {
      auto channel = std::make_shared<QBAudioChannel>();
      channel->setParentAudioTrack(track);
      channels << channel;
    }
    track->setAudioChannels(channels);
    tracks << track;
  }
  media->setAudioTracks(tracks);
  media->setMediaOnline(true);
  media->setUrl(QUrl::fromLocalFile(g_input));
  MediaFileHelpers::createAudioMixForMediaFiles({media});
  return media;
}

void meterRefresh(benchmark::State& state) {
  const QBMediaFilePtr media = sixteenTracks();
  if (!media) {
    state.SkipWithError("no audio track in the input");
    return;
  }
  AppState ad;
  QBAudioConfigurationViewController panel;
  QBAudioConfigurationViewController::Services services;
  services.ad = &ad;
  panel.setServices(services);
  panel.setMediaFiles({media});
  panel.resize(320, 400);
  panel.show();
  QBAudioGainMeterView* meter = panel.gainMeterView();
  QImage image(meter->size() * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  double itemTime = 0;
  int frame = 0;
  for (auto _ : state) {
    itemTime += 1.0 / 60.0;
    panel.updateAudioMeterAtItemTime(itemTime);
    // The mixers hold no peaks without playback: a level that rises every few frames stands in
    // for the speech they would report, so every refresh has a new level to draw.
    meter->updateWithOutputPeak(frame++ % 4 == 0 ? 0.8f : 0.0f);
    image.fill(Qt::transparent);
    meter->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  g_input = dir.filePath("tone.wav");
  if (!makeInput(g_input)) {
    std::fprintf(stderr, "cannot make the input with ffmpeg\n");
    return 1;
  }
  benchmark::RegisterBenchmark("MeterRefresh/16tracks", meterRefresh)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
