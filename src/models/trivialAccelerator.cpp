/*
 * Manages ownership of the wrapped model: construction, copying and assignment each clone it, so
 * an in-place change to one accelerator's model does not reach its copies.
 */
#include "models/trivialAccelerator.h"

namespace {

std::unique_ptr<replacementModel> cloneOf(const replacementModel* model) {
  return model != nullptr ? std::unique_ptr<replacementModel>(model->clone()) : nullptr;
}

}  // namespace

trivialAccelerator::trivialAccelerator(const replacementModel* model) : _pb(cloneOf(model)) {}

trivialAccelerator::trivialAccelerator(const trivialAccelerator& other)
    : pijAccelerator(other), _pb(cloneOf(other._pb.get())) {}

trivialAccelerator& trivialAccelerator::operator=(const trivialAccelerator& other) {
  if (this != &other) _pb = cloneOf(other._pb.get());
  return *this;
}

std::uint64_t trivialAccelerator::identity() const {
  const std::uint64_t model = _pb != nullptr ? _pb->identity() : parameterHash::unknown;
  // Unknown has to be passed on as it is; combining it would produce an ordinary-looking hash.
  if (model == parameterHash::unknown) return parameterHash::unknown;
  // Mixing in the class name separates this hash from the bare model's.
  return parameterHash::finish(parameterHash::combine(parameterHash::start("trivialAccelerator"), model));
}
