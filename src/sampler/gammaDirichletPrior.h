#ifndef VANTREL_SAMPLER_GAMMADIRICHLETPRIOR_H
#define VANTREL_SAMPLER_GAMMADIRICHLETPRIOR_H

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sampler/posteriorPrior.h"

// The compound gamma-Dirichlet prior on the branch lengths of an unrooted
// tree (Rannala, Zhu and Yang 2012; Zhang, Rannala and Yang 2012): the tree
// length T = sum of the B branch lengths is gamma with shape alphaT and rate
// betaT (mean alphaT / betaT), and the relative lengths x_i / T are
// Dirichlet with concentration a for the n_e branches to leaves and a c for
// the n_i inner branches; c is thus the ratio of an inner branch's prior
// mean to a leaf branch's. Written gammadir(alphaT, betaT, a, c).
//
// With A = a n_e + a c n_i and the Jacobian T^(B - 1) of
// (T, x_1 / T, ..., x_(B-1) / T) -> (x_1, ..., x_B), the density of the
// branch lengths is
//
//   f(x) = betaT^alphaT / Gamma(alphaT) T^(alphaT - A) exp(-betaT T)
//          Gamma(A) / (Gamma(a)^n_e Gamma(a c)^n_i)
//          prod_leaf x_i^(a - 1) prod_inner x_i^(a c - 1).
//
// Unlike independent exponentials (whose tree length has prior mean B
// times the branches' mean), the tree length's prior does not grow with the
// number of taxa.
class gammaDirichletPrior : public posteriorPrior {
public:
  // Every parameter positive and finite, else the program stops.
  gammaDirichletPrior(double treeShape, double treeRate, double concentration, double innerRatio);
  std::unique_ptr<posteriorPrior> clone() const override { return std::make_unique<gammaDirichletPrior>(*this); }

  // A joint prior: it has no density of one value (logConstant and
  // logKernel stop the program, as do draw and jointLogDensity without the
  // inner branches unless c is 1).
  bool joint() const override { return true; }
  double logConstant() const override;
  double logKernel(double x) const override;
  double jointLogDensity(std::span<const double> values) const override;
  double branchLogDensity(std::span<const double> lengths, const std::vector<bool>& inner) const override {
    return logDensity(std::vector<double>(lengths.begin(), lengths.end()), inner);
  }
  double draw() const override;
  // "gamma-Dirichlet: tree length gamma with shape 1 and rate 0.1 (mean 10),
  // relative lengths Dirichlet with 1 for a leaf's branch and 1 x 1 for an
  // inner one"
  std::string text() const override;
  // "gammadir:1,0.1,1,1"
  std::string option() const override;

  // log f(x); lengths[i] > 0, inner[i] whether branch i is an inner branch.
  double logDensity(const std::vector<double>& lengths, const std::vector<bool>& inner) const;
  // The same from the sufficient statistics: the tree length, the sums of
  // the logarithms of the leaf and the inner branches' lengths, and their
  // numbers.
  double logDensity(double treeLength, double sumLogLeaf, double sumLogInner, int leafBranches,
                    int innerBranches) const;

  // A draw from the calling thread's zorRandom stream, in the order of
  // `inner`: T from the gamma, then the relative lengths as normalised gamma
  // variates of shapes a and a c.
  std::vector<double> draw(const std::vector<bool>& inner) const;


  double treeShape() const { return _treeShape; }
  double treeRate() const { return _treeRate; }
  double concentration() const { return _a; }
  double innerRatio() const { return _c; }

private:
  double _treeShape;
  double _treeRate;
  double _a;
  double _c;
};

#endif
