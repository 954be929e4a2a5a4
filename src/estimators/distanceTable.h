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
void giveDistanceTable(const distanceMethod* dm, const sequenceContainer1G& sc, VVdouble& table,
                       std::vector<std::string>& names, const Vdouble* weights);

#endif
