/*
 * Draws a map as a grid of round latitude and longitude lines, puts annotation views on it and
 * shows the device's position as a blue dot. The region maps linearly onto the bounds, with the
 * west edge at the left and the north edge at the top. Annotation views come from the delegate or
 * are made as pins. They are kept in views_ keyed by the annotation's raw pointer and repositioned
 * at each layout so their anchor sits on the converted coordinate. Removed views with a reuse
 * identifier are pooled for dequeueReusableAnnotationView. The user-location annotation is kept
 * apart from annotations_ and appears only while shown and after a fix arrives on a later run loop
 * turn.
 */
#include "maps/MapKitView.h"

#include <algorithm>
#include <cmath>

#include "foundation/RunLoop.h"
#include "maps/Location.h"
#include "ui/Draw.h"
#include "ui/Font.h"
#include "ui/Label.h"

namespace maps {

namespace {

// Metres per degree of latitude, which is also a degree of longitude at the equator.
constexpr double metersPerDegreeLatitude = 111320.0;

// The blue dot of the device's position.
class UserLocationView : public AnnotationView {
public:
    // The empty reuse identifier means a hidden blue dot is never pooled.
    explicit UserLocationView(AnnotationPtr annotation) : AnnotationView(std::move(annotation), "") {
        setFrame({0, 0, 22, 22});
    }
    // A blue disc inset 4 points on each side of a white one leaves a white ring.
    void draw(ui::DrawContext& context) const override {
        const ui::Rect b = bounds();
        context.fillEllipse(b, ui::Color::white());
        context.fillEllipse(b.insetBy(4, 4), ui::Color::rgba(0.0, 0.48, 1.0));
    }
    std::string className() const override { return "UserLocationView"; }
};

// Red falls through to the default red.
ui::Color colorOf(PinColor color) {
    switch (color) {
        case PinColor::Green: return ui::Color::rgba(0.2, 0.75, 0.3);
        case PinColor::Purple: return ui::Color::rgba(0.6, 0.3, 0.8);
        case PinColor::Red: break;
    }
    return ui::Color::rgba(0.9, 0.2, 0.2);
}

}  // namespace

// Longitude degrees shrink with cos(latitude). Example: a centre at latitude 60 (cos 0.5) with
// 1000 m each way gives latitudeDelta ≈ 0.00898 and longitudeDelta ≈ 0.01797. Near the poles,
// where cos is close to zero, the span becomes the whole 360 degrees instead of dividing by almost
// zero.
CoordinateRegion regionMakeWithDistance(Coordinate center, double latitudinalMeters, double longitudinalMeters) {
    CoordinateRegion region;
    region.center = center;
    region.span.latitudeDelta = latitudinalMeters / metersPerDegreeLatitude;
    const double cosLat = std::cos(center.latitude * M_PI / 180);
    region.span.longitudeDelta =
        cosLat > 1e-9 ? longitudinalMeters / (metersPerDegreeLatitude * cosLat) : 360.0;
    return region;
}

// --- annotation views ---

AnnotationView::AnnotationView(AnnotationPtr annotation, std::string reuseIdentifier)
    : annotation_(std::move(annotation)), reuseIdentifier_(std::move(reuseIdentifier)) {
    setFrame({0, 0, 20, 20});
    setBackgroundColor(ui::Color::clear());
}

// anchor_ is a fraction of the frame size. Example: a 16×36 pin with anchor (0.5, 1.0) gives (8,
// 36), its bottom middle, which layout places on the coordinate.
ui::Point AnnotationView::anchor() const { return {frame().width() * anchor_.x, frame().height() * anchor_.y}; }

// The callout is built once and kept while selected, centred 4 points above the view and sized as
// the text plus 20 by 12. Deselecting, an empty title or canShowCallout false removes and drops
// it, so the next selection rebuilds it from the current title.
void AnnotationView::setSelected(bool selected) {
    selected_ = selected;
    const std::string title = annotation_ && annotation_->title ? *annotation_->title : "";
    if (selected && canShowCallout && !title.empty()) {
        if (!callout_) {
            auto label = std::make_shared<ui::Label>();
            label->setText(title);
            label->setFont(ui::Font::systemFont(14));
            label->setTextAlignment(ui::TextAlignment::Center);
            label->setBackgroundColor(ui::Color::white());
            label->layer().cornerRadius = 6;
            label->layer().borderWidth = 0.5;
            label->layer().borderColor = ui::Color::lightGray();
            const ui::Size text = label->intrinsicContentSize();
            const double width = text.width + 20, height = text.height + 12;
            label->setFrame({(frame().width() - width) / 2, -height - 4, width, height});
            callout_ = label;
        }
        addSubview(callout_);
    } else if (callout_) {
        callout_->removeFromSuperview();
        callout_.reset();
    }
}

PinAnnotationView::PinAnnotationView(AnnotationPtr annotation, std::string reuseIdentifier)
    : AnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
    setFrame({0, 0, 16, 36});
    anchor_ = {0.5, 1.0};
}

