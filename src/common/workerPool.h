#ifndef VANTREL_COMMON_WORKERPOOL_H
#define VANTREL_COMMON_WORKERPOOL_H

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads that runs, call after call, the tasks 0 .. tasks - 1
// of one loop: the thread that calls run() is one of them, the others wait
// between calls. Tasks are handed out in increasing index, each to whichever
// thread asks first, so the thread of a task varies from call to call: a task
// must write only what is its own (its slice of an array, its own flag) and
// draw no random numbers. Whatever the tasks write is visible to the caller
// when run() returns.
//
// Unlike taskRunner, whose threads live for one run of long tasks (chains),
// the pool's threads live as long as the pool, so that the many short loops
// of a likelihood evaluation do not each start threads.
//
// A task that throws stops the loop: tasks not yet started are skipped, and
// when the running ones have returned the error of the lowest task index is
// thrown again in the calling thread; the others are dropped. run() is not
// reentrant: a task must not call run() of its own pool, and one pool serves
// one calling thread at a time.
class workerPool {
public:
  using task = std::function<void(int index)>;

  // threads < 1 is taken as 1: then every task runs on the calling thread
  // and no thread is started.
  explicit workerPool(int threads);
  workerPool(const workerPool&) = delete;
  workerPool& operator=(const workerPool&) = delete;
  ~workerPool();

  // The threads that run tasks, the calling thread included.
  int threads() const { return static_cast<int>(_workers.size()) + 1; }

  // Runs every task once, on up to threads() threads, and returns when all
  // have returned.
  void run(int tasks, const task& body);

private:
  // Takes and runs tasks of the current loop until none is left.
  void work();
  void workerLoop();

  std::vector<std::jthread> _workers;
  std::mutex _mutex;
  std::condition_variable _wake;  // a new loop, or the end of the pool
  std::condition_variable _done;  // the last task of a loop has returned
  std::uint64_t _loop = 0;        // serial of the current loop (guarded by _mutex)
  bool _closing = false;          // guarded by _mutex
  // The loop in progress, all guarded by _mutex.
  const task* _body = nullptr;
  int _tasks = 0;
  int _next = 0;     // the next task to hand out
  int _running = 0;  // tasks handed out that have not returned
  bool _failed = false;
  int _errorIndex = 0;
  std::exception_ptr _error;
};

#endif
