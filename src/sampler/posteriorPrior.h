#ifndef VANTREL_SAMPLER_POSTERIORPRIOR_H
#define VANTREL_SAMPLER_POSTERIORPRIOR_H

#include <memory>
#include <span>
#include <string>
#include <vector>

// The prior of one of the sampler's parameters (the branch lengths, alpha):
// its log density, a draw from it (through zorRandom, for calibration runs
// that start from the prior), and its description for P.log. A prior of one
// value applies to each of several values independently (every branch
// length); a joint prior (one over all the branch lengths together)
// overrides jointLogDensity and draws.
//
// The log density is logConstant() + logKernel(x): the two terms apart let a
// sum add them in a fixed order (the sampler's total log prior adds alpha's
// constant and then its kernel), and a ratio of densities skip the
// constant.
class posteriorPrior {
public:
  posteriorPrior() = default;
  posteriorPrior(const posteriorPrior&) = default;
  posteriorPrior& operator=(const posteriorPrior&) = default;
  virtual ~posteriorPrior() = default;
  virtual std::unique_ptr<posteriorPrior> clone() const = 0;

  virtual double logConstant() const = 0;
  virtual double logKernel(double x) const = 0;
  double logDensity(double x) const { return logConstant() + logKernel(x); }
  // The values together: by default the sum of their log densities, from 0
  // and in their order.
  virtual double jointLogDensity(std::span<const double> values) const;
  // The branch lengths of a tree together, inner[i] telling whether branch
  // i is an inner one: by default jointLogDensity(lengths). A prior that
  // tells the two kinds apart (the gamma-Dirichlet's) overrides it.
  virtual double branchLogDensity(std::span<const double> lengths, const std::vector<bool>& inner) const;
  // Whether the prior is one of all the branch lengths together, with no
  // density of one value (the branch lengths' prior only).
  virtual bool joint() const { return false; }

  virtual double draw() const = 0;
  // `count` values: by default `count` independent draws.
  virtual std::vector<double> draws(std::size_t count) const;

  // For P.log: "exponential with mean 0.1".
  virtual std::string text() const = 0;
  // The option's form that gives this prior: "exp:0.1".
  virtual std::string option() const = 0;
};

// A prior held by value: a copy holds a clone. Never empty.
class priorHolder {
public:
  explicit priorHolder(std::unique_ptr<posteriorPrior> prior);
  priorHolder(const priorHolder& other) : _prior(other._prior->clone()) {}
  priorHolder& operator=(const priorHolder& other);
  priorHolder(priorHolder&&) noexcept = default;
  priorHolder& operator=(priorHolder&&) noexcept = default;
  ~priorHolder() = default;

  const posteriorPrior& operator*() const { return *_prior; }
  const posteriorPrior* operator->() const { return _prior.get(); }

private:
  std::unique_ptr<posteriorPrior> _prior;
};

// The prior an option's text names: KIND:PARAMETERS (kind in any case, the
// parameters separated by commas, "exp:0.1"), or a bare number, the mean of
// an exponential. On a text that names none, null, and *why (when given)
// says what was expected: "must be ..., not TEXT".
// A joint prior (gammadir:...) only where branchLengths is true.
std::unique_ptr<posteriorPrior> readPrior(const std::string& text, std::string* why = nullptr,
                                          bool branchLengths = false);

// The forms readPrior takes, for help texts and refusals: "exp:MEAN
// (exponential), or a bare MEAN for exp:MEAN".
std::string priorForms(bool branchLengths = false);

#endif
