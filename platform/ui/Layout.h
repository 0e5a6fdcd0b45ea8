#pragma once
// The layout package: placement rules that read like the screens describe
// them. Each function makes constraints, adds them to the nearest common
// ancestor of the views involved (so both must already be in one hierarchy;
// the "parent" forms use the view's superview) and returns them. The view
// being placed should have translatesAutoresizingMaskIntoConstraints off.
//
//   setSize(v, {w, h})                  width w and height h
//   setWidth(v, w) / setHeight(v, h)
//   centerInParent(v, dx, dy)           centre on both axes, offsets added
//   centerHorizontallyInParent(v, dx)   centreX = parent centreX + dx
//   centerVerticallyInParent(v, dy)     centreY = parent centreY + dy
//   alignToParent(v, Edge::Left, 20)    edge `inset` inside the parent's edge
//                                       (positive goes inward: left/top add,
//                                        right/bottom subtract)
//   alignEdge(v, Edge::Top, other, dy)  v.top = other.top + offset
//   placeAbove(v, other, m)             v.bottom = other.top - m
//   placeBelow(v, other, m)             v.top = other.bottom + m
//   placeLeftOf(v, other, m)            v.right = other.left - m
//   placeRightOf(v, other, m)           v.left = other.right + m
//   centerVerticallyOn(v, other, dy)    v.centreY = other.centreY + dy
//   centerHorizontallyOn(v, other, dx)  v.centreX = other.centreX + dx
//   fillParent(v, insets)               four edges inside the parent's
//   matchWidth/matchHeight(v, other)    same width/height (times multiplier)
//
// The solver (View::layoutIfNeeded) works per axis in window coordinates:
// a view's position and size on an axis follow from its rules; a size the
// rules leave open comes from intrinsicContentSize; a view that translates
// its autoresizing mask keeps its frame and anchors others.
#include <vector>

#include "ui/Constraint.h"
#include "ui/Geometry.h"

namespace ui {

class View;

enum class Edge { Left, Right, Top, Bottom };

// Adds a constraint to the nearest common ancestor of its items.
ConstraintPtr activate(const ConstraintPtr& constraint);
// The nearest view that is (or contains) both; null when they share no root.
View* nearestCommonAncestor(View* a, View* b);

ConstraintPtr setWidth(View& view, double width);
ConstraintPtr setHeight(View& view, double height);
std::vector<ConstraintPtr> setSize(View& view, Size size);

ConstraintPtr centerHorizontallyInParent(View& view, double offset = 0);
ConstraintPtr centerVerticallyInParent(View& view, double offset = 0);
std::vector<ConstraintPtr> centerInParent(View& view, double dx = 0, double dy = 0);

ConstraintPtr alignToParent(View& view, Edge edge, double inset = 0);
ConstraintPtr alignEdge(View& view, Edge edge, View& other, double offset = 0);

ConstraintPtr placeAbove(View& view, View& other, double margin = 0);
ConstraintPtr placeBelow(View& view, View& other, double margin = 0);
ConstraintPtr placeLeftOf(View& view, View& other, double margin = 0);
ConstraintPtr placeRightOf(View& view, View& other, double margin = 0);

ConstraintPtr centerVerticallyOn(View& view, View& other, double offset = 0);
ConstraintPtr centerHorizontallyOn(View& view, View& other, double offset = 0);

std::vector<ConstraintPtr> fillParent(View& view, EdgeInsets insets = {});

ConstraintPtr matchWidth(View& view, View& other, double multiplier = 1, double constant = 0);
ConstraintPtr matchHeight(View& view, View& other, double multiplier = 1, double constant = 0);

}  // namespace ui
