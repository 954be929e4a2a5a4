#ifndef VANTREL_MODELS_AAJC_H
#define VANTREL_MODELS_AAJC_H

#include "models/replacementModel.h"

// Constants of the Jukes-Cantor model on n = 20 amino acids.
namespace aaDef {
// n / (n - 1) = 20/19.
inline constexpr double alDiv_omalp = 20.0 / 19.0;
// -n / (n - 1), the exponent's factor.
inline constexpr double m_alDiv_omalp = -alDiv_omalp;
}  // namespace aaDef

// The Jukes-Cantor model on the 20 amino acids: every replacement has the same
// rate and every frequency is 1/20. With e = exp(-t * 20/19):
//   P_ii(t) = 0.95 e + 0.05          P_ij(t) = 0.05 - 0.05 e   (i != j)
//   dP_ii/dt = -e                    dP_ij/dt = e / 19
//   d2P_ii/dt2 = e * 20/19           d2P_ij/dt2 = e * (-20/19) / 19
// The time unit is one expected substitution per site. A negative t is not
// checked and gives values outside [0, 1].
class aaJC : public replacementModel {
public:
  double Pij_t(int i, int j, double d) const override;
  double freq(int) const override { return 0.05; }
  double dPij_dt(int i, int j, double d) const override;
  double d2Pij_dt2(int i, int j, double d) const override;
  aaJC* clone() const override { return new aaJC(*this); }
  int alphabetSize() const override { return 20; }
  // No parameters: every aaJC is the same model.
  std::uint64_t identity() const override { return parameterHash::finish(parameterHash::start("aaJC")); }
};

#endif
