/*
 * Plain value types compared member by member with the defaulted ==. Rect keeps an origin and a
 * size and derives its edges and centre from them. AffineTransform maps a point as x' = a x + c y
 * + tx, y' = b x + d y + ty, and concat(t) yields "this, then t". Transform3D treats points as row
 * vectors: translation sits in m41..m43, and concat is the plain product this × o, so a point
 * meets this first. The translatedBy and scaledBy helpers prepend their step, so it applies before
 * the existing transform.
 */
#pragma once
// Points, sizes, rectangles, insets and transforms in points (floating).
#include <cmath>

namespace ui {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}
    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    // Width and height are not clamped anywhere, so insetBy(6, 6) on a 10-wide rect gives width
    // -2; isEmpty then reports true rather than the size going unseen.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    // The rect is half-open. Rect(0, 0, 10, 10) contains (0, 0) but not (10, 5), so rects that
    // tile an area never both claim a shared edge.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    Rect insetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy}; }
    Rect inset(const EdgeInsets& e) const {
        return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right, size.height - e.top - e.bottom};
    }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    bool intersects(const Rect& o) const {
        // The comparisons are strict, so two rects that only share an edge, such as x 0..10 and x
        // 10..20, do not intersect.
        return minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() && o.minY() < maxY();
    }
    bool operator==(const Rect&) const = default;
};

// 2D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double angle) {
        return {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0};
    }
    // this, then t.
    AffineTransform concat(const AffineTransform& t) const {
        // This is the product of this's matrix with t's. For a point (x, y), apply(this) then
        // apply(t) gives x'' = t.a(a x + c y + tx) + t.c(b x + d y + ty) + t.tx, whose x
        // coefficient a·t.a + b·t.c is the first member here.
        return {a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c, c * t.b + d * t.d,
                tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
    }
    // The translation is placed first, so it acts before this. identity.translatedBy(5,
    // 0).scaledBy(2, 2) maps (1, 0) to (2, 0) by the scale, then to (7, 0) by the translation.
    AffineTransform translatedBy(double x, double y) const { return translation(x, y).concat(*this); }
    AffineTransform scaledBy(double sx, double sy) const { return scale(sx, sy).concat(*this); }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The comparison is exact: rotation(2π) leaves b ≈ -2.4e-16, so it is not the identity.
    bool isIdentity() const { return *this == AffineTransform{}; }
    bool operator==(const AffineTransform&) const = default;
};

// 4x4 transform in row-vector convention (as the layer model uses it).
struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;
    static Transform3D identity() { return {}; }
    static Transform3D translation(double x, double y, double z) {
        Transform3D t; t.m41 = x; t.m42 = y; t.m43 = z; return t;
    }
    static Transform3D scale(double sx, double sy, double sz) {
        Transform3D t; t.m11 = sx; t.m22 = sy; t.m33 = sz; return t;
    }
    // Rotation by `angle` radians about the axis (x, y, z).
    static Transform3D rotation(double angle, double x, double y, double z);
    Transform3D concat(const Transform3D& o) const;  // this, then o
    bool isIdentity() const { return *this == Transform3D{}; }
    bool operator==(const Transform3D&) const = default;
};

inline Transform3D Transform3D::rotation(double angle, double x, double y, double z) {
    const double len = std::sqrt(x * x + y * y + z * z);
    // An axis of zero length has no direction, so the identity is returned instead of dividing by
    // zero.
    if (len == 0) return {};
    // The axis is normalised first, so (0, 0, 2) rotates exactly like (0, 0, 1).
    x /= len; y /= len; z /= len;
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Transform3D r;
    // This is the axis-angle matrix written for row vectors. About z, m11 = cos, m12 = sin, m21 =
    // -sin, so (1, 0, 0) goes to (cos, sin, 0), the same sense as AffineTransform::rotation.
    r.m11 = t * x * x + c;     r.m12 = t * x * y + s * z; r.m13 = t * x * z - s * y;
    r.m21 = t * x * y - s * z; r.m22 = t * y * y + c;     r.m23 = t * y * z + s * x;
    r.m31 = t * x * z + s * y; r.m32 = t * y * z - s * x; r.m33 = t * z * z + c;
    return r;
}

inline Transform3D Transform3D::concat(const Transform3D& o) const {
    const double a[4][4] = {{m11, m12, m13, m14}, {m21, m22, m23, m24}, {m31, m32, m33, m34}, {m41, m42, m43, m44}};
    const double b[4][4] = {{o.m11, o.m12, o.m13, o.m14}, {o.m21, o.m22, o.m23, o.m24},
                            {o.m31, o.m32, o.m33, o.m34}, {o.m41, o.m42, o.m43, o.m44}};
    double r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            r[i][j] = 0;
            // r[i][j] is the dot product of row i of this with column j of o. For a row vector p,
            // p·this·o applies this first.
            for (int k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
        }
    return {r[0][0], r[0][1], r[0][2], r[0][3], r[1][0], r[1][1], r[1][2], r[1][3],
            r[2][0], r[2][1], r[2][2], r[2][3], r[3][0], r[3][1], r[3][2], r[3][3]};
}

}  // namespace ui
