#ifndef VANTREL_MCMC_METARATES_H
#define VANTREL_MCMC_METARATES_H

class Drates;

// A position's rate posterior accumulated over the samples of a chain.
class MetaRates {
public:
  MetaRates() = default;
  MetaRates(const MetaRates&) = default;
  MetaRates& operator=(const MetaRates&) = default;
  virtual ~MetaRates() = default;

  virtual void addDRate(const Drates* sample) = 0;
  virtual void addMetaRate(const MetaRates* other, bool flag) = 0;
  // The number of samples merged in.
  virtual int getWeight() const { return weight; }
  virtual double getExpectation() const = 0;
  virtual double getStd() const = 0;

protected:
  int weight = 0;
};

#endif
