#ifndef VANTREL_ANALYSIS_COMPARISONMEASURES_H
#define VANTREL_ANALYSIS_COMPARISONMEASURES_H

#include "common/definitions.h"

// How well estimated values recover true ones. Every measure takes vectors of
// one length (other lengths stop the program) and returns NaN, written NA in
// tables, when it is undefined:
// - an empty input;
// - a value that is not finite anywhere in the input;
// - for the correlations, a constant vector (zero variance) or fewer than two
//   values.
class comparisonMeasures {
public:
  comparisonMeasures() = delete;

  // Pearson's product-moment correlation:
  //   sum (x - mx)(y - my) / sqrt(sum (x - mx)^2 sum (y - my)^2),
  // means first, then the sums (two passes).
  static double pearson(const Vdouble& x, const Vdouble& y);

  // Spearman's rank correlation: Pearson's correlation of the ranks, tied
  // values all getting the mean of the ranks they span (as R's
  // cor(method = "spearman")).
  static double spearman(const Vdouble& x, const Vdouble& y);

  // Root-mean-square error sqrt(mean((estimate - truth)^2)).
  static double rootMeanSquareError(const Vdouble& estimate, const Vdouble& truth);

  // The fraction of the true values inside their intervals,
  // lower_i <= truth_i <= upper_i (ends included). An interval with
  // lower > upper stops the program.
  static double coverage(const Vdouble& lower, const Vdouble& upper, const Vdouble& truth);

  // The ranks 1 .. n of values, ties given their mean rank.
  static Vdouble averageRanks(const Vdouble& values);
};

#endif
