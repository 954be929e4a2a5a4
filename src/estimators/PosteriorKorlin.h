#ifndef VANTREL_ESTIMATORS_POSTERIORKORLIN_H
#define VANTREL_ESTIMATORS_POSTERIORKORLIN_H

#include <memory>
#include <ostream>

#include "common/definitions.h"
#include "common/progressSink.h"
#include "models/distribution.h"
#include "models/gammaDistribution.h"
#include "models/stochasticProcess.h"
#include "sequences/alphabet.h"
#include "sequences/sequenceContainer1G.h"
#include "trees/tree.h"

// Empirical-Bayes rates of the positions of an alignment on a fixed tree.
//
// The rates among sites follow a discrete gamma prior with k categories of
// rates r_j and probabilities p_j; its shape is given or estimated by maximum
// likelihood on the tree. With L_j(i) the probability of position i when every
// branch length is multiplied by r_j, the posterior of category j is
//   P(j | i) = L_j(i) p_j / S,   S = sum_j L_j(i) p_j,
// and the position's rate is the posterior mean M / S, M = sum_j r_j L_j(i) p_j,
// with the posterior standard deviation sqrt(Q / S - (M / S)^2),
// Q = sum_j r_j^2 L_j(i) p_j. A category rate of exactly 0 is taken as 1e-6
// in these sums. Besides, each position gets the rate of its most probable
// category and an interval of its posterior: from the rate of the category
// before the one at which the cumulative posterior first exceeds 0.25 (0 when
// that is the first category) to the rate of the category at which it first
// exceeds 0.75.
//
// Every per-position list has one entry per alignment position. Progress goes
// to the progress sink given at construction (silent by default): "bayesian
// position i" on its own line (then a flush) at every index that is a
// multiple of 100, a "." at every other position.
class PosteriorKorlin {
public:
  // Copies the tree and the alignment; the alphabet and the process are kept
  // by pointer and must outlive the object. The transition probabilities and
  // frequencies come from the process's accelerator; its own rate
  // distribution is not used.
  // The sink, when given, must outlive the object too.
  PosteriorKorlin(const dendrix_v1_0_0::tree& t, const alphabet* alph, const sequenceContainer1G& sc,
                  const stochasticProcess* sp, progressSink* progress = nullptr);
  PosteriorKorlin(const PosteriorKorlin& other);
  PosteriorKorlin& operator=(const PosteriorKorlin& other);
  PosteriorKorlin(PosteriorKorlin&&) noexcept = default;
  PosteriorKorlin& operator=(PosteriorKorlin&&) noexcept = default;
  virtual ~PosteriorKorlin() = default;

  // Estimates the shape by maximum likelihood on the tree (Brent's method on
  // [0, 15] from 4.5, tolerance 0.01, categories gamma categories), reports it
  // to the progress sink ("finding alpha..." and "alpha is: <a>"), then returns findRates with that shape. The flag is
  // not used.
  Vdouble findRates(bool scaleToMeanOne, int categories, bool flag);
  // The posterior mean rates under a gamma prior of shape alpha (> 0) with
  // the given number of categories (1 or more). With scaleToMeanOne the rates
  // are scaled to mean 1 and the other per-position statistics by the same
  // factor. Replaces every result of an earlier call. The flag is not used.
  Vdouble findRates(bool scaleToMeanOne, double alpha, int categories, bool flag);

  // Fills the posterior means and standard deviations under the current
  // prior and, when storePosteriors, the posterior probabilities.
  void computeKorlin(int categories, bool storePosteriors);
  // L[c], for the categories c = fromCategory - 1 .. toCategory - 1 of dist
  // (fromCategory counts from 1), is the probability of position pos with
  // every branch length multiplied by the rate of c. L grows with zeros to
  // toCategory entries when it is shorter.
  void computeLVec(int pos, int fromCategory, int toCategory, const distribution* dist, Vdouble& L) const;
  // Fills the most probable category's rate and the interval of every
  // position from the stored posteriors; each is multiplied by factor unless
  // factor is 0.
  void calcStat(int categories, double factor);
  // Resets the rates and standard deviations to zeros, one per position, and
  // empties the posteriors when clearPosteriors.
  void clearDS(bool clearPosteriors);

  // The rates file: time stamp, prior, one row per position and the mean and
  // standard deviation of the rates. Valid after a findRates.
  void printRates(std::ostream& out) const;
  // The shape of the prior. Valid after a findRates.
  double getAlpha() const;

  const Vdouble& getRates() const { return rates; }
  const Vdouble& getMaxRates() const { return maxRates; }
  const Vdouble& getStdRates() const { return stdRates; }
  const VVdouble& getPosteriorProbs() const { return posteriorProbs; }
  const Vdouble& getQQLow() const { return qqLow; }
  const Vdouble& getQQHigh() const { return qqHigh; }
  // The prior of the last findRates; null before the first.
  const gammaDistribution* getPriorDistribution() const { return priorDistribution.get(); }

private:
  const alphabet* seqAlphabet;
  dendrix_v1_0_0::tree evalTree;
  sequenceContainer1G sequenceData;
  const stochasticProcess* process;
  progressSink* progress;
  std::unique_ptr<gammaDistribution> priorDistribution;
  Vdouble rates;
  Vdouble maxRates;
  Vdouble stdRates;
  VVdouble posteriorProbs;
  Vdouble qqLow;
  Vdouble qqHigh;
};

#endif