// The head is a circle as wide as the view at its top. The stalk is drawn first, from the head's
// centre to the bottom, so the head covers its upper end; a small translucent white spot adds a
// highlight.
void PinAnnotationView::draw(ui::DrawContext& context) const {
    const ui::Rect b = bounds();
    const double head = b.width();
    context.strokeLine({b.midX(), head / 2}, {b.midX(), b.maxY()}, ui::Color::darkGray(), 2);
    context.fillEllipse({b.minX(), b.minY(), head, head}, colorOf(pinColor));
    context.fillEllipse({b.minX() + head * 0.25, b.minY() + head * 0.2, head * 0.3, head * 0.3},
                        ui::Color::white(1, 0.6));
}

// --- the map ---

MapKitView::MapKitView() { build(); }

MapKitView::MapKitView(const ui::Rect& frame) : ui::View(frame) { build(); }

void MapKitView::build() {
    // Starts centred at (0, 0), spanning 90 degrees of latitude and 180 of longitude.
    region_ = {{0, 0}, {90, 180}};
    userLocation_ = std::make_shared<UserLocation>();
    userLocation_->title = "Current Location";
    setClipsToBounds(true);
    setBackgroundColor(ui::Color::rgba(0.94, 0.93, 0.89));
}

// One position for the whole process, set through LocationManager and read by every map.
std::optional<Coordinate>& MapKitView::devicePosition() {
    static std::optional<Coordinate> position;
    return position;
}

// Spans are made positive and kept between 1e-9 and the whole globe, so the conversions never
// divide by zero. Latitude is clamped and longitude is left as given. Example: span (-0.5, 400)
// becomes (0.5, 360).
void MapKitView::setRegion(CoordinateRegion region, bool) {
    region.span.latitudeDelta = std::clamp(std::fabs(region.span.latitudeDelta), 1e-9, 180.0);
    region.span.longitudeDelta = std::clamp(std::fabs(region.span.longitudeDelta), 1e-9, 360.0);
    region.center.latitude = std::clamp(region.center.latitude, -90.0, 90.0);
    region_ = region;
    setNeedsLayout();
}

void MapKitView::setCenterCoordinate(Coordinate center, bool animated) {
    setRegion({center, region_.span}, animated);
}

// The user-location annotation comes last, and only while shown and located.
std::vector<AnnotationPtr> MapKitView::annotations() const {
    std::vector<AnnotationPtr> all = annotations_;
    if (showsUserLocation_ && userLocation_->location) all.push_back(userLocation_);
    return all;
}

// Null, the user-location annotation and annotations already present are ignored, so each
// annotation has at most one view.
void MapKitView::addAnnotation(const AnnotationPtr& annotation) {
    if (!annotation || annotation == userLocation_) return;
    if (std::find(annotations_.begin(), annotations_.end(), annotation) != annotations_.end()) return;
    annotations_.push_back(annotation);
    showAnnotationView(annotation);
}

void MapKitView::addAnnotations(const std::vector<AnnotationPtr>& annotations) {
    for (const auto& a : annotations) addAnnotation(a);
}

// The user-location annotation cannot be removed this way; its view goes only through
// setShowsUserLocation.
void MapKitView::removeAnnotation(const AnnotationPtr& annotation) {
    if (!annotation || annotation == userLocation_) return;
    auto it = std::find(annotations_.begin(), annotations_.end(), annotation);
    if (it == annotations_.end()) return;
    // Keep the annotation alive while its view is taken down.
    AnnotationPtr keep = *it;
    annotations_.erase(it);
    selected_.erase(std::remove(selected_.begin(), selected_.end(), keep.get()), selected_.end());
    hideAnnotationView(keep.get());
}

void MapKitView::removeAnnotations(const std::vector<AnnotationPtr>& annotations) {
    const std::vector<AnnotationPtr> copy = annotations;  // may be our own list
    for (const auto& a : copy) removeAnnotation(a);
}

AnnotationViewPtr MapKitView::viewForAnnotation(const Annotation* annotation) const {
    auto it = views_.find(annotation);
    return it == views_.end() ? nullptr : it->second;
}

