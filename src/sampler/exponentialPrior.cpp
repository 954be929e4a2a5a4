/*
 * Checks the mean, draws by inversion and describes the prior in words and as an option.
 */
#include "sampler/exponentialPrior.h"

#include <charconv>
#include <sstream>

#include "common/errorMsg.h"
#include "common/zorRandom.h"

exponentialPrior::exponentialPrior(double mean) : _mean(mean) {
  // Written as a negation so that NaN is refused too.
  if (!(mean > 0.0) || !std::isfinite(mean))
    errorMsg::reportError("The mean of an exponential prior must be a number above 0", 1);
}

// Inversion: u in [0, 1), so 1 - u in (0, 1] and the draw is finite.
double exponentialPrior::draw() const { return -_mean * std::log(1.0 - zorRandom::giveUniformFraction()); }

std::string exponentialPrior::text() const {
  std::ostringstream out;
  out << "exponential with mean " << _mean;
  return out.str();
}

std::string exponentialPrior::option() const {
  char digits[32];
  // Without a precision argument, to_chars writes the shortest digits that read back as the same
  // double, which fit in 32 characters.
  const auto end = std::to_chars(digits, digits + sizeof digits, _mean).ptr;
  return "exp:" + std::string(digits, end);
}
