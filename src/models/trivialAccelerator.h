#ifndef VANTREL_MODELS_TRIVIALACCELERATOR_H
#define VANTREL_MODELS_TRIVIALACCELERATOR_H

#include <memory>

#include "models/pijAccelerator.h"

// Forwards every question to its own clone of the model; used with the
// closed-form models, whose exact values are cheap.
class trivialAccelerator : public pijAccelerator {
public:
  explicit trivialAccelerator(const replacementModel* model);
  trivialAccelerator(const trivialAccelerator& other);
  trivialAccelerator& operator=(const trivialAccelerator& other);
  trivialAccelerator(trivialAccelerator&&) noexcept = default;
  trivialAccelerator& operator=(trivialAccelerator&&) noexcept = default;
  ~trivialAccelerator() override = default;

  trivialAccelerator* clone() const override { return new trivialAccelerator(*this); }
  double Pij_t(int i, int j, double t) const override { return _pb->Pij_t(i, j, t); }
  void fillPij_t(double t, double* out) const override { _pb->fillPij_t(t, out); }
  // The model's values, computed together.
  void fillUpperPij_t(double t, double* out) const override { _pb->fillUpperPij_t(t, out); }
  double freq(int i) const override { return _pb->freq(i); }
  double dPij_dt(int i, int j, double t) const override { return _pb->dPij_dt(i, j, t); }
  double d2Pij_dt2(int i, int j, double t) const override { return _pb->d2Pij_dt2(i, j, t); }
  const replacementModel* getReplacementModel() const override { return _pb.get(); }
  // The owned model, for a caller that changes it in place.
  replacementModel* getReplacementModel() { return _pb.get(); }
  int alphabetSize() const override { return _pb->alphabetSize(); }
  // The model's identity (the answers are the model's own).
  std::uint64_t identity() const override;

private:
  std::unique_ptr<replacementModel> _pb;
};

#endif
