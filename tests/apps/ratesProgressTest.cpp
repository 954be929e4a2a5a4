// The progress line's time left, on a clock the test moves: after a resume
// it is projected from the steps made in this process, not from every step
// of the run.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>

#include "apps/rates/ratesProgress.h"

namespace {

struct leftCase {
  const char* what;
  bool fixedSteps;
  bool burnin;
  long resumedAt;  // 0: a run that was never stopped
  long steps;      // per chain when the line is shown
  double seconds;  // since this process started
  double ess;      // the smallest ESS, under the stopping rule
  double psrf;     // the largest PSRF
  const char* left;
};

// The steps after the burn-in of 10000 make 100000 in all (fixed), or the
// stopping rule projects its end from the ESS and the PSRF.
const leftCase cases[] = {
    // 10000 steps in 10 s, 40000 to go
    {"resumed, fixed steps", true, false, 50000, 60000, 10.0, 0.0, 0.0, "  left ~0:40"},
    {"never stopped, fixed steps", true, false, 0, 60000, 60.0, 0.0, 0.0, "  left ~0:40"},
    // ESS 100 of 200 doubles the 50000 sampling steps: the end at 110000
    {"resumed, stopping rule", false, false, 50000, 60000, 10.0, 100.0, 1.005, "  left ~0:50"},
    // the PSRF 1.04 needs four times the sampling steps: the end at 210000
    {"resumed, PSRF farthest", false, false, 50000, 60000, 10.0, 400.0, 1.04, "  left ~2:30"},
    // 3000 steps of the burn-in in 6 s, 3000 to go
    {"resumed in the burn-in", false, true, 4000, 7000, 6.0, 0.0, 0.0, "  burn-in left ~0:06"},
};

TEST(ratesProgressTest, timeLeftIsProjectedFromThisProcessRate) {
  for (const leftCase& c : cases) {
    SCOPED_TRACE(c.what);
    ratesClock::time_point now{};
    progressDisplay progress(false, 10000, c.fixedSteps ? 100000 : 1000000, 200.0, c.fixedSteps, 1.01, 0.5,
                             [&now] { return now; });
    if (c.resumedAt > 0) progress.resumedAt(c.resumedAt);
    now += std::chrono::duration_cast<ratesClock::duration>(std::chrono::duration<double>(c.seconds));
    posteriorRunStatus status;
    status.burnin = c.burnin;
    status.steps = c.steps;
    if (!c.burnin) {
      quantityDiagnostics q;
      q.name = "lnL";
      q.ess = c.ess;
      q.psrf = c.psrf;
      status.quantities.push_back(q);
    }
    std::ostringstream shown;
    std::streambuf* const standardError = std::cerr.rdbuf(shown.rdbuf());
    progress.show(status);
    std::cerr.rdbuf(standardError);
    const std::string line = shown.str();
    ASSERT_NE(line.find(c.left), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.find(c.left)), std::string(c.left) + "\n");
  }
}

}  // namespace
