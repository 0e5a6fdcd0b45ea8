/*
 * Lays out a flow layout's sections one after another along the scroll direction. Each setter
 * stores a changed value and invalidates the layout, and prepare() rebuilds all attributes and the
 * content size from scratch. Each section stacks a header strip, the lead inset, wrapped lines of
 * items, the trail inset and a footer strip. Every per-section or per-item value comes from the
 * delegate when it answers, and from the stored default otherwise.
 */
#include "ui/CollectionViewFlowLayout.h"

#include <algorithm>

#include "ui/CollectionView.h"

namespace ui {

void CollectionViewFlowLayout::setItemSize(Size size) {
    // An equal value returns early, so setting the same size again causes no relayout.
    if (size == itemSize_) return;
    itemSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const EdgeInsets& inset) {
    if (inset == sectionInset_) return;
    sectionInset_ = inset;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing) {
    if (spacing == lineSpacing_) return;
    lineSpacing_ = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing) {
    if (spacing == interitemSpacing_) return;
    interitemSpacing_ = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setScrollDirection(CollectionViewScrollDirection direction) {
    if (direction == direction_) return;
    direction_ = direction;
    invalidateLayout();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(Size size) {
    if (size == headerSize_) return;
    headerSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setFooterReferenceSize(Size size) {
    if (size == footerSize_) return;
    footerSize_ = size;
    invalidateLayout();
}

// Lines run across the scroll direction and stack along it. The code works in
// "along" (a) and "across" (c) coordinates and maps them to x/y at the end.
void CollectionViewFlowLayout::prepare() {
    // Cleared first, so with no collection view the layout reports no attributes and a zero
    // content size.
    attributes_.clear();
    contentSize_ = {};
    CollectionView* cv = collectionView();
    if (!cv) return;
    CollectionViewDelegate* d = cv->delegate();
    const bool vertical = direction_ == CollectionViewScrollDirection::Vertical;
    const Size bounds = cv->bounds().size;
    const double acrossExtent = vertical ? bounds.width : bounds.height;
    // Maps along/across to a frame. When vertical, along goes on y: rect(100, 20, 50, 30) becomes
    // x 20, y 100, width 30, height 50. When horizontal, along stays on x.
    auto rect = [&](double along, double across, double alongLen, double acrossLen) {
        return vertical ? Rect{across, along, acrossLen, alongLen} : Rect{along, across, alongLen, acrossLen};
    };
    auto alongOf = [&](Size s) { return vertical ? s.height : s.width; };
    auto acrossOf = [&](Size s) { return vertical ? s.width : s.height; };

    // a is the running along offset through all sections. widest is the furthest across edge of
    // any cell plus its end inset; it exceeds the view when an item is wider than the room.
    double a = 0;
    double widest = 0;
    for (int s = 0; s < cv->numberOfSections(); ++s) {
        const Size header = (d ? d->collectionViewLayoutReferenceSizeForHeaderInSection(cv, this, s) : std::nullopt)
                                .value_or(headerSize_);
        const Size footer = (d ? d->collectionViewLayoutReferenceSizeForFooterInSection(cv, this, s) : std::nullopt)
                                .value_or(footerSize_);
        const EdgeInsets inset =
            (d ? d->collectionViewLayoutInsetForSectionAtIndex(cv, this, s) : std::nullopt).value_or(sectionInset_);
        const double lineGap =
            (d ? d->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(cv, this, s) : std::nullopt)
                .value_or(lineSpacing_);
        const double itemGap =
            (d ? d->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(cv, this, s) : std::nullopt)
                .value_or(interitemSpacing_);
        const double leadInset = vertical ? inset.top : inset.left;
        const double trailInset = vertical ? inset.bottom : inset.right;
        const double startInset = vertical ? inset.left : inset.top;
        const double endInset = vertical ? inset.right : inset.bottom;

        // A header is added only when its along size is positive. It spans the full across extent
        // from 0, ignoring the insets, and uses item 0 of the section as its index path.
        if (alongOf(header) > 0) {
            attributes_.push_back({CollectionViewLayoutAttributes::Category::Supplementary,
                                   CollectionElementKindSectionHeader, IndexPath(0, s),
                                   rect(a, 0, alongOf(header), acrossExtent)});
            a += alongOf(header);
        }
        a += leadInset;

        const int items = cv->numberOfItemsInSection(s);
        // Across space between the start and end insets. When it is zero or negative, every line
        // holds a single item.
        const double room = acrossExtent - startInset - endInset;
        std::vector<std::pair<int, Size>> line;
        double lineAcross = 0;
        bool firstLine = true;
        // Places the pending line. It adds the line gap before every line except the section's
        // first, makes the line as thick as its thickest item, and advances a past it.
        auto flush = [&]() {
            if (line.empty()) return;
            if (!firstLine) a += lineGap;
            firstLine = false;
            double lineAlong = 0;
            double used = 0;
            for (auto& [i, size] : line) {
                lineAlong = std::max(lineAlong, alongOf(size));
                used += acrossOf(size);
            }
            // One item is centred; several share the spare room evenly.
            double c = startInset;
            // With room 300, three 50-wide items and itemGap 10: used is 150 and gap becomes
            // max(10, 150/2) = 75. The items land at start, start + 125 and start + 250, so the
            // last one ends flush with the end inset.
            double gap = itemGap;
            if (line.size() == 1) c = startInset + std::max(0.0, room - used) / 2;
            else gap = std::max(itemGap, (room - used) / static_cast<double>(line.size() - 1));
            for (auto& [i, size] : line) {
                // Thinner items are centred along the line: a 30-long item in a 50-long line sits
                // 10 further along.
                const double offset = (lineAlong - alongOf(size)) / 2;
                attributes_.push_back({CollectionViewLayoutAttributes::Category::Cell, {}, IndexPath(i, s),
                                       rect(a + offset, c, alongOf(size), acrossOf(size))});
                widest = std::max(widest, c + acrossOf(size) + endInset);
                c += acrossOf(size) + gap;
            }
            a += lineAlong;
            line.clear();
            lineAcross = 0;
        };
        for (int i = 0; i < items; ++i) {
            const IndexPath ip(i, s);
            const Size size =
                (d ? d->collectionViewLayoutSizeForItemAtIndexPath(cv, this, ip) : std::nullopt).value_or(itemSize_);
            // An item joins the line if the line plus one gap plus the item fits the room. The
            // 1e-9 slack keeps an exact fit from wrapping. A line's first item always joins, even
            // when it is wider than the room.
            const double need = line.empty() ? acrossOf(size) : lineAcross + itemGap + acrossOf(size);
            if (!line.empty() && need > room + 1e-9) flush();
            lineAcross = line.empty() ? acrossOf(size) : lineAcross + itemGap + acrossOf(size);
            line.emplace_back(i, size);
        }
        // Places the section's last line, which may be partial.
        flush();
        a += trailInset;

        if (alongOf(footer) > 0) {
            attributes_.push_back({CollectionViewLayoutAttributes::Category::Supplementary,
                                   CollectionElementKindSectionFooter, IndexPath(0, s),
                                   rect(a, 0, alongOf(footer), acrossExtent)});
            a += alongOf(footer);
        }
    }
    // The content is never narrower across than the view itself.
    const double across = std::max(acrossExtent, widest);
    contentSize_ = vertical ? Size{across, a} : Size{a, across};
}

}  // namespace ui
