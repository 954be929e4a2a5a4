#ifndef VANTREL_MODELS_REPLACEMENTMODEL_H
#define VANTREL_MODELS_REPLACEMENTMODEL_H

// A continuous-time Markov model of character replacement along a branch.
//
// For characters i and j (codes 0 .. alphabetSize() - 1) and a branch length
// t in expected substitutions per site, Pij_t(i, j, t) is the probability that
// i at the upper end of the branch is j at its lower end; dPij_dt and
// d2Pij_dt2 are its first and second derivatives with respect to t, and
// freq(i) is the stationary frequency pi_i. Amino-acid codes follow the order
// A R N D C Q E G H I L K M F P S T W Y V. No operation checks the range of
// the character codes.
class replacementModel {
public:
  virtual double Pij_t(int i, int j, double d) const = 0;
  virtual double freq(int i) const = 0;
  virtual double dPij_dt(int i, int j, double d) const = 0;
  virtual double d2Pij_dt2(int i, int j, double d) const = 0;
  // A new heap copy of the concrete model, owned by the caller.
  virtual replacementModel* clone() const = 0;
  virtual ~replacementModel();
  virtual int alphabetSize() const = 0;
  // P_ij(t) for every i and j below alphabetSize(), row by row into out:
  // exactly the values of Pij_t, computed together where a model can share
  // work between entries.
  virtual void fillPij_t(double t, double* out) const;

protected:
  replacementModel() = default;
  replacementModel(const replacementModel&) = default;
  replacementModel& operator=(const replacementModel&) = default;
};

#endif
