/*
 * Implements deep copies of the distribution and accelerator pair, and a hash over what the pair
 * currently answers. Copies go through the virtual clone, so concrete types survive and a null
 * member stays null.
 */
#include "models/stochasticProcess.h"

namespace {

template <typename T>
std::unique_ptr<T> cloneOf(const T* object) {
  return object != nullptr ? std::unique_ptr<T>(object->clone()) : nullptr;
}

}  // namespace

stochasticProcess::stochasticProcess(const distribution* d, const pijAccelerator* a)
    : _distr(cloneOf(d)), _pijAccelerator(cloneOf(a)) {}

stochasticProcess::stochasticProcess(const stochasticProcess& other)
    : _distr(cloneOf(other._distr.get())), _pijAccelerator(cloneOf(other._pijAccelerator.get())) {}

stochasticProcess& stochasticProcess::operator=(const stochasticProcess& other) {
  // The guard only saves needless cloning: each clone is finished before the object it replaces is
  // released.
  if (this != &other) {
    _distr = cloneOf(other._distr.get());
    _pijAccelerator = cloneOf(other._pijAccelerator.get());
  }
  return *this;
}

std::uint64_t stochasticProcess::identity() const {
  const std::uint64_t accelerator = _pijAccelerator != nullptr ? _pijAccelerator->identity() : parameterHash::unknown;
  // Must come before categories() and the calls after it, which dereference both members without a
  // null test.
  if (accelerator == parameterHash::unknown || _distr == nullptr) return parameterHash::unknown;
  std::uint64_t hash = parameterHash::combine(parameterHash::start("stochasticProcess"), accelerator);
  const int k = categories();
  // The count goes in ahead of the rates, so that lists of different lengths feed different
  // sequences into the hash.
  hash = parameterHash::combine(hash, static_cast<std::uint64_t>(k));
  for (int i = 0; i < k; ++i) hash = parameterHash::combine(parameterHash::combine(hash, rates(i)), ratesProb(i));
  hash = parameterHash::combine(hash, getGlobalRate());
  const int n = alphabetSize();
  for (int i = 0; i < n; ++i) hash = parameterHash::combine(hash, freq(i));
  return parameterHash::finish(hash);
}