// Each pool is last in, first out. The returned view still holds its old annotation until
// showAnnotationView sets the new one.
AnnotationViewPtr MapKitView::dequeueReusableAnnotationView(const std::string& identifier) {
    auto it = reusable_.find(identifier);
    if (it == reusable_.end() || it->second.empty()) return nullptr;
    AnnotationViewPtr view = it->second.back();
    it->second.pop_back();
    return view;
}

// A delegate's view wins. Otherwise the user location gets the blue dot and other annotations get
// an unpooled pin. setAnnotation runs for delegate views too, so a dequeued view points at this
// annotation.
void MapKitView::showAnnotationView(const AnnotationPtr& annotation) {
    AnnotationViewPtr view;
    if (MapViewDelegate* d = delegate()) view = d->mapViewViewForAnnotation(*this, annotation);
    if (!view) {
        if (annotation == userLocation_) view = std::make_shared<UserLocationView>(annotation);
        else view = std::make_shared<PinAnnotationView>(annotation, "");
    }
    view->setAnnotation(annotation);
    views_[annotation.get()] = view;
    addSubview(view);
    setNeedsLayout();
}

// Deselecting first takes the callout down before the view leaves the map.
void MapKitView::hideAnnotationView(const Annotation* annotation) {
    auto it = views_.find(annotation);
    if (it == views_.end()) return;
    AnnotationViewPtr view = it->second;
    views_.erase(it);
    view->setSelected(false);
    view->removeFromSuperview();
    if (!view->reuseIdentifier().empty()) reusable_[view->reuseIdentifier()].push_back(view);
}

// The annotation is recorded as selected even without a view. Bringing its view to the front keeps
// its callout above neighbouring views.
void MapKitView::selectAnnotation(const AnnotationPtr& annotation, bool) {
    if (!annotation) return;
    // One selection at a time.
    for (const Annotation* a : selected_)
        if (auto v = viewForAnnotation(a)) v->setSelected(false);
    selected_.clear();
    selected_.push_back(annotation.get());
    if (auto v = viewForAnnotation(annotation.get())) {
        v->setSelected(true);
        bringSubviewToFront(v.get());
    }
}

void MapKitView::deselectAnnotation(const AnnotationPtr& annotation, bool) {
    if (!annotation) return;
    selected_.erase(std::remove(selected_.begin(), selected_.end(), annotation.get()), selected_.end());
    if (auto v = viewForAnnotation(annotation.get())) v->setSelected(false);
}

// Walking annotations() keeps annotation order and leaves out selected pointers no longer on the
// map.
std::vector<AnnotationPtr> MapKitView::selectedAnnotations() const {
    std::vector<AnnotationPtr> out;
    for (const auto& a : annotations())
        if (std::find(selected_.begin(), selected_.end(), a.get()) != selected_.end()) out.push_back(a);
    return out;
}

// Turning off also forgets the fix, so turning on again shows the dot only after a fresh fix. The
// posted check re-reads showsUserLocation_, so turning off again before the next turn cancels it.
void MapKitView::setShowsUserLocation(bool shows) {
    if (shows == showsUserLocation_) return;
    showsUserLocation_ = shows;
    if (!shows) {
        hideAnnotationView(userLocation_.get());
        userLocation_->location.reset();
        return;
    }
    // The device's fix reaches the map a moment later, as from a location service.
    foundation::Weak<MapKitView> self(this);
    foundation::RunLoop::main().post([self] {
        MapKitView* map = self.get();
        if (!map || !map->showsUserLocation_) return;
        auto position = devicePosition();
        if (position && LocationManager::locationServicesAllowed()) map->updateUserLocation(*position);
    });
}

// The view is created only on the first fix; later fixes only move it at the next layout. The
// delegate hears of the fix one turn later, and deliverUserLocation checks again that a fix is
// still shown.
void MapKitView::updateUserLocation(Coordinate coordinate) {
    if (!showsUserLocation_ || !LocationManager::locationServicesAllowed()) return;
    userLocation_->coordinate = coordinate;
    const bool first = !userLocation_->location;
    userLocation_->location = coordinate;
    if (first) showAnnotationView(userLocation_);
    setNeedsLayout();
    foundation::Weak<MapKitView> self(this);
    foundation::RunLoop::main().post([self] {
        if (MapKitView* map = self.get()) map->deliverUserLocation();
    });
}

void MapKitView::deliverUserLocation() {
    if (!showsUserLocation_ || !userLocation_->location) return;
    if (MapViewDelegate* d = delegate()) d->mapViewDidUpdateUserLocation(*this, *userLocation_);
}

