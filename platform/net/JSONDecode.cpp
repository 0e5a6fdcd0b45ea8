#include "net/JSONDecode.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace net {

namespace {

using Members = JSON::object_t::Container;

// Objects this small are searched in place; larger ones get a key index.
constexpr std::size_t kIndexFrom = 16;

class Builder {
public:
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
    bool string(string_t& v) { return place(JSON(std::move(v))); }
    bool binary(binary_t& v) { return place(JSON::binary(std::move(v))); }

    bool start_object(std::size_t) {
        JSON* v = slot(JSON(JSON::value_t::object));
        stack_.push_back({v, nullptr});
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        JSON* v = slot(JSON(JSON::value_t::array));
        stack_.push_back({v, nullptr});
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }

    bool key(string_t& k) {
        Frame& f = stack_.back();
        Members& members = *f.value->get_ptr<JSON::object_t*>();
        if (!f.index && members.size() >= kIndexFrom) {
            f.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            f.index->reserve(members.size() * 2);
            for (std::size_t i = 0; i < members.size(); ++i) f.index->emplace(members[i].first, i);
        }
        if (f.index) {
            auto [it, added] = f.index->emplace(k, members.size());
            if (!added) {
                member_ = &members[it->second].second;
                return true;
            }
        } else {
            for (auto& m : members)
                if (m.first == k) {
                    member_ = &m.second;
                    return true;
                }
        }
        members.emplace_back(std::move(k), JSON());
        member_ = &members.back().second;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Frame {
        JSON* value;
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    };

    // Where the next value goes: the root, the end of the open array, or the
    // member whose key came last.
    JSON* slot(JSON&& v) {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        JSON& top = *stack_.back().value;
        if (top.is_array()) {
            auto& list = *top.get_ptr<JSON::array_t*>();
            list.push_back(std::move(v));
            return &list.back();
        }
        *member_ = std::move(v);
        return member_;
    }
    bool place(JSON&& v) {
        slot(std::move(v));
        return true;
    }

    std::vector<Frame> stack_;
    JSON* member_ = nullptr;
};

}  // namespace

std::optional<JSON> decodeJSON(const std::string& bytes) {
    if (bytes.empty()) return std::nullopt;
    Builder builder;
    try {
        if (!JSON::sax_parse(bytes, &builder)) return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    return std::move(builder.root);
}

void appendMember(JSON& object, std::string key, JSON value) {
    if (!object.is_object()) return;
    static_cast<Members&>(*object.get_ptr<JSON::object_t*>()).emplace_back(std::move(key), std::move(value));
}

}  // namespace net
