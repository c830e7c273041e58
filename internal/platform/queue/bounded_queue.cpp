/*
 * A ring under one mutex carries entries from putting threads to taking threads. Each successful
 * put or take changes the ring through PushLocked or PopLocked, then wakes one waiter of the
 * opposite kind after the lock is released. Those two helpers check nothing, so the caller must
 * hold the lock and have seen room or an entry.
 */
#include "internal/platform/queue/bounded_queue.hpp"

namespace platform::queue {

BoundedQueue::BoundedQueue(std::size_t capacity) : ring_(capacity == 0 ? 1 : capacity) {}

void BoundedQueue::PushLocked(std::int64_t value) {
  // With capacity 3, head_ 1 and count_ 2, the entry goes to slot 0.
  ring_[(head_ + count_) % ring_.size()] = value;
  ++count_;
}

std::int64_t BoundedQueue::PopLocked() {
  const std::int64_t value = ring_[head_];
  head_ = (head_ + 1) % ring_.size();
  --count_;
  return value;
}

void BoundedQueue::Put(std::int64_t value) {
  {
    std::unique_lock<std::mutex> lock(mu_);
    // The test is repeated after each wake-up, since another thread may have taken the room first.
    not_full_.wait(lock, [this] { return count_ < ring_.size(); });
    PushLocked(value);
  }
  not_empty_.notify_one();
}

std::int64_t BoundedQueue::Take() {
  std::int64_t value;
  {
    std::unique_lock<std::mutex> lock(mu_);
    not_empty_.wait(lock, [this] { return count_ > 0; });
    value = PopLocked();
  }
  not_full_.notify_one();
  return value;
}

bool BoundedQueue::TryPut(std::int64_t value) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (count_ == ring_.size()) return false;
    PushLocked(value);
  }
  not_empty_.notify_one();
  return true;
}

std::optional<std::int64_t> BoundedQueue::TryTake() {
  std::int64_t value;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (count_ == 0) return std::nullopt;
    value = PopLocked();
  }
  not_full_.notify_one();
  return value;
}

std::size_t BoundedQueue::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return count_;
}

}  // namespace platform::queue
