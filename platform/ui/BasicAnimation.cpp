/*
 * Maps a media time to eased progress for an animation and interpolates doubles, colours and 3D
 * transforms. progressAt places the time within the repetitions and fill modes, and
 * TimingFunction::evaluate eases it. valueAt then feeds that progress to interpolate, taking any
 * missing from or to value from the model value. A transform is split into perspective,
 * translation, scale, skew and a rotation quaternion, blended part by part with spherical blending
 * for the rotation, and then rebuilt. A matrix that cannot be split is blended entry by entry.
 */
#include "ui/BasicAnimation.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// With a = 0.42 and b = 0.58 at t = 0.5, this gives 0.375 * 0.42 + 0.375 * 0.58 + 0.125 = 0.5.
double bezier(double a, double b, double t) {
    // One coordinate of the cubic from 0 to 1 with inner control values a, b.
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

// Derivative of bezier with respect to t, used as the Newton slope.
double bezierSlope(double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
}

}  // namespace

TimingFunction TimingFunction::named(const std::string& name) {
    if (name == "easeIn") return controlPoints(0.42, 0, 1, 1);
    if (name == "easeOut") return controlPoints(0, 0, 0.58, 1);
    if (name == "easeInEaseOut") return controlPoints(0.42, 0, 0.58, 1);
    if (name == "default") return controlPoints(0.25, 0.1, 0.25, 1);
    // "linear" and every unknown name fall through to the default control points 0, 0, 1, 1.
    return {};
}

TimingFunction TimingFunction::controlPoints(double x1, double y1, double x2, double y2) {
    TimingFunction f;
    // x must stay monotonic for the curve to be a function of time.
    f.x1_ = std::clamp(x1, 0.0, 1.0);
    // Only x is clamped, so y values outside 0...1 produce overshoot.
    f.y1_ = y1;
    f.x2_ = std::clamp(x2, 0.0, 1.0);
    f.y2_ = y2;
    return f;
}

double TimingFunction::evaluate(double x) const {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    // With both control points on the diagonal, x(t) and y(t) are the same polynomial, so the
    // output equals the input. The linear default takes this path.
    if (x1_ == y1_ && x2_ == y2_) return x;  // a straight line
    // Newton steps on x(t) = x, then bisection if they stall.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double err = bezier(x1_, x2_, t) - x;
        if (std::fabs(err) < 1e-9) return bezier(y1_, y2_, t);
        const double slope = bezierSlope(x1_, x2_, t);
        if (std::fabs(slope) < 1e-9) break;
        t -= err / slope;
        // A Newton step that leaves 0...1 is abandoned in favour of bisection.
        if (t < 0 || t > 1) break;
    }
    // Bisection relies on x(t) growing with t. Sixty halvings shrink the interval to 2^-60.
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 60; ++i) {
        const double v = bezier(x1_, x2_, t);
        if (std::fabs(v - x) < 1e-10) break;
        if (v < x) lo = t; else hi = t;
        t = (lo + hi) / 2;
    }
    return bezier(y1_, y2_, t);
}

double BasicAnimation::activeDuration() const {
    // A zero or negative duration falls back to 0.25 s, and a repeatCount of 0 plays once. With
    // duration 1, autoreverses and repeatCount 2.5, the active duration is 1 * 2 * 2.5 = 5.
    const double d = duration > 0 ? duration : 0.25;
    const double reps = repeatCount > 0 ? repeatCount : 1;
    return d * (autoreverses ? 2 : 1) * reps;
}

std::optional<double> BasicAnimation::progressAt(double time) const {
    const double d = duration > 0 ? duration : 0.25;
    const double cycle = d * (autoreverses ? 2 : 1);
    const double active = activeDuration();
    const double t = time - beginTime;
    const bool fillsBack = fillMode == FillMode::Backwards || fillMode == FillMode::Both;
    const bool fillsForward = fillMode == FillMode::Forwards || fillMode == FillMode::Both;
    // With no timing function the progress is linear.
    const TimingFunction ease = timingFunction.value_or(TimingFunction{});
    if (t < 0) {
        if (!fillsBack) return std::nullopt;
        // evaluate(0) is always 0, so a backward fill shows fromValue.
        return ease.evaluate(0);
    }
    double local;
    if (t >= active) {
        if (!fillsForward) return std::nullopt;
        // The forward fill holds wherever the last cycle stopped. With duration 1, autoreverses
        // and repeatCount 2.5: cycle 2, cycles 2.5, frac 0.5, local 1, p 1, so toValue. With
        // repeatCount 2, frac is 0, local is 2 and p becomes 0, so fromValue.
        const double cycles = active / cycle;
        const double frac = cycles - std::floor(cycles);
        local = frac > 1e-12 ? frac * cycle : cycle;
    } else {
        local = std::fmod(t, cycle);
    }
    double p = local / d;
    // With d = 1, local 1.5 gives p = 0.5 on the way back.
    if (p > 1) p = 2 - p;  // the way back of an autoreversing cycle
    return ease.evaluate(std::clamp(p, 0.0, 1.0));
}

