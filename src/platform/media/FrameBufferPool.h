#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Buffers of one size for frames, reused from frame to frame instead of allocated for each. At
// most `limit` exist at once: a take beyond that gets none, so that a pipeline that forgets to
// give frames back fails at once instead of growing without end. A buffer returns to the pool when
// its last holder lets go, which may be after the pool's owner is gone (an encoder that still
// holds a frame): the pool lives as long as any of its buffers.
class FrameBufferPool : public std::enable_shared_from_this<FrameBufferPool> {
 public:
  // Buffers are aligned to kAlignment bytes.
  static constexpr size_t kAlignment = 64;

  static std::shared_ptr<FrameBufferPool> make(size_t bufferBytes, int limit);
  ~FrameBufferPool();
  FrameBufferPool(const FrameBufferPool&) = delete;
  FrameBufferPool& operator=(const FrameBufferPool&) = delete;

  // A free buffer, or a new one while fewer than `limit` exist; null at the limit or when memory
  // runs short. Any thread.
  uint8_t* take();
  // Gives back a buffer that take() handed out. Any thread.
  void giveBack(uint8_t* buffer);
  // Frees the buffers not in use (at the end of a job, so that an idle pool holds no memory); takes
  // after it make buffers anew, within the same limit.
  void releaseFree();

  size_t bufferBytes() const { return bufferBytes_; }
  int limit() const { return limit_; }
  // Buffers made so far (each is made once and then reused until released).
  int buffersMade() const;
  // Buffers handed out and not yet given back.
  int buffersOut() const;

 private:
  FrameBufferPool(size_t bufferBytes, int limit) : bufferBytes_(bufferBytes), limit_(limit) {}
  struct Free {
    void operator()(uint8_t* p) const;
  };
  const size_t bufferBytes_;
  const int limit_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<uint8_t, Free>> free_;
  int made_ = 0;
  int out_ = 0;
};
