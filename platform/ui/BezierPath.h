#pragma once
// Paths of straight lines and circular arcs, in a layer's coordinates
// (y down). Angles are radians; a clockwise arc runs through growing angles.
#include <optional>
#include <vector>

#include "ui/Geometry.h"

namespace ui {

struct PathSegment {
    enum class Kind { MoveTo, LineTo, Arc, Close };
    Kind kind = Kind::MoveTo;
    Point point;  // MoveTo/LineTo: the target; Arc: the centre
    double radius = 0;
    double startAngle = 0;
    double endAngle = 0;
    bool clockwise = true;

    // Signed angle an arc turns through (positive = clockwise), at most one
    // full turn; a difference of a full turn or more draws the whole circle.
    double sweep() const;
    Point arcStart() const;
    Point arcEnd() const;
};

class BezierPath {
public:
    void moveTo(Point p);
    void lineTo(Point p);
    // With a current point, a straight line to the arc's start comes first.
    void addArc(Point centre, double radius, double startAngle, double endAngle, bool clockwise);
    void close();

    const std::vector<PathSegment>& segments() const { return segments_; }
    bool isEmpty() const { return segments_.empty(); }
    std::optional<Point> currentPoint() const { return current_; }

    // Each subpath as a polyline (arcs cut into short chords); a closed
    // subpath ends on its first point.
    std::vector<std::vector<Point>> flatten() const;
    // Length along every subpath.
    double length() const;
    // The polylines of the part between two fractions of the length.
    std::vector<std::vector<Point>> trimmed(double startFraction, double endFraction) const;
    // Smallest rectangle around the flattened path.
    Rect bounds() const;

private:
    std::vector<PathSegment> segments_;
    std::optional<Point> current_;
    std::optional<Point> subpathStart_;
};

}  // namespace ui
