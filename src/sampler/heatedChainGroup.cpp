/*
 * Runs Markov chains of graded inverse temperature in lockstep and lets a random pair trade states
 * after each round. advance() steps the chains one by one, then proposeSwap() weighs the pair's
 * log-likelihoods and, on acceptance, exchanges the states while the temperatures stay put. The
 * generator's position is the global zorRandom::r, which the swap code borrows and puts back.
 * save() and load() handle the same items in the same order, so they must change together.
 */
#include "sampler/heatedChainGroup.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "common/checkpointFile.h"
#include "common/errorMsg.h"
#include "common/zorRandom.h"

heatedChainGroup::heatedChainGroup(const sequenceContainer1G& sc, const stochasticProcess& model,
                                   const dendrix_v1_0_0::tree& start, double startAlpha, std::int64_t streamSeed,
                                   int heated, double heat, const posteriorSettings& settings,
                                   std::shared_ptr<const sitePatterns> patterns)
    : _heat(heat), _swapStream(zorRandom::streamSeed(streamSeed, 0)) {
  if (heated < 1) errorMsg::reportError("The number of heated chains must be 1 or more", 1);
  if (heated > 1 && !(heat > 0.0 && std::isfinite(heat)))
    errorMsg::reportError("The heat of heated chains must be a number above 0", 1);
  for (int i = 0; i < heated; ++i) {
    const std::int64_t seed = i == 0 ? streamSeed : zorRandom::streamSeed(streamSeed, static_cast<std::uint64_t>(i));
    _chains.push_back(std::make_unique<posteriorChain>(sc, model, start, startAlpha, seed, settings, patterns));
    // With heat 0.5, chains 0, 1 and 2 get 1, 0.667 and 0.5.
    _chains.back()->setInverseTemperature(inverseTemperature(i, heat));
  }
  const std::size_t k = _chains.size();
  _proposed.assign(k * k, 0);
  _accepted.assign(k * k, 0);
}

heatedChainGroup::~heatedChainGroup() = default;

long heatedChainGroup::advance(long count, bool adapting, const std::atomic<bool>* stop) {
  // A lone chain has no partner: proposeSwap() would have to draw from k - 1 = 0 others.
  if (_chains.size() == 1) return _chains.front()->advance(count, adapting, stop);
  long made = 0;
  // stop is tested between rounds, so on return the chains have all been advanced equally often.
  while (made < count && (stop == nullptr || !stop->load())) {
    for (const auto& chain : _chains) chain->advance(1, adapting);
    proposeSwap(adapting);
    ++made;
  }
  return made;
}

void heatedChainGroup::proposeSwap(bool adapting) {
  const std::int64_t saved = zorRandom::r;
  zorRandom::r = _swapStream;
  const int k = heated();
  int a = zorRandom::giveUniformIndex(k);
  int b = zorRandom::giveUniformIndex(k - 1);
  // Skips a without redrawing: with k = 4 and a = 2, draws 0, 1, 2 become 0, 1, 3. Sorting the two
  // then files both orders under one count.
  if (b >= a) ++b;
  if (a > b) std::swap(a, b);
  posteriorChain& first = *_chains[static_cast<std::size_t>(a)];
  posteriorChain& second = *_chains[static_cast<std::size_t>(b)];
  const double logRatio = swapLogRatio(first.inverseTemperature(), first.targetLogLikelihood(adapting),
                                       second.inverseTemperature(), second.targetLogLikelihood(adapting));
  // At betas 1 and 0.5 with log-likelihoods -1000 and -996 the ratio is 0.5 * 4 = 2, a sure swap;
  // with -1004 instead of -996 it is -2, accepted with probability about 0.135.
  const bool accepted = std::log(zorRandom::giveUniformFraction()) < logRatio;
  _swapStream = zorRandom::r;
  zorRandom::r = saved;
  ++_proposed[pair(a, b)];
  if (accepted) {
    ++_accepted[pair(a, b)];
    first.exchangeState(second);
  }
}

void heatedChainGroup::save(checkpointWriter& out) const {
  if (_chains.size() > 1) {
    out.section("heated chains");
    out.putInt(heated());
    out.putDouble(_heat);
    out.putInt(_swapStream);
    out.putInts(std::vector<std::int64_t>(_proposed.begin(), _proposed.end()));
    out.putInts(std::vector<std::int64_t>(_accepted.begin(), _accepted.end()));
  }
  for (const auto& chain : _chains) chain->save(out);
}

void heatedChainGroup::load(checkpointReader& in) {
  if (_chains.size() > 1) {
    in.section("heated chains");
    const std::int64_t k = in.getInt();
    // K and the heat are checked first, because the stored states and counts have meaning only for
    // the same ladder of temperatures.
    if (k != heated())
      in.damaged("it holds a run of --heated " + std::to_string(k) + ", not " + std::to_string(heated()));
    if (in.getDouble() != _heat) in.damaged("it holds a run of another --heat");
    _swapStream = in.getInt();
    const std::vector<std::int64_t> proposed = in.getInts();
    const std::vector<std::int64_t> accepted = in.getInts();
    if (proposed.size() != _proposed.size() || accepted.size() != _accepted.size())
      in.damaged("the swap counts of heated chains are not of " + std::to_string(heated()) + " chains");
    for (std::size_t i = 0; i < proposed.size(); ++i) {
      if (proposed[i] < 0 || accepted[i] < 0 || accepted[i] > proposed[i])
        in.damaged("the swap counts of heated chains are not counts");
      _proposed[i] = static_cast<long>(proposed[i]);
      _accepted[i] = static_cast<long>(accepted[i]);
    }
  }
  for (const auto& chain : _chains) chain->load(in);
}
