// One pass of the pending list's busy/error rules over 500 pending files of 8 channels each (one
// media file, one track), with every channel enabled but silent except the last: the audible-audio
// search walks all of them. Target: under 2 ms.
#include "../BenchMain.h"
#include "state/AppState.h"
#include "intake/IntakeController.h"
#include "intake/PendingListRules.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

std::vector<QBFilePendingPtr> makeFiles(int files, int channels) {
  std::vector<QBFilePendingPtr> list;
  for (int f = 0; f < files; ++f) {
    auto track = std::make_shared<QBAudioTrack>();
    for (int c = 0; c < channels; ++c) {
      auto channel = std::make_shared<QBAudioChannel>();
      channel->setWaveformMax(c == channels - 1 ? -20.0f : -70.0f);
      track->audioChannels() << channel;
    }
    auto media = std::make_shared<QBMediaFile>();
    media->audioTracks() << track;
    auto pending = std::make_shared<QBFilePending>();
    pending->mediaFiles() << media;
    list.push_back(pending);
  }
  return list;
}

void BM_RefreshBusyErrorStatus(benchmark::State& state) {
  const std::vector<QBFilePendingPtr> files = makeFiles(static_cast<int>(state.range(0)), 8);
  pendinglist::GateState gates;
  gates.userStatus = 30;
  gates.externalServiceStatus = 1;
  gates.isConnected = true;
  bool showing = false;
  for (auto _ : state) {
    const pendinglist::BusyErrorStatus status = pendinglist::evaluateBusyErrorStatus(files, gates, showing);
    showing = status.isShowingWaveformsIndicator;
    benchmark::DoNotOptimize(status.transcribeEnabled);
  }
}
BENCHMARK(BM_RefreshBusyErrorStatus)->Arg(500)->Unit(benchmark::kMicrosecond);

// The same through the controller: the call posts its work to the main queue, which runs it and
// tells the (empty) table model that every row changed.
void BM_ControllerRefreshBusyErrorStatus(benchmark::State& state) {
  AppState ad;
  ad.setFilesPending(makeFiles(static_cast<int>(state.range(0)), 8));
  ad.setIsConnected(true);
  ad.setUserStatus(30);
  IntakeController intake(ad);
  for (auto _ : state) {
    intake.refreshBusyErrorStatus();
    QCoreApplication::sendPostedEvents();
  }
}
BENCHMARK(BM_ControllerRefreshBusyErrorStatus)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QCoreApplication>(argc, argv); }
