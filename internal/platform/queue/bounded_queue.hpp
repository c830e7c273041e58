// A bounded, blocking first-in first-out queue of signed 64-bit integers that
// any number of threads may use at once.
//
// The capacity is fixed at construction. Put blocks while the queue is full
// and Take while it is empty, so a queue that starts empty works as a counting
// semaphore of `capacity` slots: putting an entry takes a slot, taking one
// gives it back.
//
//   platform::queue::BoundedQueue slots(4);
//   slots.Put(1);            // take a slot (blocks when all 4 are taken)
//   ... run the process ...
//   (void)slots.Take();      // give it back
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::queue {

class BoundedQueue {
 public:
  // An empty queue holding at most `capacity` entries. A capacity of 0 is
  // raised to 1, since a queue that can hold nothing would block every Put
  // for ever.
  explicit BoundedQueue(std::size_t capacity);

  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Appends `value`, waiting while the queue is full.
  void Put(std::int64_t value);
  // Removes and returns the oldest entry, waiting while the queue is empty.
  [[nodiscard]] std::int64_t Take();

  // Appends `value` if there is room; returns false (queue unchanged) if full.
  [[nodiscard]] bool TryPut(std::int64_t value);
  // Removes and returns the oldest entry; nullopt (queue unchanged) if empty.
  [[nodiscard]] std::optional<std::int64_t> TryTake();

  // The fixed capacity.
  [[nodiscard]] std::size_t capacity() const { return ring_.size(); }
  // The number of entries at this moment (may change as soon as it returns).
  [[nodiscard]] std::size_t size() const;

 private:
  void PushLocked(std::int64_t value);
  std::int64_t PopLocked();

  mutable std::mutex mu_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::vector<std::int64_t> ring_;  // fixed size: the capacity
  std::size_t head_ = 0;            // index of the oldest entry
  std::size_t count_ = 0;           // entries in use
};

}  // namespace platform::queue
