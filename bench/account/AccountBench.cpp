// One frame of the sign-in screen's logo at 1440 × 900, as the view paints it 60 times a second
// while the blocks fly: the facets of the three blocks projected, shaded, ordered and drawn with
// antialiasing over the background. Mid-flight (t = 0.8 s), when every block tumbles, and landed.

#include "../BenchMain.h"
#include "account/LogoScene.h"
#include "platform/system/MainQueue.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

void logoFrame(benchmark::State& state, qint64 msIntoFlight) {
  VirtualClock clock(1'000'000);
  LogoScene scene;
  scene.setViewSize(1440, 900);
  scene.setBrandColour(QColor(94, 92, 230));
  scene.prepare();
  clock.advance(0);
  scene.flyIn(nullptr);
  clock.advance(logo::kRequestDelayMs);
  scene.didRenderFrame();
  clock.advance(msIntoFlight);
  QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
  const QColor background(46, 46, 46);
  for (auto _ : state) {
    QPainter painter(&image);
    painter.fillRect(image.rect(), background);
    scene.paint(painter, QSizeF(1440, 900));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_LogoFrameMidFlight(benchmark::State& state) { logoFrame(state, 800); }
void BM_LogoFrameLanded(benchmark::State& state) { logoFrame(state, 5000); }

}  // namespace

BENCHMARK(BM_LogoFrameMidFlight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogoFrameLanded)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
