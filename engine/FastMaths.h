#pragma once

#include <algorithm>
#include <cmath>

/** Polynomial and rational forms of the curves the chorus and the effects bend their signal
    with on every sample, in place of the library's calls. Each is evaluated in double precision
    and rounded once to float, so its error is the form's own bound (stated with each, measured
    against the library over the whole range) plus half a float step. Each keeps the library's
    odd symmetry exactly, passes zero through zero and lets a NaN through as a NaN.

    Threads: any; no state. */
namespace FastMaths
{
/** c[0] + c[1] t + ... + c[n-1] t^(n-1) by Estrin's scheme: pairs, then pairs of pairs, so the
    chain of dependent steps grows with log n, not n (the curves run once per sample inside
    feedback loops, where that chain is what a sample waits for). */
template <int n>
constexpr double polynomial (double t, const double (&c)[n]) noexcept
{
    static_assert (n >= 1 && n <= 9);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    auto at = [&c] (int k) { return k < n ? c[k] : 0.0; };
    const double a0 = at (0) + at (1) * t, a1 = at (2) + at (3) * t;
    const double a2 = at (4) + at (5) * t, a3 = at (6) + at (7) * t;
    const double low = a0 + a1 * t2, high = a2 + a3 * t2;
    return low + high * t4 + (n == 9 ? at (8) * (t4 * t4) : 0.0);
}

/** Arc tangent over the whole line, within 2.1e-8 of the library's (absolute).
    |x| > 1 is folded onto 1 / x, which leaves an odd polynomial in x on [-1, 1]. */
inline float atan (float x) noexcept
{
    constexpr double halfPi = 1.57079632679489661923;
    const double a = std::abs ((double) x);
    const bool folded = a > 1.0;
    // One division either way: a / 1 is a itself.
    const double u = std::min (a, 1.0) / std::max (a, 1.0);
    constexpr double c[] = { 1.0, -0.3333314528, 0.1999355085, -0.1420889944, 0.1065626393,
                             -0.0752896400, 0.0429096138, -0.0161657367, 0.0028662257 };
    const double up = u * polynomial (u * u, c);
    const double r = folded ? halfPi - up : up;
    return (float) std::copysign (r, (double) x);
}

/** The error function on |x| <= 1.25 (the saturators' whole range), within 1.3e-9 of the
    library's (absolute): an odd polynomial of degree 15, fitted by least squares on Chebyshev
    nodes. Outside that range use erf below. */
inline double erfNearZero (double x) noexcept
{
    constexpr double c[] = { 1.1283791667204586, -0.3761263320571273, 0.11283703102328324,
                             -0.026861239786863708, 0.005210731500486368, -0.0008355018480041563,
                             0.00010463526550841817, -7.69712144599909e-06 };
    const double p = polynomial (x * x, c);
    return x * p;
}

constexpr double erfNearZeroLimit = 1.25;

/** The error function over the whole line: the polynomial where it holds, the library beyond
    (a NaN takes the library's path). */
inline double erf (double x) noexcept
{
    return std::abs (x) <= erfNearZeroLimit ? erfNearZero (x) : std::erf (x);
}

/** Hyperbolic tangent over the whole line, within 1e-9 of the library's (absolute): x P(x^2) /
    Q(x^2) with P and Q of degree 5, fitted on [0, 9]; beyond 9 the tangent is 1 to within 3e-8,
    below float's resolution there. */
inline float tanh (float x) noexcept
{
    const double a = std::abs ((double) x);

    if (a > 9.0)
        return std::copysign (1.0f, x);

    const double t = a * a;
    constexpr double cp[] = { 0.9999999957004388, 0.14057815410122482, 0.004371218148455418,
                              4.0899382733119404e-05, 1.0368175629051994e-07, 3.2414186411748066e-11 };
    constexpr double cq[] = { 1.0, 0.47391147343635864, 0.029008390160099106, 0.000490411986767916,
                              2.4789885151193366e-06, 2.6831083575973972e-09 };
    const double p = polynomial (t, cp);
    const double q = polynomial (t, cq);
    return (float) std::copysign (a * p / q, (double) x);
}
} // namespace FastMaths
