/*
 * Runs the linked benchmarks under a QGuiApplication, whose clipboard the paste benchmark uses.
 */
#include "../BenchMain.h"
#include <benchmark/benchmark.h>

#include <QGuiApplication>

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
