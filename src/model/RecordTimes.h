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

// A record's time property whose changes are counted: the setter notes a change only when the
// value moves.
#define QB_COUNTED_TIME_PROPERTY(name, setter)     \
 public:                                           \
  const int64_t& name() const { return m_##name; } \
  void setter(const int64_t& value) {              \
    if (m_##name == value) return;                 \
    m_##name = value;                              \
    recordtimes::noteChange();                     \
  }                                                \
                                                   \
 private:                                          \
  int64_t m_##name{0};
