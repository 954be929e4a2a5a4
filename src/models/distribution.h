#ifndef VANTREL_MODELS_DISTRIBUTION_H
#define VANTREL_MODELS_DISTRIBUTION_H

// A discrete distribution of relative rates among sites: categories(), each
// with a rate multiplier rates(i) and a probability ratesProb(i). Every rate
// includes the global rate factor. getCumulativeProb is the distribution
// function of the underlying continuous rate distribution.
class distribution {
public:
  // A new heap copy, owned by the caller.
  virtual distribution* clone() const = 0;
  virtual ~distribution();
  virtual int categories() const = 0;
  virtual double rates(int i) const = 0;
  virtual double ratesProb(int i) const = 0;
  virtual void setGlobalRate(double r) = 0;
  virtual double getGlobalRate() const = 0;
  virtual double getCumulativeProb(double x) const = 0;

protected:
  distribution() = default;
  distribution(const distribution&) = default;
  distribution& operator=(const distribution&) = default;
};

#endif
