#ifndef VANTREL_ANALYSIS_BURNINBLOCKS_H
#define VANTREL_ANALYSIS_BURNINBLOCKS_H

#include <cstddef>
#include <limits>

// The samples of a growing run in blocks that can be dropped whole, so that
// sums over the samples (a site's rate posterior, the splits of the trees)
// can leave out a run's first fraction f while it grows, with a bounded
// number of blocks of sums held.
//
// The blocks' starts, in samples (0-based), are b_0 = 0, b_1 = firstBlock,
// b_(k+1) = max(b_k + firstBlock, floor(growth b_k)): 0, 16, 32, 48, 72,
// 108, 162, ... After n samples the samples before the largest start not
// above f n are left out (retainedStart): at most f n of them, and fewer by
// less than firstBlock or than f n (1 - 1 / growth), a third of it; the
// blocks from that start on are held, at most mostHeld() of them whatever n
// (5 for f = 0.25). With f = 0 there is one block, the whole run, and
// nothing is left out.
//
// Every figure depends on the sample counts only, never on the values.
class burninBlocks {
public:
  static constexpr long firstBlock = 16;
  static constexpr double growth = 1.5;

  // fraction in [0, 1).
  explicit burninBlocks(double fraction = 0.0);

  double fraction() const { return _fraction; }
  // The block of sample i.
  std::size_t blockOf(long sample) const;
  // The first sample of a block.
  long start(std::size_t block) const;
  // The first sample kept of n, and its block.
  long retainedStart(long samples) const;
  std::size_t firstRetained(long samples) const;
  // The most blocks held at once (from firstRetained(n) to blockOf(n - 1)),
  // for any n up to `samples`.
  std::size_t mostHeld(long samples = std::numeric_limits<long>::max()) const;

private:
  static long next(long start);
  double _fraction;
};

#endif
