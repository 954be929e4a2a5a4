#include "common/workerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/errorMsg.h"

TEST(workerPoolTest, EveryTaskRunsOnceInEveryLoopOfAReusedPool) {
  // Many loops of different sizes on one pool: a lost wake-up or a task
  // handed out twice or never shows up as a hang or a wrong count.
  for (const int threads : {0, 1, 2, 3, 8}) {
    workerPool pool(threads);
    EXPECT_EQ(pool.threads(), std::max(threads, 1));
    for (int loop = 0; loop < 300; ++loop) {
      const int tasks = loop % 7 == 0 ? 0 : 1 + (loop * 37) % 50;
      std::vector<int> runs(static_cast<std::size_t>(tasks), 0);
      pool.run(tasks, [&](int index) { runs[static_cast<std::size_t>(index)] += index + 1; });
      for (int i = 0; i < tasks; ++i)
        ASSERT_EQ(runs[static_cast<std::size_t>(i)], i + 1) << threads << " threads, loop " << loop;
    }
  }
}

TEST(workerPoolTest, AllThreadsRunTasksAtOnceTheCallerAmongThem) {
  // Each task waits until every thread is in a task: the loop ends only when
  // the pool runs threads() tasks side by side, one on the calling thread.
  workerPool pool(4);
  for (int loop = 0; loop < 20; ++loop) {
    std::latch together(4);
    std::mutex mutex;
    std::set<std::thread::id> ranOn;
    pool.run(4, [&](int) {
      together.arrive_and_wait();
      const std::lock_guard<std::mutex> lock(mutex);
      ranOn.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(ranOn.size(), 4u);
    EXPECT_EQ(ranOn.count(std::this_thread::get_id()), 1u);
  }
}

TEST(workerPoolTest, TheErrorOfTheLowestFailedTaskIsThrownAndThePoolGoesOn) {
  for (const int threads : {1, 3}) {
    workerPool pool(threads);
    // Tasks 5 and 9 fail; 9 may fail first on several threads, but task 5 is
    // always handed out before 9 and its error is the one thrown.
    for (int loop = 0; loop < 20; ++loop) {
      int caught = 0;
      try {
        pool.run(12, [](int index) {
          if (index == 9) throw std::runtime_error("nine");
          if (index == 5) errorMsg::reportError("The alignment file x is empty", 3);
        });
      } catch (const fatalError& stop) {
        ++caught;
        EXPECT_EQ(stop.exitCode(), 3);
        EXPECT_EQ(stop.text(), "\nThe alignment file x is empty\n");
      }
      EXPECT_EQ(caught, 1) << threads << " threads";
    }
    // Tasks after a failure are skipped; the next loop runs every task.
    std::vector<int> runs(10, 0);
    pool.run(10, [&](int index) { runs[static_cast<std::size_t>(index)] = 1; });
    EXPECT_EQ(runs, std::vector<int>(10, 1));
  }
}
