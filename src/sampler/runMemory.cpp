#include "sampler/runMemory.h"

#include <algorithm>
#include <sstream>

#include "analysis/burninBlocks.h"
#include "sampler/runPlan.h"
#include "analysis/siteRatePosterior.h"

namespace {

std::size_t size(int x) { return static_cast<std::size_t>(x > 0 ? x : 0); }

// A vector of k doubles held in a vector of vectors: its values, its own
// three words and the allocator's header.
std::size_t rowBytes(int k) { return size(k) * sizeof(double) + 3 * sizeof(void*) + 16; }

// What every run holds whatever its size: the program, its libraries and
// the threads' stacks in use.
constexpr std::size_t programBytes = std::size_t{16} << 20;

}  // namespace

runMemory runMemory::estimate(const sizes& s, const posteriorSettings& chain, const posteriorRunSettings& run,
                              int startCategories, int startThreads) {
  runMemory m;
  m.chains = run.chains;
  m.heated = std::max(1, run.heated);
  const int threads = run.engineThreads();
  const double share = engineMemory::storedShare(chain.savingLevels);
  const bool single = chain.singlePrecision;
  m.engine = engineMemory::estimate(s.taxa, s.patterns, s.states, chain.categories, s.codes, threads, share, single);
  if (chain.screenCategories > 0 && chain.screenCategories < chain.categories)
    m.screen =
        engineMemory::estimate(s.taxa, s.patterns, s.states, chain.screenCategories, s.codes, threads, share, single);
  if (startCategories > 0)
    m.start = engineMemory::estimate(s.taxa, s.patterns, s.states, startCategories, s.codes, startThreads, share);
  const std::size_t k = size(chain.categories);
  // Per pattern: the histogram and moments, the categories' two sums, and
  // the rows of the sample's probabilities and of the engine's likelihoods.
  // The sums of every block of samples held at once (one without a first
  // fraction left out; at most 5 for 0.25 in long runs), the sample's rows
  // once.
  const std::size_t blocks = burninBlocks(run.burninFraction)
                                 .mostHeld(runPlan{run.burnin, run.thin, run.maxSteps, run.fixedSteps}.samples());
  m.posteriors = size(s.patterns) * (blocks * (siteRatePosterior::bytesPerSite + 2 * k * sizeof(double)) +
                                     2 * rowBytes(chain.categories));
  // The alignment as read and as used (a code per residue, twice, and the
  // text), the distances of the start and the tree made from them, the
  // merged posteriors and the table's columns per pattern, the positions'
  // patterns and map rates.
  const std::size_t residues = size(s.taxa) * size(s.columns);
  m.shared = programBytes + residues * (2 * sizeof(int) + 1) + 2 * size(s.taxa) * size(s.taxa) * sizeof(double) +
             size(s.patterns) * (siteRatePosterior::bytesPerSite + 96) +
             size(s.columns) * (sizeof(int) + sizeof(double));
  return m;
}

std::string runMemory::text() const {
  std::ostringstream out;
  const std::size_t k = static_cast<std::size_t>(heated);
  out << memoryText(total()) << " in all: per chain " << memoryText(perChain()) << " (partial likelihoods "
      << memoryText(k * (engine.partials + screen.partials)) << ", tip tables "
      << memoryText(k * (engine.tipTables + screen.tipTables)) << ", transition matrices "
      << memoryText(k * (engine.matrices + screen.matrices)) << ", site posteriors " << memoryText(posteriors)
      << ", other " << memoryText(k * (engine.work + screen.work)) << "), " << chains
      << (chains == 1 ? " chain" : " chains");
  if (heated > 1) out << " of " << heated << " heated chains each";
  out << ", shared " << memoryText(shared);
  if (start.total() > 0) out << "; the maximum-likelihood start " << memoryText(start.total()) << " before the chains";
  return out.str();
}
