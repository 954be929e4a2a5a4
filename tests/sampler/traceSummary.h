// The mean of a sampled trace and its Monte Carlo standard error (from the
// effective sample size of the initial monotone sequence), for the tests that
// compare a chain's samples with a known posterior.
#pragma once

#include <cmath>

#include "analysis/effectiveSampleSize.h"
#include "common/definitions.h"

namespace vantrelTest {

struct traceSummary {
  double mean;
  double mcse;
};

inline traceSummary summarise(const Vdouble& trace) {
  const auto e = effectiveSampleSize::initialMonotone(trace);
  double sum = 0.0;
  for (const double x : trace) sum += x;
  return {sum / static_cast<double>(trace.size()), std::sqrt(e.variance / e.ess)};
}

}  // namespace vantrelTest
