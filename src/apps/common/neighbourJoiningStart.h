#ifndef VANTREL_APPS_COMMON_NEIGHBOURJOININGSTART_H
#define VANTREL_APPS_COMMON_NEIGHBOURJOININGSTART_H

#include <atomic>
#include <optional>
#include <string>

#include "models/modelTable.h"
#include "models/stochasticProcess.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// The starting tree of the front ends when none is given: the
// maximum-likelihood distances of every pair of sequences under the model
// with a discrete gamma of alpha 1 in 4 categories (on `threads` threads, in
// fixed blocks of pairs, so the same on any number), then neighbour joining.
// While it runs it shows its progress on standard error (unless quiet): once
// a phase has run a second, the pairs or joins done, the time so far and the
// time left; a live line on a terminal, otherwise a line at every tenth and
// at least every minute. The stop flag is read before every pair and every
// join; empty when it stopped the work.
std::optional<dendrix_v1_0_0::tree> neighbourJoiningStart(const modelEntry& model, const sequenceContainer1G& sc,
                                                          int threads, bool quiet, const std::atomic<bool>& stop);
// The same with the distances under `process` (of `alphabetSize`
// characters), for a model the table's process does not give (+F).
std::optional<dendrix_v1_0_0::tree> neighbourJoiningStart(const stochasticProcess& process, int alphabetSize,
                                                          const sequenceContainer1G& sc, int threads, bool quiet,
                                                          const std::atomic<bool>& stop);

// The distances' bounds: the tolerance of each distance and the largest
// distance a pair is given.
inline constexpr double distanceTolerance = 0.0001;
inline constexpr double longestDistance = 5.0;

#endif
