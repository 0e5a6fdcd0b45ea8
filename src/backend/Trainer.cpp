#include "backend/Trainer.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

#include "backend/AppState.h"
#include "backend/PhotoDownload.h"
#include "backend/Prefetches.h"
#include "backend/ReadBack.h"
#include "backend/Reply.h"
#include "backend/Reviews.h"
#include "backend/User.h"
#include "backend/Workouts.h"

namespace trevalyne {

const char* const Trainer::searchFailedMessage = "We could not search for trainers right now. Please try again.";

namespace {

// The trainers of one reply are made side by side in slabs rather than one
// heap block each: a reply of thousands would otherwise scatter them among
// the decoder's short-lived blocks, and making and dropping them would walk
// the allocator's lists through memory long gone from the cache. Each object
// is preceded by its slab's address; a slab goes when its last object does.
class Slab {
public:
    // A new slab of `bytes`, held by the caller until release().
    static Slab* make(std::size_t bytes) { return new (::operator new(bytes)) Slab(bytes); }
    static Slab* of(const void* p) { return *(static_cast<Slab* const*>(p) - 1); }
    void release() {
        if (live_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            this->~Slab();
            ::operator delete(this);
        }
    }
    // What an object of `bytes` takes of a slab: its slab's address, then
    // the object, up to the next pointer's alignment.
    static std::size_t room(std::size_t bytes) {
        return sizeof(Slab*) + (bytes + alignof(Slab*) - 1) / alignof(Slab*) * alignof(Slab*);
    }
    // Room for `bytes`, or null when the slab is full.
    void* take(std::size_t bytes) {
        if (used_ + room(bytes) > size_) return nullptr;
        char* at = reinterpret_cast<char*>(this) + used_;
        new (at) Slab*(this);
        used_ += room(bytes);
        live_.fetch_add(1, std::memory_order_relaxed);
        return at + sizeof(Slab*);
    }

private:
    explicit Slab(std::size_t size) : size_(size) {}
    std::atomic<std::size_t> live_{1};
    std::size_t size_;
    std::size_t used_ = sizeof(Slab);
};

// Hands out the slabs of one reply in turn, each twice the size of the one
// before up to a bound, so that a short reply holds little spare room.
class Slabs {
public:
    Slabs() = default;
    Slabs(const Slabs&) = delete;
    Slabs& operator=(const Slabs&) = delete;
    ~Slabs() {
        if (current_) current_->release();
    }
    void* take(std::size_t bytes) {
        if (current_)
            if (void* p = current_->take(bytes)) return p;
        if (current_) std::exchange(current_, nullptr)->release();
        current_ = Slab::make(std::max(next_, sizeof(Slab) + Slab::room(bytes)));
        next_ = std::min(next_ * 2, kLargest);
        if (void* p = current_->take(bytes)) return p;
        throw std::bad_alloc();
    }

private:
    static constexpr std::size_t kLargest = 64 * 1024;
    Slab* current_ = nullptr;
    std::size_t next_ = 4 * 1024;
};

template <class T>
struct SlabAllocator {
    static_assert(alignof(T) <= alignof(Slab*));
    using value_type = T;
    Slabs* slabs;  // only while the reply is read: a block goes back through its slab

    explicit SlabAllocator(Slabs& s) : slabs(&s) {}
    template <class U>
    SlabAllocator(const SlabAllocator<U>& o) : slabs(o.slabs) {}

