#ifndef VANTREL_MODELS_PIJACCELERATOR_H
#define VANTREL_MODELS_PIJACCELERATOR_H

#include <memory>
#include <vector>

#include "models/replacementModel.h"

class pijAccelerator;

// A fixed list of entries (i, j) of P(t), as cells i * n + j with n the
// accelerator's alphabetSize(), evaluated at many t: for a caller that
// needs few entries of each matrix (a pair of sequences needs only the
// pairs of characters it holds). values(t, p) writes, for every listed cell
// c, the value fillPij_t(t) holds at c, bit for bit; derivatives(t, dp)
// the value of dPij_dt. An object keeps scratch space, so it serves one
// thread; its accelerator must outlive it.
class pijCells {
public:
  pijCells(const pijAccelerator& accelerator, std::vector<int> cells);
  virtual ~pijCells() = default;
  pijCells(const pijCells&) = delete;
  pijCells& operator=(const pijCells&) = delete;

  virtual void values(double t, double* p);
  virtual void derivatives(double t, double* dp);
  const std::vector<int>& cells() const { return _cells; }

protected:
  const pijAccelerator& _accelerator;
  std::vector<int> _cells;
  std::vector<double> _matrix;  // a whole matrix, for the plain values
};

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
  // The diagonal and upper triangle column by column into packed, for n =
  // alphabetSize(): entry (i, j), i <= j, at packed[j (j + 1) / 2 + i],
  // each the value fillUpperPij_t gives (packed holds n * n doubles: what
  // lies beyond n (n + 1) / 2 is scratch); false (packed untouched) when the
  // accelerator has no faster way than fillUpperPij_t, the default.
  virtual bool fillUpperByColumns(double /*t*/, double* /*packed*/) const { return false; }
  // The entries `cells` (see pijCells); the plain form fills whole matrices
  // and asks dPij_dt entry by entry.
  virtual std::unique_ptr<pijCells> cellsOf(std::vector<int> cells) const;

protected:
  pijAccelerator() = default;
  pijAccelerator(const pijAccelerator&) = default;
  pijAccelerator& operator=(const pijAccelerator&) = default;
};

#endif
