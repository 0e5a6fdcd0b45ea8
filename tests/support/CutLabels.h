#pragma once
// The labels of a window whose text is cut without a sign: wider than the
// label with no ellipsis, lines taller than the label with none, a line
// taller than the label itself, or running past the window's edge or the
// edge of a view that clips it. Each is described for a failure message.
#include <algorithm>
#include <string>
#include <vector>

#include "ui/Font.h"
#include "ui/Label.h"
#include "ui/Window.h"

namespace testsupport {

// A 100-character name of long words: the longest a screen is tried with.
inline std::string longestName() {
    std::string name;
    while (name.size() < 100) name += "Maximiliana Wolfeschlegelstein ";
    name.resize(100);
    return name;
}

namespace cutlabels {

inline bool truncates(ui::LineBreakMode mode) {
    return mode == ui::LineBreakMode::TruncateHead || mode == ui::LineBreakMode::TruncateTail ||
           mode == ui::LineBreakMode::TruncateMiddle;
}

inline std::string describe(const ui::Label& label, const std::string& what) {
    const ui::Rect r = label.convertRect(label.bounds(), nullptr);
    return "\"" + label.text() + "\" " + what + " (label at x " + std::to_string(int(r.minX())) + ", y " +
           std::to_string(int(r.minY())) + ", width " + std::to_string(int(r.width())) + ")";
}

// Slack for rounding.
constexpr double kSlack = 0.5;

inline void walk(const ui::View& view, std::vector<ui::Rect> clips, std::vector<std::string>& out) {
    if (view.isHidden() || view.alpha() < 0.01) return;
    if (view.clipsToBounds()) clips.push_back(view.convertRect(view.bounds(), nullptr));
    if (const auto* label = dynamic_cast<const ui::Label*>(&view); label && !label->text().empty()) {
        const auto font = label->effectiveFont();
        const double width = label->bounds().width();
        if (font && width > 0 && label->bounds().height() > 0) {
            const bool oneLine = label->numberOfLines() == 1;
            double drawn = oneLine ? ui::boundingRect(label->text(), *font, 0, 1).width
                                   : ui::boundingRect(label->text(), *font, width, label->numberOfLines(),
                                                      label->lineBreakMode())
                                         .width;
            if (drawn > width + kSlack) {
                if (!truncates(label->lineBreakMode()))
                    out.push_back(describe(*label, "is wider than its label (" + std::to_string(int(drawn)) +
                                                       " points) and not truncated"));
                drawn = width;
            }
            // Lines past the label's height or its line limit are dropped:
            // only an ellipsis on the last one shown says so, and the first
            // always shows, whatever its height.
            const double height = label->bounds().height();
            const auto tall = [&](int lines) {
                if (oneLine) return ui::boundingRect(label->text(), *font, 0, 1).height;
                return ui::boundingRect(label->text(), *font, width, lines, ui::LineBreakMode::WordWrap).height;
            };
            const double first = tall(1);
            const double all = tall(250);
            const double limit = label->numberOfLines() > 1 ? tall(label->numberOfLines()) : all;
            if (first > height + kSlack)
                out.push_back(describe(*label, "has a line taller than its label (" + std::to_string(int(first)) +
                                                   " points against " + std::to_string(int(height)) + ")"));
            else if (!truncates(label->lineBreakMode()) && (all > height + kSlack || all > limit + kSlack))
                out.push_back(describe(*label, "has lines taller than its label (" + std::to_string(int(all)) +
                                                   " points against " + std::to_string(int(std::min(height, limit))) +
                                                   ") and not truncated"));
            double x = 0;
            switch (label->textAlignment()) {
                case ui::TextAlignment::Center: x = (width - drawn) / 2; break;
                case ui::TextAlignment::Right: x = width - drawn; break;
                default: break;
            }
            const ui::Rect text = label->convertRect({x, 0, drawn, label->bounds().height()}, nullptr);
            for (const ui::Rect& clip : clips) {
                // Out of sight altogether (scrolled away, off to one side) is not cut.
                const bool seen = text.maxY() > clip.minY() && text.minY() < clip.maxY() &&
                                  text.maxX() > clip.minX() && text.minX() < clip.maxX();
                if (seen && (text.minX() < clip.minX() - kSlack || text.maxX() > clip.maxX() + kSlack)) {
                    out.push_back(describe(*label, "runs past an edge at x " +
                                                       std::to_string(int(text.minX() < clip.minX() ? clip.minX()
                                                                                                    : clip.maxX()))));
                    break;
                }
            }
        }
    }
    for (const auto& sub : view.subviews()) walk(*sub, clips, out);
}

}  // namespace cutlabels

inline std::vector<std::string> cutLabels(const ui::Window& window) {
    std::vector<std::string> out;
    cutlabels::walk(window, {window.convertRect(window.bounds(), nullptr)}, out);
    return out;
}

}  // namespace testsupport
