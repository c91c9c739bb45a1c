#include "engine/spectral/AnalysisWindows.h"

#include <algorithm>
#include <cmath>

// How the six tables are made. Only two coarse profiles (33 samples each) and a handful of
// figures per table are known, so each table is:
//   1. the profile through a natural cubic spline, sampled at N points (shape);
//   2. read through a smooth monotone time warp that pins the spline's maximum to the
//      wanted peak index and, for the long shape, its minimum to the wanted minimum index;
//      further warp knots (two on each side of the short bells, mid-rise and mid-fall on the
//      long shape) are free;
//   3. for the long shape, scaled on the negative lobe only (a smoothstep from the peak to
//      the minimum, so peak and minimum stay stationary) to give the wanted minimum value;
//   4. divided by its maximum, so the peak is exactly 1.0.
// Constrained Gauss–Newton moves the free knots (and the lobe scale) so that Σw², the energy
// centroid (and the minimum value) meet their targets exactly. The short bells have freedom
// left over, which goes to the profile: least squares first, then two rounds reweighted
// towards the smallest largest distance. With one knot per side the 128-point table, whose
// centroid sits 0.4 samples early, stayed 0.016 from its profile; now 0.0123. Everything is
// deterministic double arithmetic, so every build and platform gets the same tables.

namespace sibrel
{

namespace
{
constexpr int profilePoints = 33; // i = k·N/32 for k = 0..31, then the last entry

constexpr double shortProfile[profilePoints] = { 2.9e-05, 0.0013, 0.0059, 0.0163, 0.0361, 0.0690, 0.1183,
                                                 0.1865,  0.2741, 0.3791, 0.4969, 0.6205, 0.7408, 0.8476,
                                                 0.9313,  0.9838, 0.9999, 0.9781, 0.9204, 0.8326, 0.7231,
                                                 0.6017,  0.4784, 0.3621, 0.2596, 0.1749, 0.1097, 0.0630,
                                                 0.0324,  0.0142, 0.0049, 0.0010, 1.9e-05 };

constexpr double longProfile[profilePoints] = { 1.3e-06, 0.0017,  0.0087,  0.0275,  0.0659,  0.1322,  0.2318,
                                                0.3644,  0.5220,  0.6877,  0.8385,  0.9494,  0.9988,  0.9745,
                                                0.8772,  0.7206,  0.5291,  0.3315,  0.1551,  0.0195,  -0.0664,
                                                -0.1046, -0.1056, -0.0838, -0.0537, -0.0259, -0.0064, 0.0038,
                                                0.0066,  0.0054,  0.0028,  0.0009,  1.3e-06 };

/** Natural cubic spline through the profile samples of an N-point window. */
class ProfileSpline
{
public:
    ProfileSpline (const double* values, int size)
    {
        for (int k = 0; k < profilePoints - 1; ++k)
            x[k] = static_cast<double> (k) * size / (profilePoints - 1);
        x[profilePoints - 1] = size - 1;
        std::copy (values, values + profilePoints, y);

        // Tridiagonal system for the second derivatives, natural ends (m = 0).
        double diag[profilePoints] = {}, rhs[profilePoints] = {};
        m[0] = m[profilePoints - 1] = 0.0;
        for (int k = 1; k < profilePoints - 1; ++k)
        {
            const double h0 = x[k] - x[k - 1], h1 = x[k + 1] - x[k];
            diag[k] = 2.0 * (h0 + h1);
            rhs[k] = 6.0 * ((y[k + 1] - y[k]) / h1 - (y[k] - y[k - 1]) / h0);
            if (k > 1)
            {
                const double f = h0 / diag[k - 1];
                diag[k] -= f * h0;
                rhs[k] -= f * rhs[k - 1];
            }
        }
        for (int k = profilePoints - 2; k >= 1; --k)
            m[k] = (rhs[k] - (x[k + 1] - x[k]) * m[k + 1]) / diag[k];
    }

    double value (double t) const
    {
        const int j = segment (t);
        const double h = x[j + 1] - x[j], a = x[j + 1] - t, b = t - x[j];
        return (m[j] * a * a * a + m[j + 1] * b * b * b) / (6.0 * h) + (y[j] / h - m[j] * h / 6.0) * a
               + (y[j + 1] / h - m[j + 1] * h / 6.0) * b;
    }

