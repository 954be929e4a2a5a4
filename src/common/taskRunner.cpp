#include "common/taskRunner.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

void taskRunner::run(int tasks, int threads, const task& body) {
  if (tasks <= 0) return;
  const int workers = std::min(std::max(threads, 1), tasks);
  std::atomic<bool> stop{false};
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(tasks));
  {
    std::vector<std::jthread> pool;
    pool.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) {
      pool.emplace_back([&, w] {
        for (int index = w; index < tasks; index += workers) {
          if (stop.load()) return;
          try {
            body(index, stop);
          } catch (...) {
            // A fatalError, any std::exception, or anything else thrown:
            // kept for the caller. Each slot is written by the one worker
            // that owns the task.
            errors[static_cast<std::size_t>(index)] = std::current_exception();
            stop.store(true);
          }
        }
      });
    }
  }  // the jthreads join here
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}
