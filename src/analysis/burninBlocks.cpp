#include "analysis/burninBlocks.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/errorMsg.h"

burninBlocks::burninBlocks(double fraction) : _fraction(fraction) {
  if (!(fraction >= 0.0 && fraction < 1.0))
    errorMsg::reportError("burn-in blocks: the fraction left out must be at least 0 and below 1, not " +
                          std::to_string(fraction));
}

long burninBlocks::next(long start) {
  return std::max(start + firstBlock, static_cast<long>(std::floor(growth * static_cast<double>(start))));
}

std::size_t burninBlocks::blockOf(long sample) const {
  if (_fraction == 0.0) return 0;
  std::size_t block = 0;
  for (long end = next(0); end <= sample; end = next(end)) ++block;
  return block;
}

long burninBlocks::start(std::size_t block) const {
  if (_fraction == 0.0) return 0;
  long b = 0;
  for (std::size_t k = 0; k < block; ++k) b = next(b);
  return b;
}

std::size_t burninBlocks::firstRetained(long samples) const {
  if (_fraction == 0.0) return 0;
  // the largest start b with b <= f n
  const double cut = _fraction * static_cast<double>(samples);
  std::size_t block = 0;
  for (long b = next(0); static_cast<double>(b) <= cut; b = next(b)) ++block;
  return block;
}

long burninBlocks::retainedStart(long samples) const { return start(firstRetained(samples)); }

std::size_t burninBlocks::mostHeld(long samples) const {
  if (_fraction == 0.0 || samples <= 1) return 1;
  // The count grows by one as n passes a start and falls as f n does: its
  // largest values come right after a start. The pattern repeats once the
  // blocks grow by the factor, so a few hundred starts cover every n.
  std::size_t most = 1;
  long b = 0;
  for (int k = 0; k < 400 && b < (1L << 40); ++k) {
    b = next(b);
    const long n = std::min(b + 1, samples);
    most = std::max(most, blockOf(n - 1) - firstRetained(n) + 1);
    if (n == samples) break;
  }
  return most;
}
