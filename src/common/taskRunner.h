#ifndef VANTREL_COMMON_TASKRUNNER_H
#define VANTREL_COMMON_TASKRUNNER_H

#include <atomic>
#include <functional>

// Runs tasks 0 .. tasks - 1 on a fixed number of worker threads. Worker w
// runs the tasks w, w + threads, w + 2 * threads, ... one after the other, so
// which thread runs a task, and in what order each worker meets its tasks,
// depends only on the two counts. A task that seeds its own zorRandom stream
// from its index therefore gives the same result for every thread count.
//
// A task that throws (a fatalError, any other exception) sets the stop flag
// that every task is given: the workers start no further task, and running
// tasks are expected to check the flag at their step boundaries and return.
// When all workers have joined, the error of the lowest task index is thrown
// again in the calling thread, once; the others are dropped. Tasks that stop
// because of the flag count as finished, not failed.
//
// A stop request of SIGINT or SIGTERM (interruption) sets the same flag, so
// the tasks on every thread stop at their next step boundary; run() then
// returns normally and the caller asks interruption::requested(). With
// finishOnSignal the tasks are not stopped by it: they run to their end, and
// the caller stops where its work allows (a run at a checkpoint).
class taskRunner {
public:
  using task = std::function<void(int index, const std::atomic<bool>& stop)>;

  taskRunner() = delete;

  // threads < 1 is taken as 1; more threads than tasks are not started.
  static void run(int tasks, int threads, const task& body, bool finishOnSignal = false);

  // The cores this process may run on (its CPU affinity, as taskset, cgroups
  // and batch schedulers set it), at least 1.
  static int usableCores();
};

#endif
