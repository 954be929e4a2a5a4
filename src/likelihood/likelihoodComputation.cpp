/*
 * Turns a leaf-to-root pass over the tree into column probabilities: each single-column function
 * fills its own table of partial likelihoods, then weights the root's entries by the process's
 * frequencies. The whole-alignment sum calls the cached variant for every position and category.
 */
#include "likelihood/likelihoodComputation.h"

#include <cmath>

#include "likelihood/computeUpAlg.h"
#include "likelihood/suffStatComponent.h"

using dendrix_v1_0_0::tree;

namespace likelihoodComputation {

namespace {

// Reads only the root's entries, so the upward pass must have filled ssc first.
double rootProbability(const tree& et, const stochasticProcess& sp, const suffStatGlobalHomPos& ssc) {
  const int rootId = et.getRoot()->id();
  double p = 0.0;
  for (int c = 0; c < sp.alphabetSize(); ++c) p += sp.freq(c) * ssc.get(rootId, c);
  return p;
}

}  // namespace

double getLofPos(int pos, const tree& et, const sequenceContainer1G& sc, const computePijHom& pi,
                 const stochasticProcess& sp) {
  suffStatGlobalHomPos ssc;
  computeUpAlg::fillComputeUp(et, sc, pos, pi, ssc);
  return rootProbability(et, sp, ssc);
}

double getLofPos(int pos, const tree& et, const sequenceContainer1G& sc, const stochasticProcess& sp,
                 double gRate) {
  suffStatGlobalHomPos ssc;
  computeUpAlg::fillComputeUpSpecificGlobalRate(et, sc, pos, sp, ssc, gRate);
  return rootProbability(et, sp, ssc);
}

double getLofPosScaled(int pos, const tree& et, const sequenceContainer1G& sc, const stochasticProcess& sp,
                       double gRate, int& scaleCount) {
  suffStatGlobalHomPos ssc;
  // The returned value stays scaled: with a count of 2, the caller must still multiply it by
  // 2^-512.
  scaleCount = computeUpAlg::fillComputeUpScaledGlobalRate(et, sc, pos, sp, ssc, gRate);
  return rootProbability(et, sp, ssc);
}

double getTreeLikelihoodAllPosAlphTheSame(const tree& et, const sequenceContainer1G& sc,
                                          const stochasticProcess& sp, const Vdouble* weights) {
  computePijGam pi;
  // Filled once before the loop, since the matrices do not depend on the position.
  pi.fillPij(et, sp, sc.alphabetSize(), 0);
  double total = 0.0;
  const int length = sc.seqLen();
  for (int pos = 0; pos < length; ++pos) {
    double p = 0.0;
    // Categories are mixed as probabilities, before the logarithm: 0.02 and 0.04 at weight 0.5
    // each give 0.03, so the term is about -3.51.
    for (int k = 0; k < sp.categories(); ++k) p += sp.ratesProb(k) * getLofPos(pos, et, sc, pi[k], sp);
    const double term = std::log(p);
    total += (weights != nullptr) ? term * (*weights)[static_cast<std::size_t>(pos)] : term;
  }
  return total;
}

}  // namespace likelihoodComputation
