/*
 * Hands out aligned buffers of one size and keeps returned ones for reuse, with the free list and
 * the counts guarded by one mutex.
 */
#include "platform/media/FrameBufferPool.h"

#include <cstdlib>
#include <new>

std::shared_ptr<FrameBufferPool> FrameBufferPool::make(size_t bufferBytes, int limit) {
  if (bufferBytes == 0 || limit < 1) return nullptr;
  // The constructor is private, so make_shared could not call it.
  return std::shared_ptr<FrameBufferPool>(new FrameBufferPool(bufferBytes, limit));
}

FrameBufferPool::~FrameBufferPool() = default;

void FrameBufferPool::Free::operator()(uint8_t* p) const { std::free(p); }

uint8_t* FrameBufferPool::take() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!free_.empty()) {
    uint8_t* buffer = free_.back().release();
    free_.pop_back();
    ++out_;
    return buffer;
  }
  // With the free list empty, each existing buffer is out, so out_ is the number that exist. made_
  // would not do, as it still counts released ones.
  if (out_ >= limit_) return nullptr;
  // Rounded up to the alignment, as aligned_alloc asks.
  const size_t bytes = (bufferBytes_ + kAlignment - 1) / kAlignment * kAlignment;
  auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(kAlignment, bytes));
  if (!buffer) return nullptr;
  ++made_;
  ++out_;
  return buffer;
}

void FrameBufferPool::giveBack(uint8_t* buffer) {
  if (!buffer) return;
  std::lock_guard<std::mutex> guard(mutex_);
  --out_;
  free_.emplace_back(buffer);
}

void FrameBufferPool::releaseFree() {
  // Declared before the guard, so it is destroyed after the unlock and the memory is freed outside
  // the lock.
  std::vector<std::unique_ptr<uint8_t, Free>> released;
  std::lock_guard<std::mutex> guard(mutex_);
  released.swap(free_);
}

int FrameBufferPool::buffersMade() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return made_;
}

int FrameBufferPool::buffersOut() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return out_;
}
