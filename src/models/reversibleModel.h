#ifndef VANTREL_MODELS_REVERSIBLEMODEL_H
#define VANTREL_MODELS_REVERSIBLEMODEL_H

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <Eigen/Core>

#include "models/datMatrixHolder.h"
#include "models/replacementModel.h"

// One free parameter of a model with its bounds: a simplex (values that are
// each within [lower, upper] and sum to one: exchangeabilities, frequencies)
// or one positive value within [lower, upper] (kappa). labels name every
// value as the chain logs do ("r(A<->C)", "pi(A)", "kappa").
struct modelParameter {
  enum class kind { simplex, positive };
  std::string name;  // "rates", "freqs", "kappa"
  kind type = kind::positive;
  double lower = 0.0;
  double upper = 0.0;
  std::vector<std::string> labels;
  std::vector<double> values;
};

// A time-reversible model of n states with exchangeabilities s_ij = s_ji and
// stationary frequencies pi: the rate matrix
//   Q_ij = s_ij pi_j (i != j),   Q_ii = -sum_{j != i} Q_ij,
// scaled so that -sum_i pi_i Q_ii = 1 (one expected substitution per unit
// time). Because pi_i Q_ij = pi_j Q_ji, A = D^1/2 Q D^-1/2 (D = diag(pi))
// is symmetric; Eigen's self-adjoint solver gives A = W diag(lambda) W^T, and
//   P(t) = D^-1/2 W diag(exp(lambda t)) W^T D^1/2,
// with the derivatives carrying lambda and lambda^2. P(0) is the identity
// exactly (the zero-rate class of invariable sites relies on it); entries
// that rounding leaves below 0 are 0.
//
// How the exchangeabilities depend on the parameters is the model's
// structure: all equal (JC, F81), transitions kappa and transversions 1
// (K80, HKY), six free values on a simplex (GTR), or fixed (an amino-acid
// matrix). The frequencies are equal, free on a simplex (F81, HKY, GTR), or
// fixed (a matrix's own, or the alignment's with +F). parameters() lists the
// free ones; setParameter changes one and decomposes the matrix again, so a
// model changed in place gives new values and a new identity() at once. The
// decomposition is made only when a parameter changes, never per matrix.
// A copy is independent (each chain changes its own).
class reversibleModel : public replacementModel {
public:
  enum class exchangeabilities { equal, kappa, free, fixed };
  enum class frequencies { equal, free, fixed };

  // The nucleotide families (states A C G T), with their parameters' default
  // values: kappa 2, equal frequencies and exchangeabilities.
  static reversibleModel jc();
  static reversibleModel k80();
  static reversibleModel f81();
  static reversibleModel hky();
  static reversibleModel gtr();
  // The amino-acid Poisson model: equal exchangeabilities and frequencies.
  static reversibleModel poisson();
  // An amino-acid matrix in the ".dat" layout with its own frequencies.
  static reversibleModel fromMatrix(const datMatrixString& matrix);

  // Frequencies fixed to freq (n values, each positive, normalised to sum
  // one here): +F. They are no longer a parameter.
  void fixFrequencies(std::span<const double> freq);

  // The free parameters, in the order rates, freqs, kappa (those the
  // structure has).
  std::vector<modelParameter> parameters() const;
  // Sets the parameter named `name` to values (as many as it has; a simplex
  // is normalised to sum one). An unknown name, a wrong count or a value
  // outside the bounds stops the program. Setting a parameter to the values
  // it has changes nothing.
  void setParameter(std::string_view name, std::span<const double> values);
  // Sets a parameter to values read back from a model of the same structure
  // (a checkpoint) as they are, without normalising them again, so that the
  // model is the saved one bit for bit. A simplex that does not sum to one
  // within 1e-12, a wrong count, or a value outside the bounds stops the
  // program.
  void setSavedParameter(std::string_view name, std::span<const double> values);
  // The same for single parameters and the two simplexes.
  void setKappa(double kappa);
  void setFrequencies(std::span<const double> freq);
  void setExchangeabilities(std::span<const double> rates);

  double kappa() const { return _kappa; }
  // s_ij of the upper triangle, row by row ((0,1), (0,2), ..., (n-2,n-1)),
  // before the scaling of Q.
  const std::vector<double>& exchangeabilityValues() const { return _s; }
  exchangeabilities exchangeabilityStructure() const { return _sKind; }
  frequencies frequencyStructure() const { return _piKind; }
  // The rate matrix Q, normalised, row-major.
  std::vector<double> rateMatrix() const;

  double Pij_t(int i, int j, double t) const override;
  void fillPij_t(double t, double* out) const override;
  // Entries j >= i only, each the bits of fillPij_t's.
  void fillUpperPij_t(double t, double* out) const override;
  double freq(int i) const override { return _pi[static_cast<std::size_t>(i)]; }
  double dPij_dt(int i, int j, double t) const override;
  double d2Pij_dt2(int i, int j, double t) const override;
  reversibleModel* clone() const override { return new reversibleModel(*this); }
  int alphabetSize() const override { return _n; }
  // The hash of n, the exchangeabilities and the frequencies as they are.
  std::uint64_t identity() const override { return _identity; }

  // The bounds of the parameters: simplex entries in [1e-6, 1], kappa in
  // [1e-3, 1e3].
  static constexpr double simplexLower = 1e-6;
  static constexpr double kappaLower = 1e-3;
  static constexpr double kappaUpper = 1e3;

private:
  reversibleModel(int n, exchangeabilities sKind, frequencies piKind, std::vector<double> s, std::vector<double> pi);
  // s from kappa for the kappa structure, then the decomposition and the
  // identity.
  void update();
  // sum over k = 0 .. n-1, in that order, of
  // ((U[i][k] exp(t lambda_k)) lambda_k^order) V[k][j].
  double eigenSum(int i, int j, double t, int order) const;
  // Row i's entries from column `first` on, of fillPij_t.
  void fillRows(double t, double* out, bool upper) const;

  int _n;
  exchangeabilities _sKind;
  frequencies _piKind;
  std::vector<double> _s;   // upper triangle, row by row
  std::vector<double> _pi;
  double _kappa = 2.0;
  Eigen::MatrixXd _u;       // D^-1/2 W
  Eigen::MatrixXd _v;       // W^T D^1/2
  Eigen::VectorXd _lambda;  // eigenvalues of the normalised Q
  // V row by row (V[k][j] at k n + j), for the sums over k side by side in j.
  std::vector<double> _vRows;
  std::uint64_t _identity = parameterHash::unknown;
};

#endif
