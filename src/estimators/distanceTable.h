#ifndef VANTREL_ESTIMATORS_DISTANCETABLE_H
#define VANTREL_ESTIMATORS_DISTANCETABLE_H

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
// With threads > 1 the rows of the table are shared among that many threads
// (row i to thread i mod threads, taskRunner); dm->giveDistance must then be
// safe to call from several threads at once, as likeDist is. Each distance is
// computed alone, so the table is the same for every number of threads. A
// fatal error of a distance is thrown again in the calling thread; it is the
// error a single thread meets first (every row runs to its end or to its
// first error).
void giveDistanceTable(const distanceMethod* dm, const sequenceContainer1G& sc, VVdouble& table,
                       std::vector<std::string>& names, const Vdouble* weights, int threads = 1);

#endif
