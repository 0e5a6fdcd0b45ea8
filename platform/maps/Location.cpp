/*
 * Keeps the host's permission answer, whether "always" was ever requested, and weak references to
 * live managers in one process-wide Services record. Managers register when constructed and
 * deregister when destroyed. Starting, requesting and device moves all go through
 * scheduleDelivery, which posts at most one pending deliver per manager to the main run loop.
 * deliver checks updating and permission when it runs, reads the device position kept by
 * MapKitView and reports it to the delegate.
 */
#include "maps/Location.h"

#include <algorithm>
#include <cstdio>

#include "foundation/RunLoop.h"

namespace maps {

namespace {

struct Services {
    PermissionAnswer answer = PermissionAnswer::NotYet;
    bool alwaysAsked = false;
    std::vector<foundation::Weak<LocationManager>> managers;
};

Services& services() {
    static Services s;
    return s;
}

}  // namespace

std::string Location::description() const {
    char text[64];
    std::snprintf(text, sizeof text, "<%+.8f,%+.8f>", coordinate.latitude, coordinate.longitude);
    return text;
}

LocationManager::LocationManager() { services().managers.emplace_back(this); }

// Also drops weak references that no longer point to anything, so the list does not collect
// expired entries.
LocationManager::~LocationManager() {
    auto& list = services().managers;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& w) { return !w || w.refersTo(this); }),
               list.end());
}

void LocationManager::startUpdatingLocation() {
    updating_ = true;
    scheduleDelivery();
}

void LocationManager::stopUpdatingLocation() { updating_ = false; }

// alwaysAsked is process-wide, so a later Allow reads as AuthorizedAlways for every manager. The
// request does not change the answer. Its delivery posts only while updating.
void LocationManager::requestAlwaysAuthorization() {
    ++alwaysRequests_;
    services().alwaysAsked = true;
    scheduleDelivery();
}

void LocationManager::requestWhenInUseAuthorization() {
    ++whenInUseRequests_;
    scheduleDelivery();
}

// pending_ folds several triggers before the next turn into one delivery. The weak self lets a
// manager destroyed in between be skipped.
void LocationManager::scheduleDelivery() {
    if (!updating_ || pending_) return;
    pending_ = true;
    foundation::Weak<LocationManager> self(this);
    foundation::RunLoop::main().post([self] {
        if (LocationManager* manager = self.get()) manager->deliver();
    });
}

// pending_ is cleared first so later triggers can post again even when this delivery returns
// early. The checks run at delivery time, so stopping or a Deny answer after scheduling suppresses
// the report.
void LocationManager::deliver() {
    pending_ = false;
    if (!updating_ || !locationServicesAllowed()) return;
    auto position = devicePosition();
    if (!position) return;
    location_ = std::make_shared<Location>(*position);
    ++delivered_;
    if (LocationManagerDelegate* d = delegate()) d->locationManagerDidUpdateLocations(*this, {location_});
}

// Allow reads as Always only after some manager called requestAlwaysAuthorization since the last
// reset; Restricted is never returned.
AuthorizationStatus LocationManager::authorizationStatus() {
    switch (services().answer) {
        case PermissionAnswer::Allow:
            return services().alwaysAsked ? AuthorizationStatus::AuthorizedAlways
                                          : AuthorizationStatus::AuthorizedWhenInUse;
        case PermissionAnswer::Deny: return AuthorizationStatus::Denied;
        case PermissionAnswer::NotYet: break;
    }
    return AuthorizationStatus::NotDetermined;
}

bool LocationManager::locationServicesAllowed() { return services().answer == PermissionAnswer::Allow; }

void LocationManager::setPermissionAnswer(PermissionAnswer answer) { services().answer = answer; }

PermissionAnswer LocationManager::permissionAnswer() { return services().answer; }

// The position goes into MapKitView's shared slot, read by maps and managers alike. Clearing it
// schedules nothing. Each manager's delivery is dropped unless that manager is updating.
void LocationManager::setDevicePosition(std::optional<Coordinate> position) {
    MapKitView::devicePosition() = position;
    if (!position) return;
    const auto managers = services().managers;
    for (const auto& w : managers)
        if (LocationManager* m = w.get()) m->scheduleDelivery();
}

std::optional<Coordinate> LocationManager::devicePosition() { return MapKitView::devicePosition(); }

// The managers list is kept, so live managers stay registered.
void LocationManager::reset() {
    services().answer = PermissionAnswer::NotYet;
    services().alwaysAsked = false;
    MapKitView::devicePosition().reset();
}

}  // namespace maps