std::optional<AnimationValue> BasicAnimation::valueAt(double time, const AnimationValue& model) const {
    const auto p = progressAt(time);
    if (!p) return std::nullopt;
    // A missing end takes the model value, so setting only toValue animates from the layer's
    // current value.
    const AnimationValue from = fromValue.value_or(model);
    const AnimationValue to = toValue.value_or(model);
    return interpolate(from, to, *p);
}

namespace {

using M4 = std::array<std::array<double, 4>, 4>;

M4 toArray(const Transform3D& t) {
    return {{{t.m11, t.m12, t.m13, t.m14}, {t.m21, t.m22, t.m23, t.m24},
             {t.m31, t.m32, t.m33, t.m34}, {t.m41, t.m42, t.m43, t.m44}}};
}

Transform3D fromArray(const M4& m) {
    return {m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3],
            m[2][0], m[2][1], m[2][2], m[2][3], m[3][0], m[3][1], m[3][2], m[3][3]};
}

using V3 = std::array<double, 3>;

double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
V3 combine(const V3& a, const V3& b, double sa, double sb) {
    return {a[0] * sa + b[0] * sb, a[1] * sa + b[1] * sb, a[2] * sa + b[2] * sb};
}

// M = [L 0; t 1] * [I p; 0 w] with L = diag(scale) * skew * rotation (rows).
struct Decomposed {
    // Solves L * perspective = the last column. w is what is left of m44 after the translation's
    // share.
    V3 perspective{};
    double w = 1;
    V3 translate{};
    V3 scale{};
    V3 skew{};                          // xy, xz, yz
    std::array<double, 4> quat{0, 0, 0, 1};  // x, y, z, w
};

// Normalises by m44, then runs Gram-Schmidt over the rows. Returns false when m44 is zero, the 3x3
// part is singular or a row collapses, and the caller then blends entries instead.
bool decompose(const Transform3D& t, Decomposed& d) {
    M4 m = toArray(t);
    if (std::fabs(m[3][3]) < 1e-12) return false;
    for (auto& row : m)
        for (auto& v : row) v /= t.m44;
    V3 rows[3];
    for (int i = 0; i < 3; ++i) rows[i] = {m[i][0], m[i][1], m[i][2]};
    const double det = dot(rows[0], cross(rows[1], rows[2]));
    if (std::fabs(det) < 1e-12) return false;
    // p = L^-1 * column; L^-1 = adj(L) / det, columns of the inverse are the
    // cross products of the rows.
    const V3 col{m[0][3], m[1][3], m[2][3]};
    const V3 c0 = cross(rows[1], rows[2]), c1 = cross(rows[2], rows[0]), c2 = cross(rows[0], rows[1]);
    for (int i = 0; i < 3; ++i) {
        // (L^-1)[i][j] = c_j[i] / det
        d.perspective[i] = (c0[i] * col[0] + c1[i] * col[1] + c2[i] * col[2]) / det;
    }
    d.translate = {m[3][0], m[3][1], m[3][2]};
    // The bottom-right entry of the product is translate · perspective + w.
    d.w = m[3][3] - dot(d.translate, d.perspective);

    // Scale is a row's length, and skew is a later row's projection on an earlier unit row,
    // divided by the later row's scale. Rows (2,0,0) and (1,3,0) give scale 2 and 3, and skew 1/3.
    d.scale[0] = std::sqrt(dot(rows[0], rows[0]));
    if (d.scale[0] < 1e-12) return false;
    rows[0] = combine(rows[0], rows[0], 1 / d.scale[0], 0);
    d.skew[0] = dot(rows[0], rows[1]);
    rows[1] = combine(rows[1], rows[0], 1, -d.skew[0]);
    d.scale[1] = std::sqrt(dot(rows[1], rows[1]));
    if (d.scale[1] < 1e-12) return false;
    rows[1] = combine(rows[1], rows[1], 1 / d.scale[1], 0);
    d.skew[0] /= d.scale[1];
    d.skew[1] = dot(rows[0], rows[2]);
    rows[2] = combine(rows[2], rows[0], 1, -d.skew[1]);
    d.skew[2] = dot(rows[1], rows[2]);
    rows[2] = combine(rows[2], rows[1], 1, -d.skew[2]);
    d.scale[2] = std::sqrt(dot(rows[2], rows[2]));
    if (d.scale[2] < 1e-12) return false;
    rows[2] = combine(rows[2], rows[2], 1 / d.scale[2], 0);
    d.skew[1] /= d.scale[2];
    d.skew[2] /= d.scale[2];
    // A negative determinant is a reflection. Negating every scale and row keeps the rows a proper
    // rotation.
    if (dot(rows[0], cross(rows[1], rows[2])) < 0) {
        for (int i = 0; i < 3; ++i) {
            d.scale[i] = -d.scale[i];
            rows[i] = combine(rows[i], rows[i], -1, 0);
        }
    }
    // Rows form the rotation in row-vector form, the transpose of the usual
    // column-vector matrix R.
    const double r00 = rows[0][0], r11 = rows[1][1], r22 = rows[2][2];
    auto R = [&](int i, int j) { return rows[j][i]; };
    // Quaternion magnitudes come from the diagonal, with max(0, …) absorbing rounding below zero.
    // Signs come from the off-diagonal differences below.
    double x = 0.5 * std::sqrt(std::max(0.0, 1 + r00 - r11 - r22));
    double y = 0.5 * std::sqrt(std::max(0.0, 1 - r00 + r11 - r22));
    double z = 0.5 * std::sqrt(std::max(0.0, 1 - r00 - r11 + r22));
    const double w = 0.5 * std::sqrt(std::max(0.0, 1 + r00 + r11 + r22));
    if (R(2, 1) - R(1, 2) < 0) x = -x;
    if (R(0, 2) - R(2, 0) < 0) y = -y;
    if (R(1, 0) - R(0, 1) < 0) z = -z;
    d.quat = {x, y, z, w};
    return true;
}

