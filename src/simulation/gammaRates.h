#ifndef VANTREL_SIMULATION_GAMMARATES_H
#define VANTREL_SIMULATION_GAMMARATES_H

#include "common/definitions.h"

// The known rates of a parameterised simulation study: one relative rate per
// position from a gamma distribution of shape alpha and mean 1, drawn from the
// calling thread's zorRandom stream, position by position, then scaled so
// that the rates have mean exactly 1.
//
// - categories >= 1: each position takes the rate of one of the equally
//   likely categories of the discrete gamma (gammaDistribution(alpha,
//   categories)), one uniform draw per position.
// - categories == 0: a continuous gamma variate of shape alpha and scale
//   1 / alpha per position (Marsaglia and Tsang's squeeze method, with the
//   normal variates by Box and Muller; a shape below 1 is drawn as
//   gamma(alpha + 1) U^(1 / alpha)).
class gammaRates {
public:
  gammaRates() = delete;

  // alpha > 0, positions >= 0, categories >= 0; others stop the program.
  static Vdouble draw(int positions, double alpha, int categories);

  // One gamma variate of shape alpha (> 0) and scale 1.
  static double gammaVariate(double alpha);
};

#endif
