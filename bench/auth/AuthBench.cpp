// Password hashing of local accounts: Argon2id at the interactive limits, as account creation
// (hash) and every password sign-in (verify) run it on a worker thread.
#include "platform/auth/AuthCrypto.h"

#include <benchmark/benchmark.h>

namespace {

const QByteArray kPassword = QByteArrayLiteral("correct horse battery 1");

void BM_Argon2idHash(benchmark::State& state) {
  for (auto _ : state) {
    auto hash = auth::crypto::hashPassword(kPassword);
    benchmark::DoNotOptimize(hash);
    if (!hash) state.SkipWithError("hashing failed");
  }
}
BENCHMARK(BM_Argon2idHash)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Argon2idVerify(benchmark::State& state) {
  const auto hash = auth::crypto::hashPassword(kPassword);
  if (!hash) {
    state.SkipWithError("hashing failed");
    return;
  }
  for (auto _ : state) {
    const bool ok = auth::crypto::verifyPassword(*hash, kPassword);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("the password did not verify");
  }
}
BENCHMARK(BM_Argon2idVerify)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
