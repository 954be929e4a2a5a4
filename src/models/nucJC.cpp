/*
 * Evaluates the closed-form Jukes-Cantor probability and its first two derivatives, each from a
 * single exponential, with no state kept between calls.
 */
#include "models/nucJC.h"

#include <cmath>

double nucJC::Pij_t(int i, int j, double d) const {
  const double e = std::exp(d * nucDef::m_alDiv_omalp);
  // At d = 0, e is 1, giving 1 on the diagonal and 0 elsewhere.
  return (i == j) ? e * 0.75 + 0.25 : 0.25 - e * 0.25;
}

double nucJC::dPij_dt(int i, int j, double d) const {
  const double e = std::exp(d * nucDef::m_alDiv_omalp);
  return (i == j) ? -e : e / 3.0;
}

double nucJC::d2Pij_dt2(int i, int j, double d) const {
  const double e = std::exp(d * nucDef::m_alDiv_omalp);
  return (i == j) ? e * nucDef::alDiv_omalp : e * nucDef::m_alDiv_omalp / 3.0;
}
