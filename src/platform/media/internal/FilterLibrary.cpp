/*
 * Binds eight libavfilter functions at run time through dlopen and dlsym and hands them out as one
 * table of pointers. The table is built on the first request and kept, so a failed attempt is not
 * repeated: later calls get the same empty table.
 */
#include "FilterLibrary.h"

#include <QDebug>

#include <type_traits>

#include <dlfcn.h>

namespace ff {

namespace {

FilterLibrary open() {
  FilterLibrary lib;
  const char* name = "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR);
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    qWarning().noquote() << "media: cannot open" << name << "for playback at other rates:" << dlerror();
    return lib;
  }
  bool complete = true;
  auto find = [&](auto& slot, const char* symbol) {
    // The cast takes the slot's type, so the symbol must name the very function that slot was
    // declared from.
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, symbol));
    complete = complete && slot != nullptr;
  };
  find(lib.graphAlloc, "avfilter_graph_alloc");
  find(lib.graphFree, "avfilter_graph_free");
  find(lib.graphCreateFilter, "avfilter_graph_create_filter");
  find(lib.graphConfig, "avfilter_graph_config");
  find(lib.getByName, "avfilter_get_by_name");
  find(lib.link, "avfilter_link");
  find(lib.bufferSourceAddFrame, "av_buffersrc_add_frame");
  // isLoaded() tests this pointer alone, which is why a partly filled table is never returned.
  find(lib.bufferSinkGetFrame, "av_buffersink_get_frame");
  if (!complete) {
    qWarning().noquote() << "media:" << name << "lacks a function playback at other rates needs";
    return FilterLibrary();  // the handle stays open: nothing of it is used
  }
  return lib;
}

}  // namespace

const FilterLibrary& filterLibrary() {
  static const FilterLibrary lib = open();
  return lib;
}

}  // namespace ff