    double slope (double t) const
    {
        const int j = segment (t);
        const double h = x[j + 1] - x[j], a = x[j + 1] - t, b = t - x[j];
        return (m[j + 1] * b * b - m[j] * a * a) / (2.0 * h) + (y[j + 1] - y[j]) / h - (m[j + 1] - m[j]) * h / 6.0;
    }

    /** Location of the extremum (maximum if `maximum`) over the sample grid 0..size−1,
        refined to the root of the slope between the neighbouring grid points. */
    double extremum (int size, bool maximum) const
    {
        const double sign = maximum ? 1.0 : -1.0;
        int best = 0;
        for (int i = 1; i < size; ++i)
            if (sign * value (i) > sign * value (best))
                best = i;

        double lo = std::max (best - 1, 0), hi = std::min (best + 1, size - 1);
        for (int iteration = 0; iteration < 100; ++iteration)
        {
            const double mid = 0.5 * (lo + hi);
            if (sign * slope (mid) > 0.0)
                lo = mid;
            else
                hi = mid;
        }
        return 0.5 * (lo + hi);
    }

private:
    int segment (double t) const
    {
        const int j = static_cast<int> (std::upper_bound (x + 1, x + profilePoints - 1, t) - x) - 1;
        return std::clamp (j, 0, profilePoints - 2);
    }

    double x[profilePoints] = {}, y[profilePoints] = {}, m[profilePoints] = {};
};

/** Monotone piecewise-cubic map (Fritsch–Butland slopes) from table index to spline
    position: smooth, and exact at its knots. */
class TimeWarp
{
public:
    static constexpr int maxKnots = 8;

    void set (const double* knots, const double* images, int count)
    {
        n = count;
        std::copy (knots, knots + n, x);
        std::copy (images, images + n, u);

        double delta[maxKnots] = {};
        for (int k = 0; k < n - 1; ++k)
            delta[k] = (u[k + 1] - u[k]) / (x[k + 1] - x[k]);

        slope[0] = delta[0];
        slope[n - 1] = delta[n - 2];
        for (int k = 1; k < n - 1; ++k)
        {
            const double h0 = x[k] - x[k - 1], h1 = x[k + 1] - x[k];
            const double w0 = 2.0 * h1 + h0, w1 = h1 + 2.0 * h0;
            slope[k] = delta[k - 1] * delta[k] <= 0.0 ? 0.0 : (w0 + w1) / (w0 / delta[k - 1] + w1 / delta[k]);
        }
    }

    double operator() (double t) const
    {
        int j = 0;
        while (j < n - 2 && t >= x[j + 1])
            ++j;

        const double h = x[j + 1] - x[j], s = (t - x[j]) / h;
        const double s2 = s * s, s3 = s2 * s;
        return (2.0 * s3 - 3.0 * s2 + 1.0) * u[j] + (s3 - 2.0 * s2 + s) * h * slope[j]
               + (-2.0 * s3 + 3.0 * s2) * u[j + 1] + (s3 - s2) * h * slope[j + 1];
    }

private:
    int n = 0;
    double x[maxKnots] = {}, u[maxKnots] = {}, slope[maxKnots] = {};
};

struct WindowFigures
{
    double energy = 0.0, centroid = 0.0, minimumValue = 0.0;
};

constexpr int maxParameters = 4;  // free warp knots, and the lobe scale
constexpr int maxConstraints = 3; // energy, centroid, minimum value

/** Builds one table for a set of free parameters: the offsets (in samples) of the free warp
    knots' images and, for the long shape, the lobe scale. */
class WindowFit
{
public:
    WindowFit (const AnalysisWindowTarget& t, const double* profileValues)
        : target (t), profile (profileValues), spline (profileValues, t.size)
    {
        splinePeak = spline.extremum (t.size, true);
        splinePeakValue = spline.value (splinePeak);
        hasLobe = t.minimumIndex >= 0;
        if (hasLobe)
            splineMinimum = spline.extremum (t.size, false);
    }

