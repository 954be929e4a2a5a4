#include "common/taskRunner.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "common/interruption.h"

void taskRunner::run(int tasks, int threads, const task& body, bool finishOnSignal) {
  if (tasks <= 0) return;
  const int workers = std::min(std::max(threads, 1), tasks);
  std::atomic<bool> stop{false};
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(tasks));
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  int running = workers;
  if (!finishOnSignal && interruption::requested()) stop.store(true);
  {
    std::vector<std::jthread> pool;
    pool.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) {
      pool.emplace_back([&, w] {
        struct finished {
          std::mutex& m;
          std::condition_variable& cv;
          int& running;
          ~finished() {
            const std::lock_guard<std::mutex> guard(m);
            --running;
            cv.notify_one();
          }
        } const done{doneMutex, doneSignal, running};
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
    // The calling thread passes a stop request of SIGINT or SIGTERM on to
    // the tasks' flag while it waits for the workers.
    std::unique_lock<std::mutex> lock(doneMutex);
    while (running > 0) {
      doneSignal.wait_for(lock, std::chrono::milliseconds(20));
      if (!finishOnSignal && interruption::requested()) stop.store(true);
    }
  }  // the jthreads join here
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

int taskRunner::usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}
