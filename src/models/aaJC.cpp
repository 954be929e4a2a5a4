/*
 * Closed-form Jukes-Cantor probabilities and derivatives, built from one exponential.
 */
#include "models/aaJC.h"

#include <cmath>

double aaJC::Pij_t(int i, int j, double d) const {
  const double e = std::exp(d * aaDef::m_alDiv_omalp);
  return (i == j) ? e * 0.95 + 0.05 : 0.05 - e * 0.05;
}

double aaJC::dPij_dt(int i, int j, double d) const {
  const double e = std::exp(d * aaDef::m_alDiv_omalp);
  // 0.95 times -20/19 is -1, and -0.05 times -20/19 is 1/19.
  return (i == j) ? -e : e / 19.0;
}

double aaJC::d2Pij_dt2(int i, int j, double d) const {
  const double e = std::exp(d * aaDef::m_alDiv_omalp);
  return (i == j) ? e * aaDef::alDiv_omalp : e * aaDef::m_alDiv_omalp / 19.0;
}
