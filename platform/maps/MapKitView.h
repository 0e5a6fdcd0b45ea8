#pragma once
// A plain map: a light background with a latitude/longitude grid, the pins of
// its annotations and, when asked, the user's position. Coordinates map
// linearly onto the view through the region (centre and span in degrees).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/View.h"

namespace maps {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate&) const = default;
};

struct CoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
    bool operator==(const CoordinateSpan&) const = default;
};

struct CoordinateRegion {
    Coordinate center;
    CoordinateSpan span;
    bool operator==(const CoordinateRegion&) const = default;
};

// A region of `latitudinalMeters` north to south and `longitudinalMeters`
// east to west around `center`.
CoordinateRegion regionMakeWithDistance(Coordinate center, double latitudinalMeters, double longitudinalMeters);

// Something placed on the map.
class Annotation : public foundation::Object {
public:
    ~Annotation() override = default;
    Coordinate coordinate;
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
};
using AnnotationPtr = std::shared_ptr<Annotation>;

// A plain pin.
class PointAnnotation : public Annotation {};

// The device's own position, owned by the map; `location` stays empty until
// the first fix, while `coordinate` keeps its last value (0, 0 at first).
class UserLocation : public Annotation {
public:
    std::optional<Coordinate> location;
};

// The view that shows one annotation.
class AnnotationView : public ui::View {
public:
    AnnotationView(AnnotationPtr annotation, std::string reuseIdentifier);
    const AnnotationPtr& annotation() const { return annotation_; }
    void setAnnotation(AnnotationPtr annotation) { annotation_ = std::move(annotation); }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Shows the title above the view while selected.
    bool canShowCallout = false;
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // Where the annotation's point lies in the view (its centre by default).
    ui::Point anchor() const;
    std::string className() const override { return "AnnotationView"; }

protected:
    ui::Point anchor_{0.5, 0.5};

private:
    AnnotationPtr annotation_;
    std::string reuseIdentifier_;
    bool selected_ = false;
    ui::ViewPtr callout_;
};
using AnnotationViewPtr = std::shared_ptr<AnnotationView>;

enum class PinColor { Red, Green, Purple };

// A pin whose tip marks the point.
class PinAnnotationView : public AnnotationView {
public:
    PinAnnotationView(AnnotationPtr annotation, std::string reuseIdentifier);
    PinColor pinColor = PinColor::Red;
    bool animatesDrop = false;
    void draw(ui::DrawContext& context) const override;
    std::string className() const override { return "PinAnnotationView"; }
};

class MapKitView;

class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // Null: the map's own marker (a blue dot for the user, a red pin else).
    virtual AnnotationViewPtr mapViewViewForAnnotation(MapKitView&, const AnnotationPtr&) { return nullptr; }
    virtual void mapViewDidUpdateUserLocation(MapKitView&, UserLocation&) {}
};

enum class MapType { Standard, Satellite, Hybrid };

class MapKitView : public ui::View {
public:
    MapKitView();
    explicit MapKitView(const ui::Rect& frame);

    MapViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(MapViewDelegate* delegate) { delegate_ = delegate; }
    MapType mapType = MapType::Standard;

    // The area on show. Spans are kept positive and within the globe.
    CoordinateRegion region() const { return region_; }
    void setRegion(CoordinateRegion region, bool animated = false);
    Coordinate centerCoordinate() const { return region_.center; }
    // Keeps the span.
    void setCenterCoordinate(Coordinate center, bool animated = false);

    // Annotations in the order added (the user's position included while it
    // is shown and known). Removing the user's position does nothing.
    std::vector<AnnotationPtr> annotations() const;
    void addAnnotation(const AnnotationPtr& annotation);
    void addAnnotations(const std::vector<AnnotationPtr>& annotations);
    void removeAnnotation(const AnnotationPtr& annotation);
    void removeAnnotations(const std::vector<AnnotationPtr>& annotations);
    // The view on show for an annotation (null when it has none yet).
    AnnotationViewPtr viewForAnnotation(const Annotation* annotation) const;
    // A view the map took off screen under that identifier, or null.
    AnnotationViewPtr dequeueReusableAnnotationView(const std::string& identifier);

    void selectAnnotation(const AnnotationPtr& annotation, bool animated = false);
    void deselectAnnotation(const AnnotationPtr& annotation, bool animated = false);
    std::vector<AnnotationPtr> selectedAnnotations() const;

    // The user's position: shown (and reported to the delegate) only while on
    // and while the person allows location services.
    bool showsUserLocation() const { return showsUserLocation_; }
    void setShowsUserLocation(bool shows);
    UserLocation& userLocation() const { return *userLocation_; }
    std::shared_ptr<UserLocation> userLocationAnnotation() const { return userLocation_; }
    // The device reports a position: while the map shows the user, it keeps
    // it and tells the delegate at the main run loop's next turn.
    void updateUserLocation(Coordinate coordinate);

    ui::Point convertCoordinateToPoint(Coordinate coordinate, const ui::View* toView) const;
    Coordinate convertPointToCoordinate(ui::Point point, const ui::View* fromView) const;

    // The map draws on demand; kept for callers that ask for a redraw.
    void setNeedsDisplay() {}

    void layoutSubviews() override;
    void draw(ui::DrawContext& context) const override;
    std::string className() const override { return "MapKitView"; }

    // Where the device is, for maps that start showing the user; hosts set
    // it through LocationManager::setDevicePosition. None: no fix.
    static std::optional<Coordinate>& devicePosition();

private:
    void build();
    void showAnnotationView(const AnnotationPtr& annotation);
    void hideAnnotationView(const Annotation* annotation);
    void deliverUserLocation();

    foundation::Weak<MapViewDelegate> delegate_;
    CoordinateRegion region_;
    std::vector<AnnotationPtr> annotations_;
    std::map<const Annotation*, AnnotationViewPtr> views_;
    std::map<std::string, std::vector<AnnotationViewPtr>> reusable_;
    std::vector<const Annotation*> selected_;
    std::shared_ptr<UserLocation> userLocation_;
    bool showsUserLocation_ = false;
};

using MapKitViewPtr = std::shared_ptr<MapKitView>;

}  // namespace maps
