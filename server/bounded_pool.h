// A few threads of their own and a queue of at most `capacity` waiting
// jobs: a job offered when the queue is full is refused at once, so that a
// flood of slow work (password hashes) is turned away instead of piling up
// in front of everything else.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

// How the pool's threads are scheduled against the rest of the process.
enum class PoolPriority {
  normal,      // as the thread that made the pool
  background,  // the lowest: CPU-bound batch work (nice 19), run when nothing else wants the CPU
};

class BoundedPool {
 public:
  BoundedPool(std::size_t threads, std::size_t capacity,
              PoolPriority priority = PoolPriority::normal);
  ~BoundedPool();  // ends the jobs running, drops the waiting ones
  BoundedPool(const BoundedPool&) = delete;
  BoundedPool& operator=(const BoundedPool&) = delete;

  // Queues the job; false (and the job not kept) when the queue is full.
  bool try_post(std::function<void()> job);

 private:
  void run(PoolPriority priority);
  std::size_t capacity_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

// The threads for background work of `wanted` threads on `cores` cores:
// always fewer than the cores (one at least), so that one core is left for
// everything else even while every one of them is busy.
std::size_t background_threads(int wanted, unsigned cores);

}  // namespace server
