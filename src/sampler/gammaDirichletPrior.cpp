/*
 * Evaluates and samples a prior on all branch lengths jointly. The vector form of logDensity()
 * reduces the lengths to a few sums and passes them to the closed form, while draw(inner) builds
 * lengths from gamma variates. The single-value functions of the base interface all end in
 * logConstant(), which stops the program.
 */
#include "sampler/gammaDirichletPrior.h"

#include <cmath>
#include <sstream>

#include "common/errorMsg.h"
#include "sampler/simplexProposal.h"
#include "simulation/gammaRates.h"

gammaDirichletPrior::gammaDirichletPrior(double treeShape, double treeRate, double concentration, double innerRatio)
    : _treeShape(treeShape), _treeRate(treeRate), _a(concentration), _c(innerRatio) {
  for (const double v : {treeShape, treeRate, concentration, innerRatio})
    if (!(v > 0.0) || !std::isfinite(v))
      errorMsg::reportError("The parameters of the gamma-Dirichlet prior must be positive and finite", 1);
}

double gammaDirichletPrior::logDensity(double treeLength, double sumLogLeaf, double sumLogInner, int leafBranches,
                                       int innerBranches) const {
  const double ne = leafBranches;
  const double ni = innerBranches;
  const double inner = _a * _c;
  const double total = _a * ne + inner * ni;
  // For example, shape 1, rate 0.1, a = c = 1, four leaf branches and one inner give total = 5; at
  // tree length 10 the result is log 0.1 - 4 log 10 - 1 + log 24, about -9.33.
  return _treeShape * std::log(_treeRate) - logGamma(_treeShape) + (_treeShape - total) * std::log(treeLength) -
         _treeRate * treeLength + logGamma(total) - ne * logGamma(_a) - ni * logGamma(inner) +
         (_a - 1.0) * sumLogLeaf + (inner - 1.0) * sumLogInner;
}

// Needs an entry of inner for each length, and lengths above 0 because their logarithms are
// summed.
double gammaDirichletPrior::logDensity(const std::vector<double>& lengths, const std::vector<bool>& inner) const {
  double treeLength = 0.0, sumLogLeaf = 0.0, sumLogInner = 0.0;
  int leafBranches = 0, innerBranches = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    treeLength += lengths[i];
    if (inner[i]) {
      sumLogInner += std::log(lengths[i]);
      ++innerBranches;
    } else {
      sumLogLeaf += std::log(lengths[i]);
      ++leafBranches;
    }
  }
  return logDensity(treeLength, sumLogLeaf, sumLogInner, leafBranches, innerBranches);
}

std::vector<double> gammaDirichletPrior::draw(const std::vector<bool>& inner) const {
  const double treeLength = gammaRates::gammaVariate(_treeShape) / _treeRate;
  std::vector<double> lengths(inner.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    lengths[i] = gammaRates::gammaVariate(inner[i] ? _a * _c : _a);
    sum += lengths[i];
  }
  // Dividing by the sum makes the variates proportions, which the separately drawn tree length
  // then scales: variates 1 and 3 with length 8 become 2 and 6.
  for (double& x : lengths) x = x / sum * treeLength;
  return lengths;
}

double gammaDirichletPrior::logConstant() const {
  errorMsg::reportError("The gamma-Dirichlet prior is one of all the branch lengths together", 1);
}

double gammaDirichletPrior::logKernel(double /*x*/) const { return logConstant(); }

double gammaDirichletPrior::draw() const { return logConstant(); }

double gammaDirichletPrior::jointLogDensity(std::span<const double> values) const {
  // With c = 1 leaf and inner branches share the concentration a, so marking all as leaves below
  // leaves the density unchanged. With another c the split matters and is not known here, so the
  // call stops the program.
  if (_c != 1.0) logConstant();
  return logDensity(std::vector<double>(values.begin(), values.end()), std::vector<bool>(values.size(), false));
}

std::string gammaDirichletPrior::text() const {
  std::ostringstream out;
  out << "gamma-Dirichlet: tree length gamma with shape " << _treeShape << " and rate " << _treeRate << " (mean "
      << _treeShape / _treeRate << "), relative lengths Dirichlet with " << _a << " for a leaf's branch and " << _a
      << " x " << _c << " for an inner one";
  return out.str();
}

std::string gammaDirichletPrior::option() const {
  std::ostringstream out;
  out << "gammadir:" << _treeShape << ',' << _treeRate << ',' << _a << ',' << _c;
  return out.str();
}