    T* allocate(std::size_t n) { return static_cast<T*>(slabs->take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) { Slab::of(p)->release(); }
    template <class U>
    bool operator==(const SlabAllocator<U>&) const { return true; }
};

template <class J>
bool assign(Trainer& trainer, const std::string& key, J&& value) {
    static const std::pair<const char*, std::string Trainer::*> texts[] = {
        {"host_id", &Trainer::host_id},
        {"avatarUrl", &Trainer::avatarUrl},
        {"thumbnailUrl", &Trainer::thumbnailUrl},
        {"firstname", &Trainer::firstname},
        {"accolades", &Trainer::accolades},
        {"specialities", &Trainer::specialities},
        {"username", &Trainer::username},
        {"certification", &Trainer::certification},
        {"experience", &Trainer::experience},
        {"past", &Trainer::past},
    };
    if (Reply::setNamedField<Trainer>(trainer, key, std::forward<J>(value), texts)) return true;
    if (key == "result" && value.is_object()) {
        trainer.result = std::forward<J>(value);
        return true;
    }
    if (key == "rating" && value.is_number()) {
        trainer.rating = value.template get<double>();
        return true;
    }
    return false;
}

// One entry of a search reply; an rvalue entry gives up its texts.
template <class J>
Trainer::SearchEntry readEntry(J&& entry, Slabs* slabs = nullptr) {
    Trainer::SearchEntry e;
    if (!entry.is_object()) {
        e.failure = "a trainer entry is not an object";
        return e;
    }
    e.trainer = slabs ? std::allocate_shared<Trainer>(SlabAllocator<Trainer>(*slabs)) : std::make_shared<Trainer>();
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (it.key() == "description") continue;
        if constexpr (std::is_lvalue_reference_v<J>) e.trainer->setValue(it.key(), it.value());
        else e.trainer->setValue(it.key(), std::move(it.value()));
    }
    e.pick = e.trainer->isBackendPick();
    if (e.pick) {
        auto problem = e.trainer->result.find("error");
        if (problem != e.trainer->result.end()) {
            if (!problem->is_string()) {
                e.failure = "the pick's error is not a text";
                return e;
            }
            e.refused = true;
        }
    }
    return e;
}

// Keeps the trainers read (the backend's pick to trevalyneTrainer() and
// then last to trainers()), asks for each one's average rating, and reports.
void keepFound(const std::vector<Trainer::SearchEntry>& entries, const std::optional<net::Error>& error,
               const Trainer::SearchCompletion& completion, std::shared_ptr<Prefetches> ahead = nullptr) {
    std::string message;
    {
        // The ratings are only read when a profile opens: they wait behind
        // whatever a screen on show waits for.
        Prefetches::Scope prefetching(std::move(ahead));
        for (const auto& e : entries) {
            Reviews::getTrainerRating(e.trainer->host_id, [trainer = e.trainer](const std::optional<double>& average,
                                                                               const std::optional<net::Error>&) {
                if (average) trainer->rating = *average;
            });
            if (e.refused) {
                message = e.trainer->result.at("error").get<std::string>();
                continue;
            }
            (e.pick ? trevalyneTrainer() : trainers()).push_back(e.trainer);
        }
    }
    auto& list = trainers();
    const auto picks = trevalyneTrainer();
    list.insert(list.end(), picks.begin(), picks.end());
    completion(message, error);
}

}  // namespace

bool Trainer::setValue(const std::string& key, const net::JSON& value) { return assign(*this, key, value); }

bool Trainer::setValue(const std::string& key, net::JSON&& value) { return assign(*this, key, std::move(value)); }

bool Trainer::isBackendPick() const { return firstname == "Trevalyne's Choice" || firstname == "Let Us Choose"; }

void Trainer::fetchImage(ImageCompletion completion) {
    std::shared_ptr<Trainer> self = weak_from_this().lock();
    if (!self) self = std::make_shared<Trainer>(*this);
    const std::string first = PhotoDownload::address(avatarUrl);
    if (PhotoDownload::isPlaceholderAddress(thumbnailUrl)) thumbnailUrl = avatarUrl;
    const std::string second = PhotoDownload::address(thumbnailUrl);
    PhotoDownload::fetch(first, self, [self](auto photo) { self->thumbnailImage = std::move(photo); }, completion);
    PhotoDownload::fetch(second, self, [self](auto photo) { self->image = std::move(photo); }, completion);
}

namespace {

// Free times and searches fill what one screen shows at a time: only the
// newest call's reply counts.
NewestCall& availabilityCalls() {
    static NewestCall calls;
    return calls;
}

NewestCall& searchCalls() {
    static NewestCall calls;
    return calls;
}

}  // namespace

void Trainer::getAvailability(const std::string& id, AvailabilityCompletion completion) {
    const auto call = availabilityCalls().next();
    Reply::send(net::Method::GET, "trainersInfo", net::Parameters{{"id", id}},
                [completion, call](const auto& reply, const auto& error) {
                    if (!availabilityCalls().isNewest(call))
                        return completion(net::JSON::object(), {}, std::string(), Reply::superseded());
                    readAvailability(reply, error, completion);
                });
}

void Trainer::readAvailability(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                               const AvailabilityCompletion& completion) {
    auto fail = [&](const char* why) {
        completion(net::JSON::object(), {}, std::string(), Reply::failure(error, why));
    };
    const net::JSON* body = Reply::fields(reply);
    if (!body) return fail("availability reply is not JSON");
    net::JSON slots = net::JSON::object();
    std::vector<std::string> types;
    std::string message;
    auto available = body->find("slots-available");
    if (available != body->end()) {
        bool emptyList = available->is_array() && available->empty();
        if (!available->is_object() && !emptyList) return fail("free slots are not an object");
        if (available->empty())
            message = "empty";
        else
            slots = *available;
    }
    auto offered = body->find("classType");
    if (offered != body->end()) {
        if (!offered->is_array()) return fail("class types are not a list");
        for (const auto& type : *offered) {
            if (!type.is_string()) return fail("a class type is not a text");
            types.push_back(type.get<std::string>());
        }
    }
    completion(slots, types, message, error);
}

void Trainer::search(const std::string& goal, const std::string& zipcode, const std::string& date,
                     const std::string& time, SearchCompletion completion, std::shared_ptr<Prefetches> ahead) {
    // A search still on its way when another starts must not put its
    // trainers into the newer one's list.
    const auto call = searchCalls().next();
    Reply::sendReading(
        net::Method::GET, "trainerslist",
        net::Parameters{{"goal", goal}, {"zipcode", zipcode}, {"date", date}, {"time", time}},
        [completion, call, ahead](const std::string& body) -> std::function<void()> {
            auto read = std::make_shared<SearchRead>(readSearchBody(body));
            return [read, completion, call, ahead] {
                if (!searchCalls().isNewest(call)) return completion(std::nullopt, Reply::superseded());
                if (read->failure) return completion(std::string(searchFailedMessage), read->failure);
                keepFound(read->entries, std::nullopt, completion, ahead);
            };
        },
        [completion, call](const std::optional<net::Error>& error) {
            if (!searchCalls().isNewest(call)) return completion(std::nullopt, Reply::superseded());
            completion(std::string(searchFailedMessage), Reply::failure(error, "trainer list is not an object"));
        });
}

Trainer::SearchRead Trainer::readSearchBody(const std::string& body) {
    SearchRead read;
    Slabs slabs;
    // A key that comes again keeps its place and takes the new entry.
    const net::MembersDecoded decoded =
        net::decodeJSONMembers(body, [&](std::size_t place, const std::string&, net::JSON& value) {
            SearchEntry e = readEntry(std::move(value), &slabs);
            value = nullptr;  // what is left of the entry goes while it is fresh
            if (place == read.entries.size()) read.entries.push_back(std::move(e));
            else read.entries[place] = std::move(e);
        }, Reply::maxDepth);
    if (!decoded.json) read.failure = net::jsonError(body.empty());
    else if (Reply::nestsTooDeep(decoded.depth)) read.failure = Reply::tooDeep();
    else if (!decoded.object) read.failure = Reply::unusable("trainer list is not an object");
    else
        for (const auto& e : read.entries)
            if (e.failure) {
                read.failure = Reply::unusable(e.failure);
                break;
            }
    if (read.failure) read.entries.clear();
    return read;
}

void Trainer::readSearch(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                         const SearchCompletion& completion) {
    auto fail = [&](const char* why) { completion(std::string(searchFailedMessage), Reply::failure(error, why)); };
    const net::JSON* body = Reply::object(reply);
    if (!body) return fail("trainer list is not an object");
    // Read every entry before keeping any, so that a bad entry keeps nothing.
    std::vector<SearchEntry> entries;
    entries.reserve(body->size());
    for (const auto& entry : *body) {
        entries.push_back(readEntry(entry));
        if (entries.back().failure) return fail(entries.back().failure);
    }
    keepFound(entries, error, completion);
}

namespace {

// What the backend holds in the cart of this app's session: the booking
// that follows books it, and a booking whose reply is lost is looked for
// by it.
struct Cart {
    std::string trainer, date, time;
    bool pick = false;  // the backend's own pick: it books the trainer it chooses
};

Cart& lastCart() {
    static Cart cart;
    return cart;
}

bool isPick(const std::string& trainerId) {
    for (const auto* list : {&trevalyneTrainer(), &trainers()})
        for (const auto& t : *list)
            if (t && t->host_id == trainerId && t->isBackendPick()) return true;
    return false;
}

}  // namespace

void Trainer::addToCart(const std::string& accessToken, const std::string& trainer_id, const std::string& date,
                        const std::string& time, const std::string& session_class_type, const std::string& location,
                        const std::string& comments, CartCompletion completion) {
    const Cart cart{trainer_id, date, time, isPick(trainer_id)};
    const auto asked = ReadBack::booking(accessToken, cart.trainer, cart.date, cart.time, cart.pick);
    // Nothing is sent whose record the data folder cannot take.
    if (!ReadBack::canRecord(asked)) return completion(ReadBack::storageFull());
    auto send = [=] {
        Reply::send(net::Method::POST, "cart",
                    net::Parameters{{"access_token", accessToken},
                                    {"trainer_id", trainer_id},
                                    {"date", date},
                                    {"time", time},
                                    {"session_class_type", session_class_type},
                                    {"location", location},
                                    {"comments", comments}},
                    [completion, accessToken, cart, asked](const auto& reply, const auto& error, int status) {
                        readCart(reply, error, [completion, accessToken, cart, asked](const std::optional<net::Error>& error) {
                            if (!error) lastCart() = cart;
                            // A refusal may be the account's (the card or the plan
                            // changed elsewhere): it is read again before the answer is told.
                            if (Reply::isRefused(error)) user()->readAfterChange(accessToken);
                            // A booking of it still waiting: the read the refusal asks for decides.
                            if (Reply::isRefused(error) && ReadBack::refused(asked, [completion, error](ReadBack::Change shows) {
                                    if (shows == ReadBack::Change::Made)
                                        return completion(ReadBack::madeBefore("This workout is on your account"));
                                    completion(shows == ReadBack::Change::Unknown ? Reply::unconfirmed() : error);
                                }))
                                return;
                            completion(error);
                        }, status);
                    });
    };
    // The same slot asked again while a booking of it waits: the first decides.
    const bool held = ReadBack::repeat(asked, send, [completion](ReadBack::Change shows) {
        if (shows == ReadBack::Change::Unchanged) return completion(ReadBack::checking(ReadBack::Kind::Booking));
        completion(shows == ReadBack::Change::Made ? ReadBack::madeBefore("This workout is on your account")
                                                   : Reply::unconfirmed());
    });
    if (!held) send();
}

void Trainer::readCart(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                       const CartCompletion& completion, int status) {
    // The booking that follows books whatever cart the backend holds: it
    // goes on only when this one was taken in so many words. Any other
    // answer is a refusal (with the words of it that may be shown); a reply
    // that never came, or came but cannot be read, is no answer and refuses
    // nothing.
    completion(Reply::outcomeOf(reply, error, status).error);
}

namespace {

// Main thread only.
std::string& chosen() {
    static std::string name;
    return name;
}

}  // namespace

const std::string& Trainer::chosenByPick() { return chosen(); }

void Trainer::bookTrainer(const std::string& accessToken, const std::string& workout_size, BookCompletion completion,
                          std::optional<TeamNotice> notice) {
    const Cart cart = lastCart();
    chosen().clear();
    auto asked = ReadBack::booking(accessToken, cart.trainer, cart.date, cart.time, cart.pick);
    asked.notice = std::move(notice);
    // The folder filled since the cart: the booking is not sent unrecorded.
    // The cart holds it on the backend, booked by nothing until Confirm again.
    if (!ReadBack::sending(asked)) return completion(std::string("error"), std::string(), ReadBack::storageFull());
    Reply::sendAction(net::Method::POST, "book",
                      net::Parameters{{"access_token", accessToken}, {"workout_size", workout_size}},
                      [completion, accessToken, asked](const auto& reply, const auto& error, int status) {
                          // Whatever the outcome, the account may now be charged
                          // otherwise: it is read again before the answer is told.
                          user()->readAfterChange(accessToken);
                          const auto outcome = Reply::outcomeOf(reply, error, status);
                          if (!outcome.unknown()) {
                              // The reply does not say whom the backend chose: the
                              // lists read now name them. Its record waits until then,
                              // so that an app ended meanwhile still tells it (and the
                              // team) after the next start.
                              if (outcome.accepted() && asked.pick)
                                  return Workouts::getWorkouts(accessToken, [=](const auto&, const auto&) {
                                      if (!ReadBack::made(asked))
                                          return completion(std::string("error"), std::string(),
                                                            Reply::unconfirmed());
                                      chosen() = ReadBack::chosen(asked);
                                      readBooking(reply, error, completion, status);
                                  });
                              // Booked, but the data folder still holds it as waiting:
                              // a read tells it once, when the folder takes that.
                              if (outcome.accepted() && !ReadBack::made(asked))
                                  return completion(std::string("error"), std::string(), Reply::unconfirmed());
                              if (!outcome.accepted()) ReadBack::answered(asked);
                              // A booking of it still waiting: the read the refusal asks for decides.
                              if (outcome.refused() &&
                                  ReadBack::refused(asked, [=](ReadBack::Change shows) {
                                      if (shows == ReadBack::Change::Made)
                                          return completion(std::string("error"), std::string(),
                                                            ReadBack::madeBefore("This workout is on your account"));
                                      if (shows == ReadBack::Change::Unknown)
                                          return completion(std::string("error"), std::string(), Reply::unconfirmed());
                                      readBooking(reply, error, completion, status);
                                  }))
                                  return;
                              return readBooking(reply, error, completion, status);
                          }
                          // Booked or not, only the change in what is stored can tell.
                          ReadBack::settle(asked, [completion, pick = asked.pick](ReadBack::Change shows,
                                                                                  const std::string& trainer) {
                              if (shows == ReadBack::Change::Made) {
                                  if (pick) chosen() = trainer;
                                  return completion(std::string("success"), std::string(), std::nullopt);
                              }
                              if (shows == ReadBack::Change::Held)
                                  return completion(std::string("error"), std::string(),
                                                    ReadBack::held("This workout is on your account"));
                              completion(std::string("error"), std::string(), Reply::unconfirmed());
                          });
                      });
}

void Trainer::readBooking(const std::optional<net::JSON>& reply, const std::optional<net::Error>& error,
                          const BookCompletion& completion, int status) {
    const auto outcome = Reply::outcomeOf(reply, error, status);
    if (outcome.failed()) return completion(std::string("error"), std::string(), outcome.error);
    std::string errors;
    if (const net::JSON* list = Reply::childList(*Reply::object(reply), "errors"))
        errors = list->dump(-1, ' ', false, net::JSON::error_handler_t::replace);
    // A refusal carries the words of it that may be shown to the screen.
    completion(outcome.result.value_or(""), errors, outcome.error);
}

}  // namespace trevalyne
