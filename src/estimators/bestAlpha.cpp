/*
 * Finds the gamma shape of highest likelihood by handing brent the negated log-likelihood, since
 * brent minimises. The process passed in is working state: each evaluation overwrites its shape.
 */
#include "estimators/bestAlpha.h"

#include <cassert>

#include "common/errorMsg.h"
#include "common/numRec.h"
#include "likelihood/likelihoodComputation.h"
#include "models/gammaDistribution.h"

namespace {

gammaDistribution* gammaOf(stochasticProcess& sp) {
  gammaDistribution* gamma = dynamic_cast<gammaDistribution*>(sp.distr());
  assert(gamma != nullptr);
  return gamma;
}

}  // namespace

double C_evalAlpha::operator()(double alpha) const {
  if (_sp.categories() == 1) errorMsg::reportError(" one category when trying to optimize alpha");
  gammaOf(_sp)->setAlpha(alpha);
  if (_engine != nullptr) return -_engine->treeLogLikelihood(_et, _sp, _weights);
  return -likelihoodComputation::getTreeLikelihoodAllPosAlphTheSame(_et, _sc, _sp, _weights);
}

bestAlphaFixedTree::bestAlphaFixedTree(const dendrix_v1_0_0::tree& et, const sequenceContainer1G& sc,
                                       stochasticProcess& sp, const Vdouble* weights, double upperBoundOnAlpha,
                                       double epsilonAlphaOptimization)
    : _bestAlpha(0.0), _bestL(0.0) {
  // One engine, built on the same alignment, serves all the evaluations of the search.
  likelihoodEngine engine(sc);
  const double minusLogL = brent(0.0, upperBoundOnAlpha * 0.3, upperBoundOnAlpha, C_evalAlpha(et, sc, sp, weights, &engine),
                                 epsilonAlphaOptimization, &_bestAlpha);
  _bestL = -minusLogL;
  // The last shape tried need not be the best one, so the estimate is set again before the caller
  // uses the process.
  gammaOf(sp)->setAlpha(_bestAlpha);
}