    WindowFigures build (const double* params, double* out) const
    {
        const int n = target.size;
        const double last = n - 1;
        const double p = target.peakIndex;
        const double q = hasLobe ? static_cast<double> (target.minimumIndex) : last;

        // Pinned points and their images, and the free knots that divide the sides between
        // them evenly, starting on the straight line between the side's ends.
        const double pinned[4] = { 0.0, p, q, last };
        const double pinnedImages[4] = { 0.0, splinePeak, hasLobe ? splineMinimum : last, last };
        const int sides = hasLobe ? 3 : 2;

        double knots[TimeWarp::maxKnots], images[TimeWarp::maxKnots];
        int count = 0, free = 0;
        for (int side = 0; side < sides; ++side)
        {
            knots[count] = pinned[side];
            images[count++] = pinnedImages[side];
            const int freeKnots = freeKnotsOn (side);
            for (int k = 1; k <= freeKnots; ++k)
            {
                const double f = static_cast<double> (k) / (freeKnots + 1);
                knots[count] = pinned[side] + f * (pinned[side + 1] - pinned[side]);
                images[count++] =
                    pinnedImages[side] + f * (pinnedImages[side + 1] - pinnedImages[side]) + params[free++];
            }
        }
        knots[count] = last;
        images[count++] = last;

        TimeWarp warp;
        warp.set (knots, images, count);

        const double lobeScale = hasLobe ? params[free] : 0.0;
        WindowFigures figures;
        double moment = 0.0;
        for (int i = 0; i < n; ++i)
        {
            double w = i == target.peakIndex ? 1.0 // the warp lands exactly on the spline maximum there
                                             : spline.value (warp (i)) / splinePeakValue;
            if (hasLobe && i > p)
            {
                const double s = std::min ((i - p) / (q - p), 1.0);
                w *= 1.0 + lobeScale * s * s * (3.0 - 2.0 * s);
            }
            out[i] = w;
            figures.energy += w * w;
            moment += i * w * w;
        }
        figures.centroid = moment / figures.energy;
        figures.minimumValue = hasLobe ? out[target.minimumIndex] : 0.0;
        return figures;
    }

    /** Free warp knots on the rise (side 0), the fall (1) and the tail after the minimum (2).
        The short bells take two on each side. The long shape keeps one on the rise and one on
        the fall, which the three targets fix: any more freedom spent on the profile changes
        the shape's side lobes, and the 512-point table already lets only 9.9e-5 of a band
        centre sine into the neighbouring bands of the default layout (the limit is 1e-4). */
    int freeKnotsOn (int side) const { return hasLobe ? (side < 2 ? 1 : 0) : 2; }

    int parameterCount() const { return hasLobe ? 3 : 4; }
    int constraintCount() const { return hasLobe ? 3 : 2; }

    /** The targets missed by, each relative to its own scale. */
    void constraints (const WindowFigures& f, double* c) const
    {
        c[0] = (f.energy - target.energy) / target.energy;
        c[1] = (f.centroid - target.centroid) / target.centroid;
        c[2] = f.minimumValue - target.minimumValue;
    }

