#ifndef VANTREL_MODELS_INVARIABLESITES_H
#define VANTREL_MODELS_INVARIABLESITES_H

#include <memory>

#include "models/distribution.h"

// Rates among sites with a proportion p of invariable sites (+I): a class of
// rate 0 and probability p, category 0, followed by the categories of the
// variable sites' distribution with their probabilities times (1 - p) and
// their rates divided by (1 - p), so that the mean rate stays that of the
// variable sites' distribution (1 for the gamma). The global rate is the
// variable sites' distribution's. p is within [0, 1 - 1e-6]: with p = 0 the
// likelihood is that of the variable sites' distribution alone.
class invariableSites : public distribution {
public:
  static constexpr double maximumProportion = 1.0 - 1e-6;

  // Keeps its own clone of variable.
  invariableSites(const distribution& variable, double proportion);
  invariableSites(const invariableSites& other);
  invariableSites& operator=(const invariableSites& other);
  ~invariableSites() override = default;

  invariableSites* clone() const override { return new invariableSites(*this); }
  int categories() const override { return _variable->categories() + 1; }
  double rates(int i) const override { return i == 0 ? 0.0 : _variable->rates(i - 1) / (1.0 - _p); }
  double ratesProb(int i) const override { return i == 0 ? _p : (1.0 - _p) * _variable->ratesProb(i - 1); }
  void setGlobalRate(double r) override { _variable->setGlobalRate(r); }
  double getGlobalRate() const override { return _variable->getGlobalRate(); }
  // p + (1 - p) F((1 - p) x) for x >= 0, F the variable sites' function.
  double getCumulativeProb(double x) const override;

  double proportion() const { return _p; }
  // A p outside [0, maximumProportion] stops the program.
  void setProportion(double p);
  // The variable sites' distribution (a gammaDistribution, whose shape the
  // caller may change).
  const distribution& variable() const { return *_variable; }
  distribution& variable() { return *_variable; }

private:
  std::unique_ptr<distribution> _variable;
  double _p = 0.0;
};

#endif
