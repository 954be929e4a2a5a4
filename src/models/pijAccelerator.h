#ifndef VANTREL_MODELS_PIJACCELERATOR_H
#define VANTREL_MODELS_PIJACCELERATOR_H

#include "models/replacementModel.h"

// The provider of transition probabilities that likelihood, simulation and
// distance code uses in place of a replacement model. It owns a clone of the
// model and answers the model's questions, exactly or by approximation.
class pijAccelerator {
public:
  // A new heap copy, owned by the caller.
  virtual pijAccelerator* clone() const = 0;
  virtual ~pijAccelerator();
  virtual double Pij_t(int i, int j, double t) const = 0;
  virtual double freq(int i) const = 0;
  virtual double dPij_dt(int i, int j, double t) const = 0;
  virtual double d2Pij_dt2(int i, int j, double t) const = 0;
  // The owned model itself (not a copy).
  virtual const replacementModel* getReplacementModel() const = 0;
  virtual int alphabetSize() const = 0;
  // P_ij(t) for every i and j below alphabetSize(), row by row into out
  // (alphabetSize()^2 values): exactly the values of Pij_t, computed
  // together where an accelerator can do that faster.
  virtual void fillPij_t(double t, double* out) const;
  // The same for the diagonal and the upper triangle (j >= i); what the
  // entries below the diagonal then hold is unspecified.
  virtual void fillUpperPij_t(double t, double* out) const;
  // A content hash of what determines every value above (parameterHash),
  // which changes whenever the answers change, the owned model's in-place
  // changes included. parameterHash::unknown (the default) when the
  // accelerator cannot tell: nothing computed from it is reused.
  virtual std::uint64_t identity() const { return parameterHash::unknown; }

protected:
  pijAccelerator() = default;
  pijAccelerator(const pijAccelerator&) = default;
  pijAccelerator& operator=(const pijAccelerator&) = default;
};

#endif
