#ifndef VANTREL_ESTIMATORS_BESTALPHA_H
#define VANTREL_ESTIMATORS_BESTALPHA_H

#include "common/definitions.h"
#include "likelihood/likelihoodEngine.h"
#include "models/stochasticProcess.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// -log L(alpha) of an alignment on a fixed tree, as a function of the shape
// parameter of the process's discrete gamma distribution: each call sets the
// shape of the process's distribution, which must be a gammaDistribution, and
// returns minus the log-likelihood over all positions (weighted when weights
// are given). A shape below the gamma distribution's floor of 0.01 is raised
// to it, so the function is flat there. A distribution with one category has
// no shape to optimise: the call then stops the program. The log-likelihood
// comes from the given engine (which must be built on sc), or from the plain
// function when the engine is null; both give the same value.
class C_evalAlpha {
public:
  C_evalAlpha(const dendrix_v1_0_0::tree& et, const sequenceContainer1G& sc, stochasticProcess& sp,
              const Vdouble* weights, likelihoodEngine* engine = nullptr)
      : _et(et), _sc(sc), _sp(sp), _weights(weights), _engine(engine) {}
  double operator()(double alpha) const;

private:
  const dendrix_v1_0_0::tree& _et;
  const sequenceContainer1G& _sc;
  stochasticProcess& _sp;
  const Vdouble* _weights;
  likelihoodEngine* _engine;
};

// The maximum-likelihood shape parameter on a fixed tree with fixed branch
// lengths, by Brent's method on the bracket (0, 0.3 upperBoundOnAlpha,
// upperBoundOnAlpha) with the relative tolerance epsilonAlphaOptimization.
// The first shape evaluated is 0.3 upperBoundOnAlpha. On return the process's
// distribution holds the estimate.
class bestAlphaFixedTree {
public:
  bestAlphaFixedTree(const dendrix_v1_0_0::tree& et, const sequenceContainer1G& sc, stochasticProcess& sp,
                     const Vdouble* weights = nullptr, double upperBoundOnAlpha = 15.0,
                     double epsilonAlphaOptimization = 0.01);

  double getBestAlpha() const { return _bestAlpha; }
  // The log-likelihood at the estimate.
  double getBestL() const { return _bestL; }

private:
  double _bestAlpha;
  double _bestL;
};

#endif
