// Heap settings for Nivora's programs, made before main runs (linked into each program as an
// object file, so nothing has to remember to call it).
//
// By default the C library hands memory at the top of the heap back to the system as soon as more
// than 128 KiB lies free there, and moves its threshold for giving large blocks their own mapping
// up and down as the program runs. Work that builds a few megabytes of small records and drops the
// previous set each time (the caption timings of a two-hour file, a files list of thousands of
// records, the database client's queued events) then gives those pages back and faults them in
// again on the next round; on a virtual machine the faults can cost more than the work. Up to
// 128 MiB may stay free at the top of the heap, the heap grows 16 MiB at a time, and only blocks of
// 32 MiB or more (the library's own ceiling for its moving threshold, which setting any of these
// fixes) get their own mapping.
#if defined(__GLIBC__)
#include <malloc.h>

namespace {

struct AllocatorTuning {
  AllocatorTuning() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
  }
};

const AllocatorTuning tuning;

}  // namespace
#endif
