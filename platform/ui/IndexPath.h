#pragma once
// A position in a sectioned list: section and row (tables) or item (collections).
#include <compare>
#include <string>

namespace ui {

struct IndexPath {
    int section = 0;
    int row = 0;

    IndexPath() = default;
    IndexPath(int row, int section) : section(section), row(row) {}
    static IndexPath forRow(int row, int section) { return IndexPath(row, section); }
    static IndexPath forItem(int item, int section) { return IndexPath(item, section); }
    int item() const { return row; }

    auto operator<=>(const IndexPath&) const = default;
    bool operator==(const IndexPath&) const = default;
    std::string description() const { return "[" + std::to_string(section) + ", " + std::to_string(row) + "]"; }
};

}  // namespace ui
