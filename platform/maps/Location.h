#pragma once
// Where the device is and whether the app may know it. The host (simulator,
// tests) sets the device's position and the answer to the permission prompt;
// location managers hear of positions only while the answer is "allow", on
// the main run loop.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "maps/MapKitView.h"

namespace maps {

// A point on the globe as the location services report it.
class Location : public foundation::Object {
public:
    Location(double latitude, double longitude) : coordinate{latitude, longitude} {}
    explicit Location(Coordinate c) : coordinate(c) {}
    Coordinate coordinate;
    // "<+34.05223000,-118.24368000>" for console lines.
    std::string description() const;
};
using LocationPtr = std::shared_ptr<Location>;

enum class AuthorizationStatus { NotDetermined, Restricted, Denied, AuthorizedAlways, AuthorizedWhenInUse };
// The person's answer to the permission prompt, as the host sets it.
enum class PermissionAnswer { NotYet, Allow, Deny };

constexpr double kLocationAccuracyBest = -1;
constexpr double kLocationAccuracyHundredMeters = 100;

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateLocations(LocationManager&, const std::vector<LocationPtr>&) {}
};

class LocationManager : public foundation::Object {
public:
    LocationManager();
    ~LocationManager() override;

    LocationManagerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(LocationManagerDelegate* delegate) { delegate_ = delegate; }
    double desiredAccuracy = kLocationAccuracyHundredMeters;

    // While updating and allowed, the delegate hears of the device's
    // position (at the next run loop turn, and after every move).
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return updating_; }
    // Recorded; the host's answer decides.
    void requestAlwaysAuthorization();
    void requestWhenInUseAuthorization();
    int alwaysAuthorizationRequests() const { return alwaysRequests_; }
    int whenInUseAuthorizationRequests() const { return whenInUseRequests_; }
    // The latest position this manager reported, or null.
    LocationPtr location() const { return location_; }
    int updatesDelivered() const { return delivered_; }

    static AuthorizationStatus authorizationStatus();
    static bool locationServicesAllowed();

    // Host side.
    static void setPermissionAnswer(PermissionAnswer answer);
    static PermissionAnswer permissionAnswer();
    // Moves the device (none: no fix) and tells the updating managers and
    // the maps that show the user.
    static void setDevicePosition(std::optional<Coordinate> position);
    static std::optional<Coordinate> devicePosition();
    // Tests: no position, answer NotYet, no requests.
    static void reset();

private:
    void scheduleDelivery();
    void deliver();

    foundation::Weak<LocationManagerDelegate> delegate_;
    bool updating_ = false;
    bool pending_ = false;
    int alwaysRequests_ = 0;
    int whenInUseRequests_ = 0;
    int delivered_ = 0;
    LocationPtr location_;
};

using LocationManagerPtr = std::shared_ptr<LocationManager>;

}  // namespace maps