// Example: centre (0, 0), span 10 by 20, bounds 200×100 at the origin. Longitude 5 gives x = (5 +
// 10) / 20 × 200 = 150, and latitude 0 gives y = 5 / 10 × 100 = 50. The loops keep dLon in the
// 360-degree window centred on the view's middle. From a map centred at 179 with span 2, longitude
// -179 lands 2 degrees east of the centre, not 358 degrees west.
ui::Point MapKitView::convertCoordinateToPoint(Coordinate c, const ui::View* toView) const {
    const ui::Rect b = bounds();
    const double west = region_.center.longitude - region_.span.longitudeDelta / 2;
    const double north = region_.center.latitude + region_.span.latitudeDelta / 2;
    double dLon = c.longitude - west;
    // Longitudes wrap: take the copy nearest the visible area.
    const double lowest = region_.span.longitudeDelta / 2 - 180;
    while (dLon < lowest) dLon += 360;
    while (dLon >= lowest + 360) dLon -= 360;
    const ui::Point local{b.minX() + dLon / region_.span.longitudeDelta * b.width(),
                          b.minY() + (north - c.latitude) / region_.span.latitudeDelta * b.height()};
    return toView == this ? local : convertPoint(local, toView);
}

// Inverse of convertCoordinateToPoint. Empty bounds give the centre, and one 360 shift brings
// longitude back into [-180, 180].
Coordinate MapKitView::convertPointToCoordinate(ui::Point p, const ui::View* fromView) const {
    const ui::Point local = fromView == this ? p : convertPointFrom(p, fromView);
    const ui::Rect b = bounds();
    if (b.width() <= 0 || b.height() <= 0) return region_.center;
    const double west = region_.center.longitude - region_.span.longitudeDelta / 2;
    const double north = region_.center.latitude + region_.span.latitudeDelta / 2;
    Coordinate c;
    c.longitude = west + (local.x - b.minX()) / b.width() * region_.span.longitudeDelta;
    c.latitude = north - (local.y - b.minY()) / b.height() * region_.span.latitudeDelta;
    if (c.longitude > 180) c.longitude -= 360;
    if (c.longitude < -180) c.longitude += 360;
    return c;
}

// The view's size is kept and its origin shifted, so its anchor lands on the annotation's
// coordinate.
void MapKitView::layoutSubviews() {
    ui::View::layoutSubviews();
    for (const auto& [annotation, view] : views_) {
        const ui::Point p = convertCoordinateToPoint(view->annotation()->coordinate, this);
        const ui::Point a = view->anchor();
        const ui::Rect f = view->frame();
        view->setFrame({p.x - a.x, p.y - a.y, f.width(), f.height()});
    }
}

void MapKitView::draw(ui::DrawContext& context) const {
    const ui::Rect b = bounds();
    if (b.width() <= 0 || b.height() <= 0) return;
    // Grid lines at a round step of degrees: about eight across the shorter span.
    auto step = [](double span) {
        // Example: a span of 0.3 gives raw 0.0375 and power 0.01. 1 and 2 times 0.01 are below
        // raw, so the step is 0.05, about six lines.
        const double raw = span / 8;
        const double power = std::pow(10, std::floor(std::log10(raw)));
        for (double m : {1.0, 2.0, 5.0})
            if (raw <= m * power) return m * power;
        return 10 * power;
    };
    const ui::Color line = ui::Color::rgba(0.82, 0.81, 0.77);
    const double west = region_.center.longitude - region_.span.longitudeDelta / 2;
    const double north = region_.center.latitude + region_.span.latitudeDelta / 2;
    const double lonStep = step(region_.span.longitudeDelta);
    // Starting at the first multiple of the step at or east of the west edge puts every line on a
    // round longitude. Latitudes below run the same way, from the south edge northward.
    for (double lon = std::ceil(west / lonStep) * lonStep; lon <= west + region_.span.longitudeDelta; lon += lonStep) {
        const double x = (lon - west) / region_.span.longitudeDelta * b.width();
        context.strokeLine({x, b.minY()}, {x, b.maxY()}, line, 1);
    }
    const double latStep = step(region_.span.latitudeDelta);
    const double south = north - region_.span.latitudeDelta;
    for (double lat = std::ceil(south / latStep) * latStep; lat <= north; lat += latStep) {
        const double y = (north - lat) / region_.span.latitudeDelta * b.height();
        context.strokeLine({b.minX(), y}, {b.maxX(), y}, line, 1);
    }
}

}  // namespace maps
