#ifndef VANTREL_LIKELIHOOD_LIKELIHOODCOMPUTATION_H
#define VANTREL_LIKELIHOOD_LIKELIHOODCOMPUTATION_H

#include "common/definitions.h"
#include "likelihood/computePijComponent.h"
#include "models/stochasticProcess.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// The probability of one alignment column on a tree, and the log-likelihood
// of a whole alignment under the process's discrete rate mixture. These are
// the plain, position-by-position reference computations.
namespace likelihoodComputation {

// sum_c pi_c * L_root(c) with the transition probabilities of one category's
// cache: the probability of the column (not its logarithm).
double getLofPos(int pos, const dendrix_v1_0_0::tree& et, const sequenceContainer1G& sc, const computePijHom& pi,
                 const stochasticProcess& sp);

// The same with every branch length multiplied by gRate, the probabilities
// evaluated directly.
double getLofPos(int pos, const dendrix_v1_0_0::tree& et, const sequenceContainer1G& sc,
                 const stochasticProcess& sp, double gRate);

// The same, scaled as the fast engine scales (computeUpAlg's scaled
// recursion): the probability of the column times 2^(256 scaleCount), with
// the count set. An all-zero node is no stop: the column's value is then 0.
double getLofPosScaled(int pos, const dendrix_v1_0_0::tree& et, const sequenceContainer1G& sc,
                       const stochasticProcess& sp, double gRate, int& scaleCount);

// sum over positions of log(sum_k ratesProb(k) * L_k(pos)), each term
// multiplied by weights[pos] when weights is given (natural logarithms).
double getTreeLikelihoodAllPosAlphTheSame(const dendrix_v1_0_0::tree& et, const sequenceContainer1G& sc,
                                          const stochasticProcess& sp, const Vdouble* weights = nullptr);

}  // namespace likelihoodComputation

#endif
