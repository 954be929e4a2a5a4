#ifndef VANTREL_SAMPLER_SIMPLEXPROPOSAL_H
#define VANTREL_SAMPLER_SIMPLEXPROPOSAL_H

#include <vector>

// Proposals for values on a simplex (frequencies, exchangeabilities): from
// the current point x, the proposal y is Dirichlet with parameters
// concentration * x_i, centred on x; the larger the concentration, the
// smaller the step. The Hastings factor is the ratio of the reverse to the
// forward proposal density,
//
//   h = Dir(x; k y) / Dir(y; k x)
//     = prod_i Gamma(k x_i) / Gamma(k y_i) * x_i^(k y_i - 1) / y_i^(k x_i - 1),
//
// both densities with respect to the same (Lebesgue) measure on the first
// n - 1 coordinates, so no Jacobian enters.
class simplexProposal {
public:
  simplexProposal() = delete;

  // The least component of a point the samplers accept: a smaller one is
  // outside the support. Under a flat Dirichlet prior on n components this
  // leaves out less than n (n - 1) 1e-6 of its mass.
  static constexpr double minComponent = 1e-6;

  // y drawn (from the calling thread's zorRandom stream, one gamma variate
  // per component in order) and the log Hastings factor. False when a
  // component of y falls below minComponent: y is then not a proposal.
  static bool propose(const std::vector<double>& x, double concentration, std::vector<double>& y,
                      double& logHastings);

  // log Dir(point; parameters), the points' components positive summing to 1.
  static double logDirichlet(const std::vector<double>& point, const std::vector<double>& parameters);

  // A draw from Dirichlet(parameters).
  static std::vector<double> drawDirichlet(const std::vector<double>& parameters);
};

// ln Gamma(x) for x > 0, through lgamma_r: std::lgamma writes the process's
// global sign (signgam), a data race between chains on threads.
double logGamma(double x);

// A value moved by a sliding window, x -> x + w (u - 1/2), reflected back
// into [lower, upper] as often as needed: symmetric (the Hastings factor is
// 1), since each reflected value is reached from x and back by windows of
// the same width.
double reflectInto(double x, double lower, double upper);

#endif
