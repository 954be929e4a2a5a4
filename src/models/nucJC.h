#ifndef VANTREL_MODELS_NUCJC_H
#define VANTREL_MODELS_NUCJC_H

#include "models/replacementModel.h"

// Constants of the Jukes-Cantor model on n = 4 nucleotides.
namespace nucDef {
// n / (n - 1) = 4/3.
inline constexpr double alDiv_omalp = 4.0 / 3.0;
// -n / (n - 1), the exponent's factor.
inline constexpr double m_alDiv_omalp = -alDiv_omalp;
}  // namespace nucDef

// The Jukes-Cantor model on the 4 nucleotides: every replacement has the same
// rate and every frequency is 1/4. With e = exp(-t * 4/3):
//   P_ii(t) = 0.75 e + 0.25          P_ij(t) = 0.25 - 0.25 e   (i != j)
//   dP_ii/dt = -e                    dP_ij/dt = e / 3
//   d2P_ii/dt2 = e * 4/3             d2P_ij/dt2 = e * (-4/3) / 3
// The time unit is one expected substitution per site. A negative t is not
// checked and gives values outside [0, 1].
class nucJC : public replacementModel {
public:
  double Pij_t(int i, int j, double d) const override;
  double freq(int) const override { return 0.25; }
  double dPij_dt(int i, int j, double d) const override;
  double d2Pij_dt2(int i, int j, double d) const override;
  nucJC* clone() const override { return new nucJC(*this); }
  int alphabetSize() const override { return 4; }
  // No parameters: every nucJC is the same model.
  std::uint64_t identity() const override { return parameterHash::finish(parameterHash::start("nucJC")); }
};

#endif
