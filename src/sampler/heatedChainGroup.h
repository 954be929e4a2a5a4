#ifndef VANTREL_SAMPLER_HEATEDCHAINGROUP_H
#define VANTREL_SAMPLER_HEATEDCHAINGROUP_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "models/stochasticProcess.h"
#include "sampler/posteriorChain.h"
#include "sampler/posteriorSettings.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

class checkpointReader;
class checkpointWriter;
class sitePatterns;

// Metropolis-coupled chains: K posteriorChains of one alignment, chain i
// (0-based) at the inverse temperature beta_i = 1 / (1 + heat i), so that
// chain 0 (the cold chain) samples the posterior and the others flatter
// targets, likelihood^beta_i x prior, on which they cross valleys of the
// likelihood more easily. After every step of all K chains one swap of
// states is proposed between a pair of chains drawn uniformly and accepted
// with the Metropolis ratio
//   log u < (beta_a - beta_b) (lnL_b - lnL_a),
// which keeps every chain's target. Only the cold chain is sampled.
//
// Streams: the cold chain draws from the group's seed, as a single chain
// would (with K = 1 the group is that chain, step for step); heated chain i
// from zorRandom::streamSeed(seed, i), the swaps from
// zorRandom::streamSeed(seed, 0). The chains of a group step in turn on the
// calling thread, so the results depend on the seed alone.
//
// The states trade places, not the heats: each chain keeps the step sizes
// it tuned at its own heat.
class heatedChainGroup {
public:
  // As posteriorChain's constructor; every chain starts from `start` after
  // its own starting interchanges. heated: K >= 1; heat: lambda > 0.
  heatedChainGroup(const sequenceContainer1G& sc, const stochasticProcess& model, const dendrix_v1_0_0::tree& start,
                   double startAlpha, std::int64_t streamSeed, int heated, double heat,
                   const posteriorSettings& settings, std::shared_ptr<const sitePatterns> patterns = nullptr);
  heatedChainGroup(const heatedChainGroup&) = delete;
  heatedChainGroup& operator=(const heatedChainGroup&) = delete;
  ~heatedChainGroup();

  // beta_i = 1 / (1 + heat i).
  static double inverseTemperature(int i, double heat) { return 1.0 / (1.0 + heat * static_cast<double>(i)); }
  // The log of the Metropolis ratio of swapping the states of chains at
  // inverse temperatures betaA and betaB whose states have the
  // log-likelihoods logLA and logLB.
  static double swapLogRatio(double betaA, double logLA, double betaB, double logLB) {
    return (betaA - betaB) * (logLB - logLA);
  }

  // As posteriorChain::advance, for every chain, with a swap after every
  // step; returns the steps made.
  long advance(long count, bool adapting, const std::atomic<bool>* stop = nullptr);

  int heated() const { return static_cast<int>(_chains.size()); }
  double heat() const { return _heat; }
  posteriorChain& cold() { return *_chains.front(); }
  const posteriorChain& cold() const { return *_chains.front(); }
  const posteriorChain& chain(int i) const { return *_chains[static_cast<std::size_t>(i)]; }
  // Swaps between the chains at heats a < b: proposed, and accepted.
  long swapsProposed(int a, int b) const { return _proposed[pair(a, b)]; }
  long swapsAccepted(int a, int b) const { return _accepted[pair(a, b)]; }

  // Every chain (posteriorChain::save), with K > 1 after the group's
  // section: K, the heat, the swap stream and counts. load() refuses a
  // group of another K or heat.
  void save(checkpointWriter& out) const;
  void load(checkpointReader& in);

private:
  std::size_t pair(int a, int b) const {
    return static_cast<std::size_t>(a) * _chains.size() + static_cast<std::size_t>(b);
  }
  void proposeSwap(bool adapting);

  std::vector<std::unique_ptr<posteriorChain>> _chains;
  double _heat;
  std::int64_t _swapStream;
  std::vector<long> _proposed;  // K x K, [a K + b] for a < b
  std::vector<long> _accepted;
};

#endif
