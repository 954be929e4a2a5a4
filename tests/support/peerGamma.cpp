/*
 * Builds the mean rates of gamma slices in layers: a normal quantile can start the chi-square
 * quantile, an iteration corrects the start against the incomplete gamma ratio, and differences of
 * that ratio between neighbouring boundaries become the rates. The functions keep no state between
 * calls. The logarithm of the gamma function is passed into the ratio, so a caller computes it
 * once per shape and must pass the one for the same alpha.
 */
#include "peerGamma.h"

#include <math.h>

#include <cmath>

namespace peerGamma {

double lnGamma(double x) {
  // lgamma_r puts the sign here instead of in the global signgam, so calls from several threads do
  // not share it.
  int sign = 0;
  return ::lgamma_r(x, &sign);
}

double normalQuantile(double p) {
  constexpr double a0 = -0.322232431088, a1 = -1.0, a2 = -0.342242088547, a3 = -0.0204231210245,
                   a4 = -0.453642210148e-4;
  constexpr double b0 = 0.0993484626060, b1 = 0.588581570495, b2 = 0.531103462366, b3 = 0.103537752850,
                   b4 = 0.38560700634e-2;
  // The fit covers one tail, so the smaller one is used and the sign restored by symmetry: p =
  // 0.975 gives tail 0.025, y about 2.716 and z about 1.96.
  const double tail = p < 0.5 ? p : 1.0 - p;
  const double y = std::sqrt(std::log(1.0 / (tail * tail)));
  const double z = y + ((((y * a4 + a3) * y + a2) * y + a1) * y + a0) /
                           ((((y * b4 + b3) * y + b2) * y + b1) * y + b0);
  return p < 0.5 ? -z : z;
}

double incompleteGammaRatio(double x, double alpha, double lnGammaAlpha, double tolerance) {
  if (x <= 0.0) return 0.0;
  constexpr double overflow = 1e60;
  const double factor = std::exp(alpha * std::log(x) - x - lnGammaAlpha);
  // Both conditions put x / rn below 1 from the first step of the series, so its terms shrink at
  // once.
  if (x <= 1.0 || x < alpha) {
    // Series expansion.
    double sum = 1.0;
    double term = 1.0;
    double rn = alpha;
    do {
      rn += 1.0;
      term *= x / rn;
      sum += term;
    } while (term > tolerance);
    return sum * factor / alpha;
  }
  // Continued fraction, its convergents pn[4] / pn[5] rescaled against
  // overflow.
  double a = 1.0 - alpha;
  double b = a + x + 1.0;
  double term = 0.0;
  // Numerators sit at even places, denominators at odd ones, the latest pair in pn[4] and pn[5].
  // For alpha = 1 and x = 2 the start is 3 / 6 and the next convergent 14 / 28, so the result is 1
  // - 0.2707 * 0.5 = 0.8647.
  double pn[6] = {1.0, x, x + 1.0, x * b, 0.0, 0.0};
  double fraction = pn[2] / pn[3];
  for (;;) {
    a += 1.0;
    b += 2.0;
    term += 1.0;
    const double an = a * term;
    for (int i = 0; i < 2; ++i) pn[i + 4] = b * pn[i + 2] - an * pn[i];
    if (pn[5] != 0.0) {
      const double rn = pn[4] / pn[5];
      const double change = std::fabs(fraction - rn);
      if (change <= tolerance && change <= tolerance * rn) return 1.0 - factor * rn;
      fraction = rn;
    }
    for (int i = 0; i < 4; ++i) pn[i] = pn[i + 2];
    if (std::fabs(pn[4]) >= overflow) {
      // The recurrence is linear, so dividing all four by one number leaves the convergents as
      // they were.
      for (int i = 0; i < 4; ++i) pn[i] /= overflow;
    }
  }
}

double chiSquareQuantile(double p, double v, double tolerance) {
  constexpr double e = 0.5e-6;
  constexpr double ln2 = 0.6931471806;
  const double g = lnGamma(0.5 * v);
  const double xx = 0.5 * v;
  const double c = xx - 1.0;
  double ch = 0.0;
  if (v < -1.24 * std::log(p)) {
    // Small chi-square: the leading term of the series of the distribution.
    ch = std::pow(p * xx * std::exp(g + xx * ln2), 1.0 / xx);
    if (ch < e) return ch;
  } else if (v <= 0.32) {
    // Few degrees of freedom: Newton steps on an approximation of the
    // upper tail.
    ch = 0.4;
    const double a = std::log(1.0 - p);
    double q = 0.0;
    do {
      q = ch;
      const double p1 = 1.0 + ch * (4.67 + ch);
      const double p2 = ch * (6.73 + ch * (6.66 + ch));
      const double t = -0.5 + (4.67 + 2.0 * ch) / p1 - (6.73 + ch * (13.32 + 3.0 * ch)) / p2;
      ch -= (1.0 - std::exp(a + g + 0.5 * ch + c * ln2) * p2 / p1) / t;
    } while (std::fabs(q / ch - 1.0) > 0.01);
  } else {
    // Wilson and Hilferty, or the upper tail for large quantiles.
    const double x = normalQuantile(p);
    const double p1 = 0.222222 / v;
    ch = v * std::pow(x * std::sqrt(p1) + 1.0 - p1, 3.0);
    if (ch > 2.2 * v + 6.0) ch = -2.0 * (std::log(1.0 - p) - c * std::log(0.5 * ch) + g);
  }
  // Seven terms of the Taylor series of the quantile about ch.
  double q = 0.0;
  do {
    q = ch;
    const double p1 = 0.5 * ch;
    const double p2 = p - incompleteGammaRatio(p1, xx, g, tolerance);
    // The error in probability divided by the density at ch, which is the plain Newton step; the s
    // terms below correct it for curvature.
    const double t = p2 * std::exp(xx * ln2 + g + p1 - c * std::log(ch));
    const double b = t / ch;
    const double a = 0.5 * t - b * c;
    const double s1 = (210.0 + a * (140.0 + a * (105.0 + a * (84.0 + a * (70.0 + 60.0 * a))))) / 420.0;
    const double s2 = (420.0 + a * (735.0 + a * (966.0 + a * (1141.0 + 1278.0 * a)))) / 2520.0;
    const double s3 = (210.0 + a * (462.0 + a * (707.0 + 932.0 * a))) / 2520.0;
    const double s4 = (252.0 + a * (672.0 + 1182.0 * a) + c * (294.0 + a * (889.0 + 1740.0 * a))) / 5040.0;
    const double s5 = (84.0 + 264.0 * a + c * (175.0 + 606.0 * a)) / 2520.0;
    const double s6 = (120.0 + c * (346.0 + 127.0 * c)) / 5040.0;
    ch += t * (1.0 + 0.5 * t * s1 - b * c * (s1 - b * (s2 - b * (s3 - b * (s4 - b * (s5 - b * s6))))));
  } while (std::fabs(q / ch - 1.0) > e);
  return ch;
}

std::vector<double> categoryMeans(double alpha, int k, double tolerance) {
  std::vector<double> rates(static_cast<std::size_t>(k), 1.0);
  if (k == 1) return rates;
  const double lnGammaNext = lnGamma(alpha + 1.0);
  double below = 0.0;
  for (int i = 0; i < k; ++i) {
    // The boundary b of the gamma(alpha, alpha): alpha b is half the
    // chi-square quantile with 2 alpha degrees of freedom.
    const double above =
        i + 1 < k ? incompleteGammaRatio(0.5 * chiSquareQuantile((i + 1.0) / k, 2.0 * alpha, tolerance),
                                         alpha + 1.0, lnGammaNext, tolerance)
                  : 1.0;
    // Dividing by the slice's probability 1 / k is multiplying by k. The differences telescope to
    // 1, so the rates sum to k: alpha = 1 and k = 2 give about 0.307 and 1.693.
    rates[static_cast<std::size_t>(i)] = (above - below) * k;
    below = above;
  }
  return rates;
}

}  // namespace peerGamma
