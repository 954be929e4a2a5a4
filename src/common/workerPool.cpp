#include "common/workerPool.h"

#include <algorithm>

workerPool::workerPool(int threads) {
  const int others = std::max(threads, 1) - 1;
  _workers.reserve(static_cast<std::size_t>(others));
  try {
    for (int w = 0; w < others; ++w) _workers.emplace_back([this] { workerLoop(); });
  } catch (...) {
    // A thread that cannot be started (too little memory for its stack):
    // those started are told to end, then joined, and the error goes on.
    {
      const std::lock_guard<std::mutex> lock(_mutex);
      _closing = true;
    }
    _wake.notify_all();
    _workers.clear();
    throw;
  }
}

workerPool::~workerPool() {
  {
    const std::lock_guard<std::mutex> lock(_mutex);
    _closing = true;
  }
  _wake.notify_all();
  // Joined here, while the mutex and the condition variables still exist.
  _workers.clear();
}

void workerPool::workerLoop() {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(_mutex);
  for (;;) {
    // Comparing serials lets a thread that was not yet waiting at the notify still join the loop,
    // and keeps one that has finished it from entering again.
    _wake.wait(lock, [&] { return _closing || _loop != seen; });
    if (_closing) return;
    seen = _loop;
    lock.unlock();
    work();
    lock.lock();
  }
}

void workerPool::work() {
  std::unique_lock<std::mutex> lock(_mutex);
  while (!_failed && _next < _tasks) {
    const int index = _next++;
    ++_running;
    const task* body = _body;
    lock.unlock();
    std::exception_ptr error;
    try {
      (*body)(index);
    } catch (...) {
      // A fatalError, any std::exception, or anything else thrown: kept for
      // the caller.
      error = std::current_exception();
    }
    lock.lock();
    --_running;
    // Tasks may fail out of order: if 5 fails before 3, the error of 3 replaces it.
    if (error && (!_failed || index < _errorIndex)) {
      _failed = true;
      _errorIndex = index;
      _error = error;
    }
    if (_running == 0 && (_failed || _next >= _tasks)) _done.notify_all();
  }
}

void workerPool::run(int tasks, const task& body) {
  if (tasks <= 0) return;
  if (_workers.empty()) {
    // One thread: the tasks in order, the first error stopping the loop.
    for (int index = 0; index < tasks; ++index) body(index);
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(_mutex);
    _body = &body;
    _tasks = tasks;
    _next = 0;
    _running = 0;
    _failed = false;
    _error = nullptr;
    ++_loop;
  }
  _wake.notify_all();
  work();
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(_mutex);
    _done.wait(lock, [&] { return _running == 0 && (_failed || _next >= _tasks); });
    _body = nullptr;
    // With both counts at 0, a worker that wakes late finds no task and never touches the cleared
    // body.
    _tasks = 0;
    _next = 0;
    error = std::move(_error);
    _error = nullptr;
  }
  if (error) std::rethrow_exception(error);
}
