#ifndef VANTREL_LIKELIHOOD_COMPUTEUPALG_H
#define VANTREL_LIKELIHOOD_COMPUTEUPALG_H

#include "likelihood/computePijComponent.h"
#include "likelihood/suffStatComponent.h"
#include "models/stochasticProcess.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// The post-order pruning recursion at one position (0-based column). Leaves
// hold the alphabet's relation of the observed code to each state; an
// internal node holds, for each character c, the product over its sons s (in
// son order) of sum_k P_ck(branch above s) * ssc(s, k) (k ascending).
namespace computeUpAlg {

// With the transition probabilities of a per-node cache. Every leaf name must
// name a sequence of sc.
void fillComputeUp(const dendrix_v1_0_0::tree& et, const sequenceContainer1G& sc, int pos,
                   const computePijHom& pi, suffStatGlobalHomPos& ssc);

// With probabilities evaluated directly for every branch length multiplied by
// gRate. A node whose partial likelihoods are all zero ends the program with
// a diagnostic and exit status 3.
void fillComputeUpSpecificGlobalRate(const dendrix_v1_0_0::tree& et, const sequenceContainer1G& sc, int pos,
                                     const stochasticProcess& sp, suffStatGlobalHomPos& ssc, double gRate);

// The same recursion with the fast engine's power-of-two scaling (see
// pruningKernel): once a node is computed, when every one of its partial
// likelihoods is below 2^-256 in magnitude and not all are zero, they are all
// multiplied by 2^256 (exact) and the node's count rises by one; a node's
// count also carries the sum of its sons' counts. Returns the root's count:
// the true partial likelihoods of the root are ssc * 2^(-256 count). A node
// whose partial likelihoods are all zero is no stop here: its zeros reach the
// root, and the caller decides.
int fillComputeUpScaledGlobalRate(const dendrix_v1_0_0::tree& et, const sequenceContainer1G& sc, int pos,
                                  const stochasticProcess& sp, suffStatGlobalHomPos& ssc, double gRate);

}  // namespace computeUpAlg

#endif
