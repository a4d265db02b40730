/*
 * Worker threads take jobs from one queue in the order posted. One lock guards the queue and the
 * ending flag, and is released before a job runs, so slow jobs hold up neither posting nor each
 * other.
 */
#include "server/bounded_pool.h"

namespace server {

BoundedPool::BoundedPool(std::size_t threads, std::size_t capacity) : capacity_(capacity) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

BoundedPool::~BoundedPool() {
  {
    const std::lock_guard hold(lock_);
    ending_ = true;
    // Jobs not yet begun are dropped, so the joins below wait only for running ones.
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

void BoundedPool::run() {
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

}  // namespace server
