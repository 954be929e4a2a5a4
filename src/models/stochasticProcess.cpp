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
  if (this != &other) {
    _distr = cloneOf(other._distr.get());
    _pijAccelerator = cloneOf(other._pijAccelerator.get());
  }
  return *this;
}
