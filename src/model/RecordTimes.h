#pragma once

#include <atomic>
#include <cstdint>

// A count of the changes made to the times of words (start, end) and caption pages (start and end
// frames), in any record. Records are changed in place by many edits (a retimed word, a dragged
// page edge, a restore); what is derived from their times and kept (the timeline's index of the
// frames where words cannot be added) notes the count it was made at and is made again once the
// count has moved, whichever edit moved it.
namespace recordtimes {

inline std::atomic<uint64_t> changeCount{0};

inline void noteChange() { changeCount.fetch_add(1, std::memory_order_relaxed); }
inline uint64_t revision() { return changeCount.load(std::memory_order_relaxed); }

}  // namespace recordtimes