// Reverses decompose: rotation from the quaternion, then skews and scales into the rows, then the
// perspective column and the translation row.
Transform3D recompose(const Decomposed& d) {
    const auto [x, y, z, w] = d.quat;
    // Column-vector rotation R; the rows of L use its transpose.
    const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    const V3 u0{R[0][0], R[1][0], R[2][0]}, u1{R[0][1], R[1][1], R[2][1]}, u2{R[0][2], R[1][2], R[2][2]};
    V3 rows[3];
    rows[0] = combine(u0, u0, d.scale[0], 0);
    // scale1 * (u1 + skew0 * u0) reproduces row1, because decompose divided skew0 by scale1.
    rows[1] = combine(combine(u1, u0, 1, d.skew[0]), u0, d.scale[1], 0);
    rows[2] = combine(combine(combine(u2, u0, 1, d.skew[1]), u1, 1, d.skew[2]), u0, d.scale[2], 0);
    M4 m{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = rows[i][j];
        m[i][3] = dot(rows[i], d.perspective);
    }
    for (int j = 0; j < 3; ++j) m[3][j] = d.translate[j];
    // Must match how decompose derived w.
    m[3][3] = dot(d.translate, d.perspective) + d.w;
    return fromArray(m);
}

double mixValues(double a, double b, double p) { return a + (b - a) * p; }

}  // namespace

Transform3D interpolate(const Transform3D& from, const Transform3D& to, double p) {
    // Returning the end values exactly at 0 and 1 avoids round-trip error.
    if (p == 0) return from;
    if (p == 1) return to;
    Decomposed a, b;
    if (!decompose(from, a) || !decompose(to, b)) {
        const M4 ma = toArray(from), mb = toArray(to);
        M4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) r[i][j] = mixValues(ma[i][j], mb[i][j], p);
        return fromArray(r);
    }
    Decomposed r;
    for (int i = 0; i < 3; ++i) {
        r.perspective[i] = mixValues(a.perspective[i], b.perspective[i], p);
        r.translate[i] = mixValues(a.translate[i], b.translate[i], p);
        r.scale[i] = mixValues(a.scale[i], b.scale[i], p);
        r.skew[i] = mixValues(a.skew[i], b.skew[i], p);
    }
    r.w = mixValues(a.w, b.w, p);
    // Spherical interpolation along the shorter way round.
    auto qa = a.quat, qb = b.quat;
    double cosine = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
    // A negative dot product means the quaternions are more than 90° apart in 4D. Negating qb
    // gives the same rotation by the shorter path.
    if (cosine < 0) {
        for (auto& v : qb) v = -v;
        cosine = -cosine;
    }
    double wa = 1 - p, wb = p;
    // Nearly equal rotations use linear weights to avoid dividing by sin(angle), which is close to
    // 0.
    if (cosine < 0.9999) {
        const double angle = std::acos(std::min(1.0, cosine));
        wa = std::sin((1 - p) * angle) / std::sin(angle);
        wb = std::sin(p * angle) / std::sin(angle);
    }
    double len = 0;
    for (int i = 0; i < 4; ++i) {
        r.quat[i] = qa[i] * wa + qb[i] * wb;
        len += r.quat[i] * r.quat[i];
    }
    // Renormalises because linear weights leave a quaternion that is not unit length.
    len = std::sqrt(len);
    if (len > 0)
        for (auto& v : r.quat) v /= len;
    return recompose(r);
}

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double p) {
    // Values of different kinds cannot blend, so they switch at half-way.
    if (from.index() != to.index()) return p < 0.5 ? from : to;
    if (auto a = std::get_if<double>(&from)) return mixValues(*a, std::get<double>(to), p);
    if (auto a = std::get_if<Color>(&from)) {
        const Color& b = std::get<Color>(to);
        return Color{mixValues(a->r, b.r, p), mixValues(a->g, b.g, p), mixValues(a->b, b.b, p), mixValues(a->a, b.a, p)};
    }
    // The only remaining alternative is Transform3D.
    return interpolate(std::get<Transform3D>(from), std::get<Transform3D>(to), p);
}

}  // namespace ui