    /** Distance from the profile at its 33 sample points. */
    void deviations (const double* table, double* d) const
    {
        for (int k = 0; k < profilePoints; ++k)
            d[k] = table[k < profilePoints - 1 ? k * target.size / (profilePoints - 1) : target.size - 1] - profile[k];
    }

private:
    const AnalysisWindowTarget& target;
    const double* profile;
    ProfileSpline spline;
    double splinePeak = 0.0, splinePeakValue = 1.0, splineMinimum = 0.0;
    bool hasLobe = false;
};

/** Solves an n×n system in place (Gaussian elimination, partial pivoting). */
constexpr int maxSystem = maxParameters + maxConstraints;
void solve (double a[maxSystem][maxSystem], double* b, int n)
{
    for (int c = 0; c < n; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs (a[r][c]) > std::abs (a[pivot][c]))
                pivot = r;
        std::swap (a[c], a[pivot]);
        std::swap (b[c], b[pivot]);

        for (int r = c + 1; r < n; ++r)
        {
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < n; ++k)
                a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int r = n - 1; r >= 0; --r)
    {
        for (int k = r + 1; k < n; ++k)
            b[r] -= a[r][k] * b[k];
        b[r] /= a[r][r];
    }
}

/** One constrained Gauss–Newton solve: the least weighted squared distance from the profile
    with the targets met exactly, starting from `params`. */
void fitProfile (const WindowFit& fit, const AnalysisWindowTarget& target, const double* weight, double* params,
                 double* out, double* scratch)
{
    const int n = fit.parameterCount(), m = fit.constraintCount();
    for (int iteration = 0; iteration < 30; ++iteration)
    {
        double c[maxConstraints], d[profilePoints];
        fit.constraints (fit.build (params, out), c);
        fit.deviations (out, d);

        // Forward-difference Jacobians of the constraints and the weighted deviations: the
        // figures are smooth in every parameter, and the step only steers towards the fixed point.
        double dc[maxConstraints][maxParameters] = {}, dd[profilePoints][maxParameters] = {};
        for (int j = 0; j < n; ++j)
        {
            const double step = j < n - (m - 2) ? 1e-4 * target.size : 1e-7; // knot offsets, then the lobe scale
            double moved[maxParameters], cm[maxConstraints], dm[profilePoints];
            std::copy (params, params + maxParameters, moved);
            moved[j] += step;
            fit.constraints (fit.build (moved, scratch), cm);
            fit.deviations (scratch, dm);
            for (int r = 0; r < m; ++r)
                dc[r][j] = (cm[r] - c[r]) / step;
            for (int k = 0; k < profilePoints; ++k)
                dd[k][j] = weight[k] * (dm[k] - d[k]) / step;
        }

        // Least-squares step under linearised constraints (the KKT system):
        // [DᵀD Cᵀ; C 0]·[step; λ] = [−Dᵀd; −c].
        double kkt[maxSystem][maxSystem] = {}, rhs[maxSystem] = {};
        for (int a = 0; a < n; ++a)
        {
            for (int b = 0; b < n; ++b)
                for (int k = 0; k < profilePoints; ++k)
                    kkt[a][b] += dd[k][a] * dd[k][b];
            for (int k = 0; k < profilePoints; ++k)
                rhs[a] -= dd[k][a] * weight[k] * d[k];
            for (int r = 0; r < m; ++r)
                kkt[a][n + r] = kkt[n + r][a] = dc[r][a];
        }
        for (int r = 0; r < m; ++r)
            rhs[n + r] = -c[r];
        solve (kkt, rhs, n + m);

        double largestStep = 0.0;
        for (int j = 0; j < n; ++j)
        {
            params[j] += rhs[j];
            largestStep = std::max (largestStep, std::abs (rhs[j]));
        }
        if (largestStep < 1e-7)
            break;
    }
}

void generate (const AnalysisWindowTarget& target, const double* profile, double* out, double* scratch)
{
    const WindowFit fit (target, profile);
    double params[maxParameters] = {};
    double weight[profilePoints];
    std::fill (weight, weight + profilePoints, 1.0);

    // Least squares first, then reweighted towards the smallest largest distance (Lawson):
    // points far from the profile gain weight, points close to it lose weight. With no more
    // parameters than targets the first solve is the only solution.
    const int rounds = fit.parameterCount() > fit.constraintCount() ? 3 : 1;
    for (int round = 0; round < rounds; ++round)
    {
        fitProfile (fit, target, weight, params, out, scratch);
        if (round + 1 == rounds)
            break;
        double d[profilePoints], largest = 0.0, sum = 0.0;
        fit.deviations (out, d);
        for (double v : d)
            largest = std::max (largest, std::abs (v));
        for (int k = 0; k < profilePoints; ++k)
        {
            weight[k] *= std::sqrt (std::abs (d[k]) / largest + 1e-3);
            sum += weight[k];
        }
        for (double& w : weight)
            w *= profilePoints / sum;
    }

    fit.build (params, out);
}

struct WindowTables
{
    static constexpr int totalSize = 128 + 256 + 512 + 1024 + 2048 + 4096;

    double values[totalSize] = {};
    int offset[analysisWindowCount] = {};

    WindowTables()
    {
        double scratch[4096];
        int at = 0;
        for (int w = 0; w < analysisWindowCount; ++w)
        {
            const AnalysisWindowTarget& t = analysisWindowTargets[w];
            offset[w] = at;
            generate (t, t.minimumIndex < 0 ? shortProfile : longProfile, values + at, scratch);
            at += t.size;
        }
    }
};
} // namespace

AnalysisWindow analysisWindow (int frameSize)
{
    static const WindowTables tables;

    for (int w = 0; w < analysisWindowCount; ++w)
        if (analysisWindowTargets[w].size == frameSize)
            return { tables.values + tables.offset[w], frameSize };

    return { tables.values, analysisWindowTargets[0].size };
}

} // namespace sibrel
