#ifndef VANTREL_ESTIMATORS_DISTANCETABLE_H
#define VANTREL_ESTIMATORS_DISTANCETABLE_H

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "common/definitions.h"
#include "estimators/distanceMethod.h"
#include "sequences/sequenceContainer1G.h"

// The pairwise distances of the n sequences of sc, by identifier 0 .. n-1.
// table becomes n x n (entries it already held are kept, new ones are 0) and
// only its upper triangle is written: table[i][j], i < j, is the distance
// between the sequences with identifiers i and j. The diagonal and the lower
// triangle are left as they were. The name of sequence i is appended to
// names for every i, in identifier order; names is not cleared first. weights,
// when not null, holds one weight per position.
//
// The n (n - 1) / 2 pairs, in the order (0, 1), (0, 2), .., (0, n-1), (1, 2),
// .., are cut into blocks of pairsPerBlock(n, positions) consecutive pairs,
// a number that depends on the alignment alone. With threads > 1 the blocks
// are shared among that many threads (block b to thread b mod threads,
// taskRunner); dm->giveDistance must then be safe to call from several
// threads at once, as likeDist is. Each distance is computed alone, so the
// table is the same for every number of threads. A fatal error of a distance
// is thrown again in the calling thread; it is the error a single thread
// meets first (every block runs to its end or to its first error).
void giveDistanceTable(const distanceMethod* dm, const sequenceContainer1G& sc, VVdouble& table,
                       std::vector<std::string>& names, const Vdouble* weights, int threads = 1);

// How a table is computed, for the callers that show progress and can be
// stopped.
struct distanceTableRun {
  int threads = 1;
  // Read before every pair: once true, no further distance is computed and
  // the table stays incomplete.
  const std::atomic<bool>* stop = nullptr;
  // Called with the pairs done and all pairs after blocks of pairs, from
  // whichever thread finished the block, one call at a time (a block's call
  // is skipped while another is under way), and once more at the end of a
  // complete table on the calling thread.
  std::function<void(long done, long total)> progress;
};

// The same, run as `run` says; false when it ended early, the table then
// holding some of the distances and names left as they were: when the stop
// flag became true, or, on threads, when a stop request of SIGINT or SIGTERM
// stopped taskRunner's blocks.
bool giveDistanceTable(const distanceMethod* dm, const sequenceContainer1G& sc, VVdouble& table,
                       std::vector<std::string>& names, const Vdouble* weights, const distanceTableRun& run);

// The pairs of one block: about 2^16 compared positions, at least 1 pair and
// at most 1024.
long pairsPerBlock(int sequences, int positions);

#endif
