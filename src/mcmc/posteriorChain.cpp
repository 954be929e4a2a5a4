#include "mcmc/posteriorChain.h"

// First form of the interface: every value is that of the starting state and
// advance makes no step.
struct posteriorChain::state {
  dendrix_v1_0_0::tree et;
  double alpha = 1.0;
  long steps = 0;
};

posteriorChain::posteriorChain(const sequenceContainer1G& /*sc*/, const stochasticProcess& /*model*/,
                               const dendrix_v1_0_0::tree& start, double startAlpha, std::int64_t streamSeed,
                               const posteriorSettings& /*settings*/)
    : _s(std::make_unique<state>()), _stream(streamSeed) {
  _s->et = start;
  _s->alpha = startAlpha;
}

posteriorChain::~posteriorChain() = default;

long posteriorChain::advance(long /*count*/, bool /*adapting*/, const std::atomic<bool>* /*stop*/) { return 0; }
long posteriorChain::steps() const { return _s->steps; }
double posteriorChain::logLikelihood() const { return 0.0; }
double posteriorChain::logPrior() const { return 0.0; }
double posteriorChain::alpha() const { return _s->alpha; }
double posteriorChain::treeLength() const { return 0.0; }
const dendrix_v1_0_0::tree& posteriorChain::currentTree() const { return _s->et; }
void posteriorChain::sitePosteriors(Vdouble& rates, VVdouble& probs) {
  rates.clear();
  probs.clear();
}
std::vector<posteriorChain::moveReport> posteriorChain::moves() const { return {}; }
bool posteriorChain::step(bool /*adapting*/) { return false; }
