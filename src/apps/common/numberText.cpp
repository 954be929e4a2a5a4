/*
 * Formats numbers and durations as text for tables, logs and progress lines.
 */
#include "apps/common/numberText.h"

#include <cmath>
#include <iomanip>
#include <sstream>

std::string tableNumber(double x, int digits) {
  if (!std::isfinite(x)) return "NA";
  std::ostringstream out;
  // With 6 digits, 1234567 is written whole, where the default format would give 1.23457e+06.
  if (std::abs(x) >= std::pow(10.0, digits))
    out << std::fixed << std::setprecision(0) << x;
  else
    out << std::setprecision(digits) << x;
  return out.str();
}

std::string secondsText(double seconds) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(3) << seconds;
  return out.str();
}

std::string clockText(double seconds) {
  // Rounding comes before the split into fields, so 59.7 s becomes 1:00 and not 0:60.
  const long s = static_cast<long>(std::lround(seconds));
  std::ostringstream out;
  if (s >= 3600)
    out << s / 3600 << ':' << std::setw(2) << std::setfill('0') << (s / 60) % 60;
  else
    out << s / 60;
  out << ':' << std::setw(2) << std::setfill('0') << s % 60;
  return out.str();
}
