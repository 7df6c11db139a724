#pragma once
// libavfilter, opened the first time a filter graph is made. Only playback at a rate other than 1
// uses it (atempo keeps the pitch), and linking it would load some thirty more shared libraries
// (the dependencies of its filters) at every start of the program.

#include <cstdint>  // before FFmpeg's headers, which need its constant macros in C++

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace ff {

struct FilterLibrary {
  decltype(&avfilter_graph_alloc) graphAlloc = nullptr;
  decltype(&avfilter_graph_free) graphFree = nullptr;
  decltype(&avfilter_graph_create_filter) graphCreateFilter = nullptr;
  decltype(&avfilter_graph_config) graphConfig = nullptr;
  decltype(&avfilter_get_by_name) getByName = nullptr;
  decltype(&avfilter_link) link = nullptr;
  decltype(&av_buffersrc_add_frame) bufferSourceAddFrame = nullptr;
  decltype(&av_buffersink_get_frame) bufferSinkGetFrame = nullptr;
  // Every function found: the library opened.
  bool isLoaded() const { return bufferSinkGetFrame != nullptr; }
};

// The library of the major version the program was built against, opened once (thread-safe);
// not loaded (and one log line) when it cannot be opened or lacks a function.
const FilterLibrary& filterLibrary();

}  // namespace ff
