/*
 * Fills the upper triangle of a pairwise distance table by numbering the pairs row by row and
 * cutting that numbering into blocks, run in a loop or through taskRunner. Blocks share the table,
 * a count of finished pairs and one error slot each, and they write disjoint cells, so the cells
 * need no lock. Once the blocks are over, errors are rethrown first, then completeness is checked,
 * and only then are names appended.
 */
#include "estimators/distanceTable.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "common/taskRunner.h"

// 1000 positions give 65 pairs, 10 positions are capped at 1024, and 100000 positions give 0,
// raised to 1. The inner maximum avoids dividing by zero for an empty alignment.
long pairsPerBlock(int /*sequences*/, int positions) {
  return std::clamp(65536L / std::max(1L, static_cast<long>(positions)), 1L, 1024L);
}

void giveDistanceTable(const distanceMethod* dm, const sequenceContainer1G& sc, VVdouble& table,
                       std::vector<std::string>& names, const Vdouble* weights, int threads) {
  distanceTableRun run;
  run.threads = threads;
  giveDistanceTable(dm, sc, table, names, weights, run);
}

bool giveDistanceTable(const distanceMethod* dm, const sequenceContainer1G& sc, VVdouble& table,
                       std::vector<std::string>& names, const Vdouble* weights, const distanceTableRun& run) {
  const int n = sc.numberOfSeqs();
  const std::size_t size = static_cast<std::size_t>(n);
  table.resize(size);
  for (Vdouble& row : table) row.resize(size, 0.0);
  const long pairs = static_cast<long>(n) * (n - 1) / 2;
  const long perBlock = pairsPerBlock(n, sc.seqLen());
  const long blocks = (pairs + perBlock - 1) / perBlock;
  const auto stopped = [&run] { return run.stop != nullptr && run.stop->load(std::memory_order_relaxed); };
  std::atomic<long> done{0};
  std::mutex progressMutex;
  // Every block runs to its end or its first error, whatever the other
  // blocks do, so that the error passed on is the one a single thread would
  // meet first.
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(blocks));
  const auto fillBlock = [&](long block) {
    const long first = block * perBlock;
    const long last = std::min(pairs, first + perBlock);
    // the pair of index `first`: row i holds the n - 1 - i pairs (i, j > i)
    long i = 0;
    long rowStart = 0;
    // With n = 5 and first = 5, row 0 ends at index 4, so i = 1, rowStart = 4 and j = 3.
    while (rowStart + (n - 1 - i) <= first) {
      rowStart += n - 1 - i;
      ++i;
    }
    long j = i + 1 + (first - rowStart);
    try {
      for (long pair = first; pair < last; ++pair) {
        if (stopped()) return;
        table[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
            dm->giveDistance(sc[static_cast<int>(i)], sc[static_cast<int>(j)], weights, nullptr);
        if (++j == n) {
          ++i;
          j = i + 1;
        }
      }
    } catch (...) {
      errors[static_cast<std::size_t>(block)] = std::current_exception();
      return;
    }
    // Only a block that ran to its end is counted, so a stopped one leaves done below pairs.
    const long now = done.fetch_add(last - first) + (last - first);
    if (run.progress && progressMutex.try_lock()) {
      const std::lock_guard<std::mutex> guard(progressMutex, std::adopt_lock);
      run.progress(now, pairs);
    }
  };
  if (run.threads <= 1) {
    for (long block = 0; block < blocks; ++block) fillBlock(block);
  } else if (blocks > 0) {
    taskRunner::run(static_cast<int>(blocks), run.threads,
                    [&](int block, const std::atomic<bool>&) { fillBlock(block); });
  }
  // Scanning in block order picks the earliest pair's error, whichever thread failed first.
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  if (done.load() < pairs) return false;
  if (run.progress && pairs > 0) run.progress(pairs, pairs);
  for (int s = 0; s < n; ++s) names.push_back(sc[s].name());
  return true;
}
