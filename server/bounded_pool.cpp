#include "server/bounded_pool.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace server {

namespace {

// Lowers the calling thread only (Linux schedules threads one by one): the
// batch policy, which does not preempt others on waking, at the lowest nice.
// Lowering needs no privilege; where it is refused the thread runs as it is.
void lower_this_thread() {
  const sched_param none{};
  sched_setscheduler(0, SCHED_BATCH, &none);
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}

}  // namespace

BoundedPool::BoundedPool(std::size_t threads, std::size_t capacity, PoolPriority priority)
    : capacity_(capacity) {
  for (std::size_t i = 0; i < threads; ++i)
    threads_.emplace_back([this, priority] { run(priority); });
}

BoundedPool::~BoundedPool() {
  {
    const std::lock_guard hold(lock_);
    ending_ = true;
    jobs_.clear();
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool BoundedPool::try_post(std::function<void()> job) {
  {
    const std::lock_guard hold(lock_);
    if (ending_ || jobs_.size() >= capacity_) return false;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

void BoundedPool::run(PoolPriority priority) {
  if (priority == PoolPriority::background) lower_this_thread();
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock hold(lock_);
      ready_.wait(hold, [this] { return ending_ || !jobs_.empty(); });
      if (ending_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

std::size_t background_threads(int wanted, unsigned cores) {
  const std::size_t most = cores > 1 ? cores - 1 : 1;
  return std::clamp<std::size_t>(wanted > 0 ? static_cast<std::size_t>(wanted) : 1, 1, most);
}

}  // namespace server
