#include "net/JSONDecode.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Text.h"

namespace net {

namespace {

using Members = JSON::object_t::Container;

// Objects this small are searched in place; larger ones get a key index.
constexpr std::size_t kIndexFrom = 16;

// Builds the value bottom-up: an open object or array collects its members
// in a buffer kept for its depth (reused by every later container there),
// and becomes a value of exactly its size when it closes. Growing each
// container in place instead allocated and freed its storage several
// times over, which is most of what a large reply costs the allocator.
class Builder {
public:
    // With a sink, the members of a root object are handed to it one by one
    // instead of being kept (see decodeJSONMembers).
    explicit Builder(std::size_t maxDepth, const MemberSink* sink = nullptr) : sink_(sink), maxDepth_(maxDepth) {}

    using number_integer_t = JSON::number_integer_t;
    using number_unsigned_t = JSON::number_unsigned_t;
    using number_float_t = JSON::number_float_t;
    using string_t = JSON::string_t;
    using binary_t = JSON::binary_t;

    JSON root;

    bool null() { return place(JSON(nullptr)); }
    bool boolean(bool v) { return place(JSON(v)); }
    bool number_integer(number_integer_t v) { return place(JSON(v)); }
    bool number_unsigned(number_unsigned_t v) { return place(JSON(v)); }
    bool number_float(number_float_t v, const string_t&) { return place(JSON(v)); }
    // Texts and keys are copied out of the lexer's buffer, not moved: the
    // buffer keeps its room for the next token (a moved-from one grows again
    // from nothing, step by step), and the copy is allocated at its size.
    bool string(string_t& v) { return place(JSON(v)); }
    bool binary(binary_t& v) { return place(JSON::binary(std::move(v))); }

    bool start_object(std::size_t) { return open(true); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) {
        // A root that is not an object is built whole, as without a sink.
        if (depth_ == 0) sink_ = nullptr;
        return open(false);
    }
    bool end_array() { return close(); }

