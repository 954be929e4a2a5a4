#ifndef VANTREL_ANALYSIS_SITERATEPOSTERIOR_H
#define VANTREL_ANALYSIS_SITERATEPOSTERIOR_H

#include <cstddef>
#include <vector>

#include "common/definitions.h"

class checkpointReader;
class checkpointWriter;

// The posterior of one site's rate, accumulated sample by sample with memory
// that does not grow with the number of samples.
//
// A sample gives K rates r_k (relative to the rate distribution's mean 1; a
// category rate may be as small as 1e-90 for a tiny gamma shape) with
// posterior probabilities p_k. The posterior is the mixture of all samples'
// atoms (r_k, p_k); its total weight is the sum of every p_k.
//
// Exact running moments: the weight, the mean and the sum of squared
// deviations are merged sample by sample (each sample's own weight, mean and
// squared deviations combined by the pairwise update of Chan, Golub and
// LeVeque), so the mean and the standard deviation (divisor the weight) are
// those of the mixture up to rounding, with no cancellation of large sums.
//
// The mass histogram: a grid of log10-rates from floorRate = 1e-4 to
// ceilingRate = 1e2, binsPerDecade = 240 equal bins per decade (1440 bins,
// each spanning a factor 10^(1/240) = 1.00964 of rate), and two more bins:
// underflow [smallest rate seen, 1e-4) and overflow [1e2, largest rate seen].
// Bins hold doubles: float bins lose small additions once a bin holds much
// mass, and stop changing altogether in long runs. Memory per site:
// bytesPerSite = 8 x 1442 bins + 80 bytes of moments and vector = 11 616
// bytes, so 1000 sites take 11.1 MiB and 10 000 sites 111 MiB.
//
// Statistics read from the histogram, within the grid:
// - quantile(q), median(): the geometric centre of the bin holding the exact
//   q-quantile (the smallest atom at which the cumulative mass reaches q of
//   the weight): within a factor 10^(1/480) (0.48 %) of it.
// - mode(): the geometric centre of the grid bin with the most mass (the
//   lowest such bin on a tie): the mode of the posterior density of
//   log10(rate) at the grid's resolution. When the samples' rates coincide
//   (one shape), it lies within 0.48 % of the rate holding the most mass.
//   The underflow and overflow bins take part only when one of them holds
//   more than half of the mass (or the grid none): the mode is then reported
//   as floorRate or ceilingRate, like the median. (Their mass spans decades
//   of rates and is no density to compare with one bin's.)
// - highestDensityInterval(0.95): the shortest interval, in units of rate,
//   that holds at least 95 % of the mass. It is searched with the mass of
//   each grid bin spread evenly over the bin's log-rates (the lower end tried
//   at 16 points per bin, the upper end where the cumulative mass reaches
//   95 % more), which keeps the length a smooth function of the start; the
//   interval reported then runs from the lower edge of its first bin to the
//   upper edge of its last, so it holds at least 95 % of the exact mass, is
//   no shorter than the exact shortest interval of the atoms (the shortest
//   [r_i, r_j] holding at least 95 %) and, in the tests, at most 2 % longer.
//   Its ends lie within 1 % of the exact ends where those are well defined.
//   They are not always: the length is flat at its minimum, so for a skewed
//   posterior a jitter of 0.3 % in the atoms' rates can move the exact lower
//   end by 10 %, and near ties between distant intervals (a bimodal
//   posterior) may go either way.
// Outside the grid: a median or quantile that falls in the underflow bin is
// reported as floorRate (an upper bound of it), in the overflow bin as
// ceilingRate (a lower bound); an interval that reaches into the underflow or
// overflow bin ends at the smallest or largest rate seen (with a probability
// above 0), so it still holds its mass (an interval within the underflow bin
// is [smallest rate seen, floorRate]).
//
// A rate of exactly 0 (the class of invariable sites) is an atom of its own,
// counted in the underflow bin and also apart (zeroMass()): a median or
// quantile reached within its mass is 0, the mode is 0 when it holds more
// than half of the mass, and an interval that reaches into the underflow bin
// then starts at 0.
//
// An empty accumulator (weight 0) gives NaN for every statistic.
class siteRatePosterior {
public:
  static constexpr int binsPerDecade = 240;
  static constexpr int floorDecade = -4;
  static constexpr int ceilingDecade = 2;
  static constexpr double floorRate = 1e-4;
  static constexpr double ceilingRate = 1e2;
  static constexpr int gridBins = binsPerDecade * (ceilingDecade - floorDecade);
  // underflow, the grid, overflow
  static constexpr int allBins = gridBins + 2;
  static constexpr std::size_t bytesPerSite = sizeof(double) * allBins + 7 * sizeof(double) + 3 * sizeof(void*);

