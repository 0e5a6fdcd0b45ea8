/*
 * Records a path as moves, lines, circular arcs and closes, tracking the current point and the
 * subpath start so later segments can join onto them. flatten turns the segments into polylines,
 * cutting arcs into chords of at most one degree. length, trimmed and bounds all work from those
 * polylines.
 */
#include "ui/BezierPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

namespace {
constexpr double kTwoPi = 2 * M_PI;

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }
}  // namespace

// Clockwise from 0 to -π/2 gives 3π/2. Counterclockwise from 0 to π/2 gives -3π/2. A clockwise
// difference of exactly 2π gives the full circle, and a difference of 0 gives no sweep.
double PathSegment::sweep() const {
    const double delta = endAngle - startAngle;
    if (clockwise) {
        if (delta >= kTwoPi) return kTwoPi;
        double s = std::fmod(delta, kTwoPi);
        if (s < 0) s += kTwoPi;
        return s;
    }
    // For counterclockwise arcs, a difference of a full turn of either sign gives the whole
    // circle.
    if (delta <= -kTwoPi || delta >= kTwoPi) return -kTwoPi;
    double s = std::fmod(delta, kTwoPi);
    if (s > 0) s -= kTwoPi;
    return s;
}

Point PathSegment::arcStart() const {
    return {point.x + radius * std::cos(startAngle), point.y + radius * std::sin(startAngle)};
}

Point PathSegment::arcEnd() const {
    const double a = startAngle + sweep();
    return {point.x + radius * std::cos(a), point.y + radius * std::sin(a)};
}

void BezierPath::moveTo(Point p) {
    segments_.push_back({PathSegment::Kind::MoveTo, p});
    current_ = p;
    subpathStart_ = p;
}

void BezierPath::lineTo(Point p) {
    // A line with no current point only starts a subpath there.
    if (!current_) {
        moveTo(p);
        return;
    }
    segments_.push_back({PathSegment::Kind::LineTo, p});
    current_ = p;
}

void BezierPath::addArc(Point centre, double radius, double startAngle, double endAngle, bool clockwise) {
    PathSegment arc{PathSegment::Kind::Arc, centre, radius, startAngle, endAngle, clockwise};
    const Point start = arc.arcStart();
    // Joins the arc to the current point with a line; without one, the arc's start opens a
    // subpath.
    if (current_) lineTo(start);
    else moveTo(start);
    segments_.push_back(arc);
    current_ = arc.arcEnd();
}

void BezierPath::close() {
    if (!current_) return;
    // The current point returns to the subpath start, so a later lineTo continues from there
    // without a moveTo.
    segments_.push_back({PathSegment::Kind::Close, subpathStart_.value_or(*current_)});
    current_ = subpathStart_;
}

std::vector<std::vector<Point>> BezierPath::flatten() const {
    std::vector<std::vector<Point>> out;
    Point start;
    for (const auto& seg : segments_) {
        switch (seg.kind) {
        case PathSegment::Kind::MoveTo:
            out.push_back({seg.point});
            start = seg.point;
            break;
        case PathSegment::Kind::LineTo:
            if (out.empty()) out.push_back({seg.point});
            else out.back().push_back(seg.point);
            break;
        case PathSegment::Kind::Arc: {
            if (out.empty()) out.push_back({seg.arcStart()});
            const double sweep = seg.sweep();
            // One chord per degree, rounded up, with at least one: a quarter turn gives 90 chords
            // and a full turn 360.
            const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 180))));
            for (int i = 1; i <= steps; ++i) {
                const double a = seg.startAngle + sweep * i / steps;
                out.back().push_back({seg.point.x + seg.radius * std::cos(a), seg.point.y + seg.radius * std::sin(a)});
            }
            break;
        }
        case PathSegment::Kind::Close:
            if (!out.empty()) {
                // Closes back to the last MoveTo point and opens a new polyline there for segments
                // that follow the close.
                out.back().push_back(start);
                const Point again = start;
                out.push_back({again});
            }
            break;
        }
    }
    // A close opens an empty subpath at the start point; drop lone points
    // that nothing follows.
    out.erase(std::remove_if(out.begin(), out.end(), [](const auto& poly) { return poly.size() < 2; }), out.end());
    return out;
}

double BezierPath::length() const {
    double total = 0;
    for (const auto& poly : flatten())
        for (std::size_t i = 1; i < poly.size(); ++i) total += distance(poly[i - 1], poly[i]);
    return total;
}

std::vector<std::vector<Point>> BezierPath::trimmed(double startFraction, double endFraction) const {
    std::vector<std::vector<Point>> out;
    startFraction = std::clamp(startFraction, 0.0, 1.0);
    endFraction = std::clamp(endFraction, 0.0, 1.0);
    if (endFraction <= startFraction) return out;
    const auto polys = flatten();
    const double total = length();
    if (total <= 0) return out;
    // Distances run through all subpaths in order, with no length counted for the gaps between
    // them.
    const double from = startFraction * total, to = endFraction * total;
    double walked = 0;
    for (const auto& poly : polys) {
        std::vector<Point> piece;
        for (std::size_t i = 1; i < poly.size(); ++i) {
            const Point a = poly[i - 1], b = poly[i];
            const double len = distance(a, b);
            const double s0 = walked, s1 = walked + len;
            walked = s1;
            // Skips segments wholly outside the range and zero-length ones, which would divide by
            // len.
            if (s1 < from || s0 > to || len == 0) continue;
            auto at = [&](double s) {
                const double t = std::clamp((s - s0) / len, 0.0, 1.0);
                return Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            };
            // The first kept segment starts at the cut point, and later ones add only their end. A
            // segment from 0 to 10 with a range of 4 to 6 gives the points at 4 and 6.
            if (piece.empty()) piece.push_back(at(std::max(from, s0)));
            piece.push_back(at(std::min(to, s1)));
        }
        if (piece.size() >= 2) out.push_back(std::move(piece));
    }
    return out;
}

Rect BezierPath::bounds() const {
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    bool any = false;
    for (const auto& seg : segments_) {
        // MoveTo points count even when nothing follows them, since flatten drops lone points.
        if (seg.kind != PathSegment::Kind::MoveTo) continue;
        minX = std::min(minX, seg.point.x); maxX = std::max(maxX, seg.point.x);
        minY = std::min(minY, seg.point.y); maxY = std::max(maxY, seg.point.y);
        any = true;
    }
    for (const auto& poly : flatten())
        for (const auto& p : poly) {
            minX = std::min(minX, p.x); maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y); maxY = std::max(maxY, p.y);
            any = true;
        }
    // A path with no points gives the default Rect.
    if (!any) return {};
    return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace ui
