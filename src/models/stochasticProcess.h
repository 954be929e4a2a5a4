#ifndef VANTREL_MODELS_STOCHASTICPROCESS_H
#define VANTREL_MODELS_STOCHASTICPROCESS_H

#include <cassert>
#include <cstdint>
#include <memory>

#include "models/distribution.h"
#include "models/pijAccelerator.h"

// The substitution process of an alignment: a distribution of rates among
// sites paired with a provider of transition probabilities. The process owns
// its own clones of both; copies are deep.
class stochasticProcess {
public:
  // Stores clones of d and a; the caller keeps its arguments. A null argument
  // leaves the member null.
  stochasticProcess(const distribution* d, const pijAccelerator* a);
  stochasticProcess(const stochasticProcess& other);
  stochasticProcess& operator=(const stochasticProcess& other);
  stochasticProcess(stochasticProcess&&) noexcept = default;
  stochasticProcess& operator=(stochasticProcess&&) noexcept = default;
  virtual ~stochasticProcess() = default;

  // The owned distribution; a caller that owns the process may change it
  // (for a gammaDistribution, through setAlpha).
  virtual const distribution* distr() const { return _distr.get(); }
  distribution* distr() { return _distr.get(); }
  virtual const pijAccelerator* getPijAccelerator() const { return _pijAccelerator.get(); }
  // The owned accelerator, for a caller that changes its model in place.
  pijAccelerator* getPijAccelerator() { return _pijAccelerator.get(); }

  int categories() const { return _distr->categories(); }
  double rates(int i) const { return _distr->rates(i); }
  double ratesProb(int i) const { return _distr->ratesProb(i); }
  double getGlobalRate() const { return _distr->getGlobalRate(); }

  double Pij_t(int i, int j, double t) const { return _pijAccelerator->Pij_t(i, j, t); }
  double dPij_dt(int i, int j, double t) const { return _pijAccelerator->dPij_dt(i, j, t); }
  double d2Pij_dt2(int i, int j, double t) const { return _pijAccelerator->d2Pij_dt2(i, j, t); }
  // i must be 0 or greater.
  // P_ij(t) for every pair, row by row into out (alphabetSize()^2 values).
  void fillPij_t(double t, double* out) const { _pijAccelerator->fillPij_t(t, out); }
  // The diagonal and upper triangle (j >= i); the lower entries are unspecified.
  void fillUpperPij_t(double t, double* out) const { _pijAccelerator->fillUpperPij_t(t, out); }
  double freq(int i) const {
    assert(i >= 0);
    return _pijAccelerator->freq(i);
  }
  int alphabetSize() const { return _pijAccelerator->alphabetSize(); }

  // A content hash of everything the values above depend on (parameterHash):
  // the accelerator's identity, and the distribution's categories, rates,
  // probabilities and global rate and the frequencies as they are now.
  // Computed at every call, so in-place changes of the distribution or of
  // the model show at once. parameterHash::unknown when the accelerator's is.
  std::uint64_t identity() const;

private:
  std::unique_ptr<distribution> _distr;
  std::unique_ptr<pijAccelerator> _pijAccelerator;
};

#endif
