#pragma once
// One-way digests: what names a secret in a record without holding it.
#include <string>
#include <string_view>

namespace foundation {

// SHA-256 of `data`, as 64 lowercase hex digits.
std::string sha256Hex(std::string_view data);

}  // namespace foundation
