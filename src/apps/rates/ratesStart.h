#ifndef VANTREL_APPS_RATES_RATESSTART_H
#define VANTREL_APPS_RATES_RATESSTART_H

#include <atomic>
#include <optional>
#include <string>

#include "estimators/distanceMethod.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// The starting tree of vantrel-rates when none is given: the distances of
// every pair of sequences (on `threads` threads, in fixed blocks of pairs,
// so the same on any number), then neighbour joining. While it runs it
// shows its progress on standard error (unless quiet), as the chains do:
// once a phase has run a second, the pairs or joins done, the time so far
// and the time left; a live line on a terminal, otherwise a line at every
// tenth and at least every minute. The stop flag is read before every pair
// and every join; empty when it stopped the work.
std::optional<dendrix_v1_0_0::tree> neighbourJoiningStart(const distanceMethod& distance,
                                                          const sequenceContainer1G& sc, int threads, bool quiet,
                                                          const std::atomic<bool>& stop);

// A duration as the progress lines show it: M:SS, or H:MM:SS from an hour.
std::string clockText(double seconds);

#endif