    // A key that came before keeps its place and takes the new value.
    bool key(string_t& k) {
        Frame& f = frames_[depth_ - 1];
        if (f.slots.empty()) {
            for (std::size_t i = 0; i < f.members.size(); ++i)
                if (f.members[i].first == k) {
                    f.target = i;
                    return true;
                }
            f.target = f.members.size();
            f.members.emplace_back(k, JSON());
            if (f.members.size() >= kIndexFrom) f.buildIndex();
            return true;
        }
        const std::uint32_t h = Frame::hashOf(k);
        if (const std::size_t at = f.find(k, h); at != kNone) {
            f.target = at;
            return true;
        }
        f.target = f.members.size();
        f.members.emplace_back(k, JSON());
        f.indexLast(h);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    std::size_t deepest() const { return deepest_; }
    bool tooDeep() const { return tooDeep_; }
    bool streamed() const { return sink_ != nullptr && seenRoot_; }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    struct Frame {
        bool object = false;
        std::vector<std::pair<std::string, JSON>> members;
        std::vector<JSON> items;
        std::size_t target = 0;  // the member whose key came last
        // Open addressing over member positions (0: empty, else position
        // + 1), kept at most half full; no allocation per key. Each member's
        // key hash sits beside it, so that a probe compares the key itself
        // only when the hashes agree: a large object's members are not
        // read at random while its keys come in.
        std::vector<std::uint32_t> slots;
        std::vector<std::uint32_t> hashes;

        static std::uint32_t hashOf(std::string_view key) {
            return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
        }
        std::size_t find(const std::string& key, std::uint32_t h) const {
            for (std::size_t s = h & (slots.size() - 1);; s = (s + 1) & (slots.size() - 1)) {
                if (slots[s] == 0) return kNone;
                const std::size_t at = slots[s] - 1;
                if (hashes[at] == h && members[at].first == key) return at;
            }
        }
        void insert(std::size_t at) {
            std::size_t s = hashes[at] & (slots.size() - 1);
            while (slots[s] != 0) s = (s + 1) & (slots.size() - 1);
            slots[s] = static_cast<std::uint32_t>(at + 1);
        }
        // Indexes every member so far (the object just grew large).
        void buildIndex() {
            hashes.clear();
            for (const auto& m : members) hashes.push_back(hashOf(m.first));
            slots.assign(64, 0);
            for (std::size_t i = 0; i < members.size(); ++i) insert(i);
        }
        // Adds the newest member, whose key hashes to `h`, growing (and
        // refilling) the index first when it would pass half full.
        void indexLast(std::uint32_t h) {
            hashes.push_back(h);
            if (members.size() * 2 > slots.size()) {
                slots.assign(slots.size() * 2, 0);
                for (std::size_t i = 0; i + 1 < members.size(); ++i) insert(i);
            }
            insert(members.size() - 1);
        }
    };

    // False (the parse stops) past the bound.
    bool open(bool object) {
        if (depth_ >= maxDepth_) {
            tooDeep_ = true;
            deepest_ = depth_ + 1;
            return false;
        }
        if (frames_.size() == depth_) frames_.emplace_back();
        Frame& f = frames_[depth_++];
        deepest_ = std::max(deepest_, depth_);
        f.object = object;
        f.members.clear();
        f.items.clear();
        f.slots.clear();
        f.hashes.clear();
        f.target = 0;
        return true;
    }

    bool close() {
        Frame& f = frames_[--depth_];
        if (depth_ == 0 && sink_) {
            // Its members went to the sink; only their keys are left.
            f.members.clear();
            seenRoot_ = true;
            return true;
        }
        JSON value;
        if (f.object) {
            value = JSON(JSON::value_t::object);
            Members& members = *value.get_ptr<JSON::object_t*>();
            members.reserve(f.members.size());
            for (auto& m : f.members) members.emplace_back(std::move(m.first), std::move(m.second));
            f.members.clear();
        } else {
            value = JSON(JSON::value_t::array);
            auto& items = *value.get_ptr<JSON::array_t*>();
            items.reserve(f.items.size());
            for (auto& item : f.items) items.push_back(std::move(item));
            f.items.clear();
        }
        return place(std::move(value));
    }

    // Into the open container (the member whose key came last, or the end
    // of the array), or the root.
    bool place(JSON&& v) {
        if (depth_ == 0) {
            root = std::move(v);
            return true;
        }
        Frame& f = frames_[depth_ - 1];
        if (depth_ == 1 && sink_) {
            (*sink_)(f.target, f.members[f.target].first, v);
            return true;
        }
        if (f.object) f.members[f.target].second = std::move(v);
        else f.items.push_back(std::move(v));
        return true;
    }

    const MemberSink* sink_;
    std::size_t maxDepth_;
    bool tooDeep_ = false;
    bool seenRoot_ = false;
    std::vector<Frame> frames_;  // by depth; a deeper one never moves a shallower one's buffers
    std::size_t depth_ = 0;
    std::size_t deepest_ = 0;
};

}  // namespace

namespace {

// Text that is not UTF-8 is read with U+FFFD in place of the bad bytes, so
// that one stray byte in a name does not cost the whole reply. Looked for
// only once a parse has failed: well-formed replies pay nothing.
bool hasBadBytes(const std::string& bytes) { return !foundation::isValidUTF8(bytes); }

}  // namespace

std::optional<JSON> decodeJSON(const std::string& bytes, std::size_t maxDepth) {
    if (bytes.empty()) return std::nullopt;
    auto parse = [maxDepth](const std::string& text) -> std::optional<JSON> {
        Builder builder(maxDepth);
        try {
            if (!JSON::sax_parse(text, &builder)) return std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
        return std::move(builder.root);
    };
    if (auto value = parse(bytes)) return value;
    if (!hasBadBytes(bytes)) return std::nullopt;
    return parse(foundation::withReplacementCharacters(bytes));
}

MembersDecoded decodeJSONMembers(const std::string& bytes, const MemberSink& member, std::size_t maxDepth) {
    MembersDecoded out;
    if (bytes.empty()) return out;
    // Members handed over before a parse stopped; a second parse of the
    // mended bytes hands them over again identically (they come before the
    // first bad byte): it skips that many.
    std::size_t handed = 0;
    std::size_t skip = 0;
    const MemberSink counted = [&](std::size_t place, const std::string& key, JSON& value) {
        if (skip > 0) {
            --skip;
            return;
        }
        ++handed;
        member(place, key, value);
    };
    auto parse = [&](const std::string& text) {
        Builder builder(maxDepth, &counted);
        try {
            if (!JSON::sax_parse(text, &builder)) {
                if (builder.tooDeep()) {
                    out.json = true;
                    out.tooDeep = true;
                    out.depth = builder.deepest();
                }
                return false;
            }
        } catch (...) {
            return false;
        }
        out.json = true;
        out.object = builder.streamed();
        out.depth = builder.deepest();
        return true;
    };
    if (parse(bytes) || out.tooDeep || !hasBadBytes(bytes)) return out;
    skip = handed;
    parse(foundation::withReplacementCharacters(bytes));
    return out;
}

void appendMember(JSON& object, std::string key, JSON value) {
    if (!object.is_object()) return;
    static_cast<Members&>(*object.get_ptr<JSON::object_t*>()).emplace_back(std::move(key), std::move(value));
}

void reserveMembers(JSON& value, std::size_t count) {
    if (value.is_object()) static_cast<Members&>(*value.get_ptr<JSON::object_t*>()).reserve(count);
    else if (value.is_array()) value.get_ptr<JSON::array_t*>()->reserve(count);
}

}  // namespace net
