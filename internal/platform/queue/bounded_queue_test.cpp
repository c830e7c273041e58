#include "internal/platform/queue/bounded_queue.hpp"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace platform::queue {
namespace {

TEST(BoundedQueueTest, FirstInFirstOutWithinCapacity) {
  BoundedQueue q(3);
  EXPECT_EQ(q.capacity(), 3u);
  EXPECT_EQ(q.size(), 0u);
  EXPECT_EQ(q.TryTake(), std::nullopt);
  EXPECT_TRUE(q.TryPut(1));
  EXPECT_TRUE(q.TryPut(2));
  EXPECT_TRUE(q.TryPut(3));
  EXPECT_FALSE(q.TryPut(4));
  EXPECT_EQ(q.size(), 3u);
  EXPECT_EQ(q.Take(), 1);
  q.Put(-5);  // wraps around the end of the ring
  EXPECT_EQ(q.TryTake(), 2);
  EXPECT_EQ(q.Take(), 3);
  EXPECT_EQ(q.Take(), -5);
  EXPECT_EQ(q.size(), 0u);
}

TEST(BoundedQueueTest, ZeroCapacityIsRaisedToOne) {
  BoundedQueue q(0);
  EXPECT_EQ(q.capacity(), 1u);
  EXPECT_TRUE(q.TryPut(7));
  EXPECT_FALSE(q.TryPut(8));
  EXPECT_EQ(q.Take(), 7);
}

TEST(BoundedQueueTest, MatchesADequeOverARandomSequence) {
  // Many wrap-arounds of the ring against a plain deque of the same capacity.
  for (std::size_t capacity : {1u, 2u, 5u, 16u}) {
    SCOPED_TRACE(capacity);
    BoundedQueue q(capacity);
    std::deque<std::int64_t> model;
    std::mt19937 rng(static_cast<unsigned>(capacity));
    for (std::int64_t i = 0; i < 5000; ++i) {
      if (rng() % 2 == 0) {
        const bool room = model.size() < capacity;
        ASSERT_EQ(q.TryPut(i), room);
        if (room) model.push_back(i);
      } else {
        const std::optional<std::int64_t> got = q.TryTake();
        if (model.empty()) {
          ASSERT_EQ(got, std::nullopt);
        } else {
          ASSERT_EQ(got, model.front());
          model.pop_front();
        }
      }
      ASSERT_EQ(q.size(), model.size());
    }
  }
}

// True when thread `tid` of this process sleeps in a futex wait, where a
// thread blocked on a condition variable (or a contended mutex) sleeps, as
// /proc/self/task/<tid> shows it: state "S" and the system call it is in.
bool SleepsInFutexWait(pid_t tid) {
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  std::ifstream stat_file(task + "/stat");
  std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  // "<tid> (<name>) <state> ...": the name may hold blanks and parentheses.
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat.size() || stat[name_end + 2] != 'S') return false;
  // Where the kernel does not show system calls, the sleeping state alone
  // tells: the thread has nothing else to sleep in.
  std::ifstream syscall_file(task + "/syscall");
  if (!syscall_file.is_open()) return true;
  long number = -1;
  return static_cast<bool>(syscall_file >> number) && number == SYS_futex;
}

// Runs `call` in a thread of its own, to see whether it blocks.
class BlockingCall {
 public:
  explicit BlockingCall(std::function<void()> call)
      : thread_([this, call = std::move(call)] {
          tid_ = gettid();
          started_ = true;
          call();
          returned_ = true;
        }) {}
  ~BlockingCall() {
    if (thread_.joinable()) thread_.join();
  }

  // Waits until the call has either returned or put its thread to sleep
  // without returning; true for the second. Nothing else in the thread
  // sleeps, and no other thread holds the queue's lock meanwhile, so a
  // sleeping thread is one that waits inside the queue.
  bool Blocks() {
    for (;;) {
      if (returned_) return false;
      if (started_ && SleepsInFutexWait(tid_)) return !returned_;
      std::this_thread::yield();
    }
  }
  // Waits for the call to return.
  void Join() { thread_.join(); }
  [[nodiscard]] bool returned() const { return returned_; }

 private:
  std::atomic<pid_t> tid_{0};
  std::atomic<bool> started_{false};
  std::atomic<bool> returned_{false};
  std::thread thread_;
};

TEST(BoundedQueueTest, PutBlocksWhileFullAndTakeWhileEmpty) {
  BoundedQueue q(1);
  q.Put(1);
  BlockingCall put([&] { q.Put(2); });
  EXPECT_TRUE(put.Blocks()) << "Put returned while the queue was full";
  EXPECT_EQ(q.Take(), 1);
  put.Join();
  EXPECT_TRUE(put.returned());
  EXPECT_EQ(q.Take(), 2);

  std::atomic<std::int64_t> taken{-1};
  BlockingCall take([&] { taken = q.Take(); });
  EXPECT_TRUE(take.Blocks()) << "Take returned while the queue was empty";
  EXPECT_EQ(taken.load(), -1);
  q.Put(3);
  take.Join();
  EXPECT_EQ(taken.load(), 3);
}

TEST(BoundedQueueTest, ManyProducersAndConsumersAtOnce) {
  constexpr int kProducers = 4;
  constexpr int kConsumers = 4;
  constexpr std::int64_t kPerProducer = 5000;
  constexpr std::int64_t kStride = 1000000;
  BoundedQueue q(3);  // small, so both sides block often

  std::vector<std::vector<std::int64_t>> got(kConsumers);
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&q, p] {
      for (std::int64_t i = 0; i < kPerProducer; ++i) q.Put(p * kStride + i);
    });
  }
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([&q, &got, c] {
      for (std::int64_t i = 0; i < kProducers * kPerProducer / kConsumers; ++i) got[c].push_back(q.Take());
    });
  }
  for (auto& t : threads) t.join();

  // Every entry arrives exactly once, and each consumer sees the entries of
  // one producer in the order they were put.
  std::vector<std::int64_t> all;
  for (int c = 0; c < kConsumers; ++c) {
    std::vector<std::int64_t> last(kProducers, -1);
    for (std::int64_t v : got[c]) {
      const std::int64_t p = v / kStride;
      ASSERT_GT(v % kStride, last[p]) << "consumer " << c << " saw producer " << p << " out of order";
      last[p] = v % kStride;
      all.push_back(v);
    }
  }
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), std::size_t(kProducers * kPerProducer));
  for (int p = 0; p < kProducers; ++p) {
    for (std::int64_t i = 0; i < kPerProducer; ++i) {
      ASSERT_EQ(all[std::size_t(p * kPerProducer + i)], p * kStride + i);
    }
  }
  EXPECT_EQ(q.size(), 0u);
}

TEST(BoundedQueueTest, AsSemaphoreNeverGrantsMoreSlotsThanItsCapacity) {
  constexpr std::size_t kSlots = 3;
  BoundedQueue slots(kSlots);
  std::atomic<int> in_use{0};
  std::atomic<int> most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        slots.Put(t);
        const int now = ++in_use;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        --in_use;
        (void)slots.Take();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(most.load(), int(kSlots));
  EXPECT_GE(most.load(), 1);
  EXPECT_EQ(slots.size(), 0u);
}

}  // namespace
}  // namespace platform::queue
