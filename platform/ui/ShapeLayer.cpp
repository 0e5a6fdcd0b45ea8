/*
 * Draws a ShapeLayer with cairo. draw takes the layer's presentation copy at the current media
 * time and lets that copy draw its own values through drawModel. drawModel fills the path, then
 * strokes either the whole path or only the part between strokeStart and strokeEnd. The key-path
 * accessors expose the shape's animatable properties by name and pass every other key on to Layer.
 */
#include "ui/ShapeLayer.h"

#include <cairo.h>

#include "ui/Draw.h"
#include "ui/MediaTiming.h"

namespace ui {

namespace {

void setColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Replays the path's segments into cairo's current path. An arc goes to cairo_arc when its sweep
// is positive or zero and to cairo_arc_negative otherwise, because cairo_arc only advances in
// increasing angle.
void addPath(cairo_t* cr, const BezierPath& path) {
    for (const auto& seg : path.segments()) {
        switch (seg.kind) {
        case PathSegment::Kind::MoveTo: cairo_move_to(cr, seg.point.x, seg.point.y); break;
        case PathSegment::Kind::LineTo: cairo_line_to(cr, seg.point.x, seg.point.y); break;
        case PathSegment::Kind::Arc: {
            const double sweep = seg.sweep();
            if (sweep >= 0)
                cairo_arc(cr, seg.point.x, seg.point.y, seg.radius, seg.startAngle, seg.startAngle + sweep);
            else
                cairo_arc_negative(cr, seg.point.x, seg.point.y, seg.radius, seg.startAngle, seg.startAngle + sweep);
            break;
        }
        case PathSegment::Kind::Close: cairo_close_path(cr); break;
        }
    }
}

}  // namespace

void ShapeLayer::draw(DrawContext& ctx) const {
    auto shown = presentationLayer(currentMediaTime());
    // The cast depends on the presentation copy being a ShapeLayer, which clone() produces.
    static_cast<const ShapeLayer&>(*shown).drawModel(ctx);
}

void ShapeLayer::drawModel(DrawContext& ctx) const {
    // Nothing is drawn without a non-empty path or without a cairo context.
    if (!path || path->isEmpty()) return;
    cairo_t* cr = ctx.cairo();
    if (!cr) return;
    // Saving and restoring keep this layer's fill rule, line settings and source from carrying
    // over into later drawing on the same context.
    cairo_save(cr);
    // Starting from an empty path keeps any path already left in the context out of the fill.
    cairo_new_path(cr);
    // A missing or fully transparent fill colour skips the fill. fillColor starts as black, so a
    // layer fills unless it is told not to.
    if (fillColor && fillColor->a > 0) {
        addPath(cr, *path);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        setColor(cr, *fillColor);
        cairo_fill(cr);
    }
    if (strokeColor && strokeColor->a > 0 && lineWidth > 0) {
        // Starts a fresh path whether or not the fill ran.
        cairo_new_path(cr);
        // The stroke is trimmed only when its range is narrower than 0 to 1. For example,
        // strokeEnd 0.5 strokes the first half of the path by length, drawn as the straight
        // polylines that trimmed returns.
        if (strokeStart <= 0 && strokeEnd >= 1) {
            addPath(cr, *path);
        } else {
            for (const auto& poly : path->trimmed(strokeStart, strokeEnd)) {
                // Each piece becomes its own subpath, so the gaps between pieces stay unstroked.
                cairo_move_to(cr, poly[0].x, poly[0].y);
                for (std::size_t i = 1; i < poly.size(); ++i) cairo_line_to(cr, poly[i].x, poly[i].y);
            }
        }
        cairo_set_line_width(cr, lineWidth);
        cairo_set_line_cap(cr, lineCap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                               : lineCap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                            : CAIRO_LINE_CAP_BUTT);
        // Joins are always round; only the cap follows lineCap.
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setColor(cr, *strokeColor);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

std::optional<AnimationValue> ShapeLayer::valueForKeyPath(const std::string& keyPath) const {
    if (keyPath == "strokeStart") return strokeStart;
    if (keyPath == "strokeEnd") return strokeEnd;
    if (keyPath == "lineWidth") return lineWidth;
    // An absent colour reads as clear, so an animation from no colour starts out transparent.
    if (keyPath == "strokeColor") return strokeColor.value_or(Color::clear());
    if (keyPath == "fillColor") return fillColor.value_or(Color::clear());
    return Layer::valueForKeyPath(keyPath);
}

bool ShapeLayer::setValueForKeyPath(const std::string& keyPath, const AnimationValue& value) {
    // A value of the wrong type for one of these keys falls through to Layer instead of being set
    // here.
    if (auto d = std::get_if<double>(&value)) {
        if (keyPath == "strokeStart") { strokeStart = *d; return true; }
        if (keyPath == "strokeEnd") { strokeEnd = *d; return true; }
        if (keyPath == "lineWidth") { lineWidth = *d; return true; }
    }
    if (auto c = std::get_if<Color>(&value)) {
        if (keyPath == "strokeColor") { strokeColor = *c; return true; }
        if (keyPath == "fillColor") { fillColor = *c; return true; }
    }
    return Layer::setValueForKeyPath(keyPath, value);
}

}  // namespace ui
