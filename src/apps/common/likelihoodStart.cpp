/*
 * Improves a starting tree by a bounded maximum-likelihood search before the chains start. The
 * limit on likelihoods comes from the length of a chain, and the search is then run with a stop
 * flag and a progress callback. A search that was stopped yields no start; otherwise its report
 * gives the alpha and the text for the log, and its current tree becomes the start.
 */
#include "apps/common/likelihoodStart.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

#include "apps/common/numberText.h"
#include "models/gammaDistribution.h"
#include "search/treeSearch.h"

// Half the steps, with a floor: 1000000 steps allow 500000 likelihoods, while anything below 20000
// steps still allows 10000.
long searchEvaluations(long chainSteps) { return std::max(10000L, chainSteps / 2); }

std::optional<likelihoodStart> maximumLikelihoodStart(const stochasticProcess& model, const std::string& modelName,
                                                      const sequenceContainer1G& sc,
                                                      const dendrix_v1_0_0::tree& start, long chainSteps,
                                                      int threads, bool quiet, const std::atomic<bool>& stop,
                                                      int savingLevels) {
  using clockType = std::chrono::steady_clock;
  const int categories = model.categories();
  treeSearchSettings settings;
  settings.engineThreads = threads;
  settings.evaluationLimit = searchEvaluations(chainSteps);
  settings.savingLevels = savingLevels;
  treeSearch search(sc, model, start, settings);
  search.setStop(&stop);
  const bool terminal = isatty(STDERR_FILENO) == 1;
  const clockType::time_point began = clockType::now();
  // True while the terminal's last line is still open, without a newline.
  bool live = false;
  // The callback holds references to locals of this function, which is sound because the search is
  // local too and runs before they go.
  search.setProgress([&](const treeSearchReport& r) {
    if (quiet) return;
    const double elapsed = std::chrono::duration<double>(clockType::now() - began).count();
    if (elapsed < 1.0) return;
    const bool done = r.phase == "done";
    std::ostringstream line;
    // The round shown is one above r.round until the phase is "done", which shows r.round itself.
    line << "starting tree: maximum likelihood  round " << r.round + (done ? 0 : 1) << ' ' << r.phase << "  lnL "
         << std::fixed << std::setprecision(2) << r.logLikelihood << "  alpha " << std::setprecision(3) << r.alpha
         << "  NNI " << r.interchangesTaken << "  SPR " << r.regraftsTaken << "  elapsed " << clockText(elapsed);
    if (terminal) {
      // The carriage return rewrites the same line, and the escape sequence clears what a longer
      // earlier line left behind it.
      std::cerr << '\r' << line.str() << "\x1b[K" << (done ? "\n" : "") << std::flush;
      live = !done;
    } else {
      std::cerr << line.str() << '\n' << std::flush;
    }
  });
  const bool finished = search.run();
  // A search that ends without reporting "done" leaves the live line open, so it is closed here
  // before other output follows.
  if (live) std::cerr << '\n' << std::flush;
  if (!finished) return std::nullopt;
  const treeSearchReport& r = search.report();
  std::ostringstream text;
  text << "maximum likelihood (" << modelName << "+G" << categories << ", " << r.round
       << " rounds of branch lengths, alpha, NNI and SPR within " << settings.regraftRadius << " branches; "
       << r.interchangesTaken << " NNI and " << r.regraftsTaken << " SPR taken; lnL " << std::fixed
       << std::setprecision(3) << r.startLogLikelihood << " to " << r.logLikelihood << ", alpha "
       << std::setprecision(4) << r.alpha << "; " << r.evaluations << " likelihoods, ended: " << search.ending()
       << " (a round gaining less than " << std::defaultfloat << settings.minRoundGain << ", at most "
       << settings.maxRounds << " rounds, at most " << settings.evaluationLimit << " likelihoods))";
  // The clamp keeps alpha within the range promised for likelihoodStart, while the text above
  // states the estimate as the search gave it.
  return likelihoodStart{search.currentTree(), std::clamp(r.alpha, 0.01, 100.0), text.str()};
}

// With 16 categories a screen of 8 gives 8. A screen of 0, or one of 16, counts as none and gives
// 4; 3 categories without a screen give 3.
int searchCategories(int categories, int screenCategories) {
  const bool screened = screenCategories > 0 && screenCategories < categories;
  return screened ? screenCategories : std::min(categories, 4);
}
