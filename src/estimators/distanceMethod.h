#ifndef VANTREL_ESTIMATORS_DISTANCEMETHOD_H
#define VANTREL_ESTIMATORS_DISTANCEMETHOD_H

#include "common/definitions.h"
#include "sequences/sequence.h"

// A way of measuring the evolutionary distance between two aligned sequences
// of equal length.
class distanceMethod {
public:
  virtual ~distanceMethod() = default;

  // The distance between s1 and s2. weights, when not null, holds one weight
  // per position; score, when not null, receives the method's score at the
  // returned distance (for a likelihood method, the log-likelihood).
  virtual double giveDistance(const sequence& s1, const sequence& s2, const Vdouble* weights,
                              double* score) const = 0;

protected:
  distanceMethod() = default;
  distanceMethod(const distanceMethod&) = default;
  distanceMethod& operator=(const distanceMethod&) = default;
};

#endif