  // The bins of one sample's K category rates, shared by every site of the
  // sample (the category rates of a sample are the same at every site; only
  // the probabilities differ), so the logarithms are taken once per sample.
  class categoryBins {
  public:
    // Rates must be finite and non-negative; others stop the program.
    explicit categoryBins(const Vdouble& rates);
    int categories() const { return static_cast<int>(m_rates.size()); }
    const Vdouble& rates() const { return m_rates; }
    const std::vector<int>& bins() const { return m_bins; }

  private:
    Vdouble m_rates;
    std::vector<int> m_bins;
  };

  struct interval {
    double lower;
    double upper;
  };

  siteRatePosterior();

  // Merges one sample: rates[k] with probability probabilities[k]. The
  // probabilities must be finite and non-negative (they need not sum to 1).
  void addSample(const Vdouble& rates, const Vdouble& probabilities);
  // The same with the rates binned beforehand; probabilities holds
  // bins.categories() values.
  void addSample(const categoryBins& bins, const double* probabilities);

  // Adds other's mass to this one's (another chain). Bins are added in index
  // order and the moments by the pairwise update, so a merge of several
  // chains repeats bit for bit when they are merged in the same order (chain
  // 1, then 2, ...); other orders agree to rounding.
  void merge(const siteRatePosterior& other);

  double weight() const { return m_weight; }
  long samples() const { return m_samples; }
  double mean() const;
  double sd() const;
  // The sum of squared deviations from the mean (sd() squared times the
  // weight), for merging the moments alone.
  double squaredDeviations() const { return m_squaredDeviations; }
  double smallestRate() const { return m_smallestRate; }
  // The mass at rate 0.
  double zeroMass() const { return m_zeroMass; }
  double largestRate() const { return m_largestRate; }

  double quantile(double q) const;
  double median() const { return quantile(0.5); }
  double mode() const;
  interval highestDensityInterval(double mass = 0.95) const;

  // The mass of bin `index` (0 underflow, 1 .. gridBins the grid, allBins - 1
  // overflow) and its ends as the statistics report them.
  const Vdouble& binMass() const { return m_mass; }
  double binLower(int index) const;
  double binUpper(int index) const;
  // The bin a rate falls in.
  static int binOf(double rate);

  // The accumulated mass and moments, bit for bit, in a checkpoint; load
  // replaces this posterior with what save wrote (a damaged file stops the
  // program).
  void save(checkpointWriter& out) const;
  void load(checkpointReader& in);

private:
  // Starts of the interval tried per grid bin.
  static constexpr int startSteps = 16;
  double binCentre(int index) const;
  // The rate a fraction (0 .. 1) of the way through the bin, log-linearly in
  // a grid bin; the lower end at 0 and the upper end above 0 for the
  // underflow and overflow bins.
  double rateAt(int index, double fraction) const;
  double histogramWeight() const;

  Vdouble m_mass;
  double m_weight = 0.0;
  double m_mean = 0.0;
  double m_squaredDeviations = 0.0;
  double m_zeroMass = 0.0;
  double m_smallestRate;
  double m_largestRate;
  long m_samples = 0;
};

#endif
