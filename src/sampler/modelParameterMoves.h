#ifndef VANTREL_SAMPLER_MODELPARAMETERMOVES_H
#define VANTREL_SAMPLER_MODELPARAMETERMOVES_H

#include <memory>
#include <optional>
#include <string>

#include "models/reversibleModel.h"
#include "sampler/posteriorMove.h"

// The moves of the replacement model's own parameters (reversibleModel) and
// of the proportion of invariable sites. Each changes every branch's
// transition probabilities, like alpha, so the screen never judges them;
// each keeps the values it replaced and restores them bit for bit.

// A simplex of the model, the exchangeabilities ("rates") or the
// frequencies ("freqs"): x -> y ~ Dirichlet(k x) with k = 100 / step size
// (simplexProposal; the tuning's larger steps are smaller
// concentrations), Hastings factor Dir(x; k y) / Dir(y; k x). A proposal
// with a component below the model's bound is outside the support.
class simplexMove : public posteriorMove {
public:
  // parameter: "rates" or "freqs"; the move's name is the parameter's.
  explicit simplexMove(std::string parameter);
  std::unique_ptr<posteriorMove> clone() const override { return std::make_unique<simplexMove>(*this); }
  bool changesEveryBranch() const override { return true; }
  outcome propose(posteriorState& s, double& logHastings) override;
  void restore(posteriorState& s) override;

  double concentration() const { return 100.0 / stepSize(); }

private:
  std::string _parameter;
  std::optional<reversibleModel> _old;
};

// One ratio of a simplex at a time: of the n values, a pair (i, j) drawn
// uniformly among the n (n - 1) / 2, their ratio t = x_i / x_j multiplied
// by exp(lambda (u - 1/2)) and their sum s = x_i + x_j kept, so that the
// other values stay as they are. Along the line x_i + x_j = s,
// dx_i / d(ln t) = x_i x_j / s, so the Hastings factor (with respect to the
// simplex's Lebesgue measure, as the Dirichlet proposal's) is
// x_i' x_j' / (x_i x_j). The step is relative, whatever the pair's size: it
// moves the two large exchangeabilities of DNA (A<->G and C<->T) against
// each other, which the Dirichlet proposal, tuned to the small ones, does
// slowly. Name "rate ratio" for the exchangeabilities.
class simplexPairMultiplier : public posteriorMove {
public:
  simplexPairMultiplier(std::string name, std::string parameter);
  std::unique_ptr<posteriorMove> clone() const override {
    return std::make_unique<simplexPairMultiplier>(*this);
  }
  bool changesEveryBranch() const override { return true; }
  outcome propose(posteriorState& s, double& logHastings) override;
  void restore(posteriorState& s) override;

private:
  std::string _parameter;
  std::optional<reversibleModel> _old;
};

// kappa -> kappa exp(lambda (u - 1/2)), Hastings factor kappa'/kappa, within
// the model's bounds [1e-3, 1e3]. Name "kappa".
class kappaMultiplier : public posteriorMove {
public:
  kappaMultiplier();
  std::unique_ptr<posteriorMove> clone() const override { return std::make_unique<kappaMultiplier>(*this); }
  bool changesEveryBranch() const override { return true; }
  outcome propose(posteriorState& s, double& logHastings) override;
  void restore(posteriorState& s) override;

private:
  std::optional<reversibleModel> _old;
};

// The proportion of invariable sites, p -> p + w (u - 1/2) reflected into
// [0, invariableSites::maximumProportion] (symmetric: Hastings factor 1), w
// the step size (0.2 at the start). Name "pinv".
class pinvSlider : public posteriorMove {
public:
  pinvSlider();
  std::unique_ptr<posteriorMove> clone() const override { return std::make_unique<pinvSlider>(*this); }
  bool changesEveryBranch() const override { return true; }
  outcome propose(posteriorState& s, double& logHastings) override;
  void restore(posteriorState& s) override;

private:
  double _old = 0.0;
};

#endif
