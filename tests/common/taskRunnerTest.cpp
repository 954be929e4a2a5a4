#include "common/taskRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/errorMsg.h"
#include "common/zorRandom.h"

namespace {

// Ten draws of the task's own stream of a run seeded with 17.
std::vector<double> drawsOf(int index) {
  zorRandom::r = zorRandom::streamSeed(17, static_cast<std::uint64_t>(index));
  std::vector<double> draws;
  for (int i = 0; i < 10; ++i) draws.push_back(zorRandom::giveUniformFraction());
  return draws;
}

}  // namespace

TEST(taskRunnerTest, FixedAssignmentAndResultsIndependentOfTheThreadCount) {
  const int tasks = 7;
  std::vector<std::vector<double>> expected;
  for (int i = 0; i < tasks; ++i) expected.push_back(drawsOf(i));
  for (const int threads : {1, 2, 3, 7, 12}) {
    std::vector<std::vector<double>> results(tasks);
    std::vector<std::thread::id> ranOn(tasks);
    std::mutex mutex;
    std::vector<int> order;
    const int workers = std::min(threads, tasks);
    // Every worker's first task waits for the others', so that all workers
    // live at once and their thread ids are distinct.
    std::latch allStarted(workers);
    taskRunner::run(tasks, threads, [&](int index, const std::atomic<bool>& stop) {
      if (index < workers) allStarted.arrive_and_wait();
      EXPECT_FALSE(stop.load());
      results[static_cast<std::size_t>(index)] = drawsOf(index);
      ranOn[static_cast<std::size_t>(index)] = std::this_thread::get_id();
      const std::lock_guard<std::mutex> lock(mutex);
      order.push_back(index);
    });
    EXPECT_EQ(results, expected) << threads << " threads";
    // Task i runs on worker i mod T; a worker's tasks run in increasing order.
    for (int i = 0; i < tasks; ++i) {
      for (int j = 0; j < tasks; ++j)
        EXPECT_EQ(ranOn[static_cast<std::size_t>(i)] == ranOn[static_cast<std::size_t>(j)], i % workers == j % workers);
    }
    for (int w = 0; w < workers; ++w) {
      std::vector<int> own;
      for (const int index : order)
        if (index % workers == w) own.push_back(index);
      EXPECT_TRUE(std::is_sorted(own.begin(), own.end()));
    }
    EXPECT_EQ(order.size(), static_cast<std::size_t>(tasks));
  }
  // Nothing to run, nothing started.
  taskRunner::run(0, 4, [](int, const std::atomic<bool>&) { ADD_FAILURE(); });
}

TEST(taskRunnerTest, AnErrorStopsTheOtherWorkersAndIsThrownOnce) {
  std::mutex mutex;
  std::set<int> started;
  int caught = 0;
  // Task 1 fails only once task 0 is under way, so that worker 0 is surely in it.
  std::latch firstTwoStarted(2);
  try {
    taskRunner::run(6, 2, [&](int index, const std::atomic<bool>& stop) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        started.insert(index);
      }
      if (index < 2) firstTwoStarted.arrive_and_wait();
      if (index == 1) errorMsg::reportError("The alignment file x is empty", 3);
      // Without the stop this task would never end.
      while (!stop.load()) std::this_thread::yield();
    });
  } catch (const fatalError& stop) {
    ++caught;
    EXPECT_EQ(stop.exitCode(), 3);
    EXPECT_EQ(stop.text(), "\nThe alignment file x is empty\n");
  }
  EXPECT_EQ(caught, 1);
  // Worker 0 was in task 0 and starts none of its later tasks (2, 4).
  EXPECT_EQ(started, (std::set<int>{0, 1}));
}

TEST(taskRunnerTest, OfSeveralErrorsTheLowestTaskIndexIsThrown) {
  // Tasks 0 and 1 both fail, task 1 first; any std::exception counts.
  for (const bool fatalFirst : {true, false}) {
    std::latch bothStarted(2);
    std::atomic<bool> laterFailed{false};
    try {
      taskRunner::run(2, 2, [&](int index, const std::atomic<bool>&) {
        bothStarted.arrive_and_wait();
        if (index == 1) {
          laterFailed.store(true);
          throw std::runtime_error("second");
        }
        while (!laterFailed.load()) std::this_thread::yield();
        if (fatalFirst) errorMsg::reportError("first", 2);
        throw std::length_error("first");
      });
      ADD_FAILURE() << "no error thrown";
    } catch (const fatalError& stop) {
      EXPECT_TRUE(fatalFirst);
      EXPECT_EQ(stop.exitCode(), 2);
      EXPECT_EQ(stop.text(), "\nfirst\n");
    } catch (const std::length_error& error) {
      EXPECT_FALSE(fatalFirst);
      EXPECT_STREQ(error.what(), "first");
    }
  }
}
