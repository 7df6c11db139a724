// Built-in templates are made anew on every request, and every lookup by uuid builds all of them
// (opening the files list names each file's style this way). These figures show what that costs.

#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionTemplateFile.h"

#include <benchmark/benchmark.h>

namespace {

void BM_BuiltInTemplates(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(QBOpenCaptionTemplate::builtInTemplates());
}
BENCHMARK(BM_BuiltInTemplates);

void BM_BuiltInTemplateWithUUID(benchmark::State& state) {
  const QString uuid = QStringLiteral("open-basic-words");  // the last one
  for (auto _ : state) benchmark::DoNotOptimize(QBOpenCaptionTemplate::builtInTemplateWithUUID(uuid));
}
BENCHMARK(BM_BuiltInTemplateWithUUID);

void BM_SerializedDictionary(benchmark::State& state) {
  const auto t = QBOpenCaptionTemplate::socialBroTemplate();
  for (auto _ : state) benchmark::DoNotOptimize(t->serializedDictionary());
}
BENCHMARK(BM_SerializedDictionary);

void BM_TemplateFromDictionary(benchmark::State& state) {
  const auto dictionary = QBOpenCaptionTemplate::socialBroTemplate()->serializedDictionary();
  for (auto _ : state) benchmark::DoNotOptimize(QBOpenCaptionTemplate::templateFromDictionary(dictionary));
}
BENCHMARK(BM_TemplateFromDictionary);

void BM_ReadTemplateFileData(benchmark::State& state) {
  const QByteArray data = QBOpenCaptionTemplateFile::fileData(*QBOpenCaptionTemplate::socialBroTemplate());
  for (auto _ : state) benchmark::DoNotOptimize(QBOpenCaptionTemplateFile::readData(data));
}
BENCHMARK(BM_ReadTemplateFileData);

}  // namespace

BENCHMARK_MAIN();
