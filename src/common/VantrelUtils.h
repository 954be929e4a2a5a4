#ifndef VANTREL_COMMON_VANTRELUTILS_H
#define VANTREL_COMMON_VANTRELUTILS_H

#include "common/definitions.h"

// Scaling of rate vectors and their correlation.
class VantrelUtils {
public:
  VantrelUtils() = delete;

  // Multiplies v by avgIn / mean(v) and returns that factor; stops the
  // program if the scaled mean is then more than 0.001 away from avgIn.
  static double scaleVec(Vdouble& v, double avgIn);

  // Pearson correlation coefficient of x and y, which must have one size.
  static double calcCorrelationCoefficient(const Vdouble& x, const Vdouble& y);
};

#endif
