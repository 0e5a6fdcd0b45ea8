// Layout growth: 1,000 against 10,000 views must stay within 12x (linear),
// for a column, a nested tree and pinned views, both re-laying and building.
// Tables: 10,000 rows cost what 10 rows cost.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <cairo.h>

#include "Bench.h"
#include "render/Renderer.h"
#include "ui/Draw.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/TableView.h"
#include "ui/Window.h"

namespace bench {

namespace {

using ui::Edge;

int small() { return 1000; }
int large() {
    if (const char* n = std::getenv("BENCH_LARGE")) return std::atoi(n);
    return quick() ? 2000 : 10000;
}

ui::ViewPtr makeView() {
    auto v = std::make_shared<ui::View>();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    return v;
}

// A column: each view below the previous one, full width, fixed height.
std::shared_ptr<ui::Window> column(int count) {
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    ui::View* previous = nullptr;
    for (int i = 0; i < count; ++i) {
        auto v = makeView();
        window->addSubview(v);
        ui::alignToParent(*v, Edge::Left, 10);
        ui::alignToParent(*v, Edge::Right, 10);
        ui::setHeight(*v, 20);
        if (previous) ui::placeBelow(*v, *previous, 2);
        else ui::alignToParent(*v, Edge::Top, 0);
        previous = v.get();
    }
    return window;
}

// A tree: each view inside the previous one, inset by a fraction of a point.
std::shared_ptr<ui::Window> nested(int count) {
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    ui::View* parent = window.get();
    for (int i = 0; i < count; ++i) {
        auto v = makeView();
        parent->addSubview(v);
        ui::fillParent(*v, {0.01, 0.01, 0.01, 0.01});
        parent = v.get();
    }
    return window;
}

// Pinned: sibling views each pinned to the window by size and centre.
std::shared_ptr<ui::Window> pinned(int count) {
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    for (int i = 0; i < count; ++i) {
        auto v = makeView();
        window->addSubview(v);
        ui::setSize(*v, {20, 20});
        ui::centerInParent(*v, i % 300, i % 600);
    }
    return window;
}

void relayout(ui::View& window) {
    // Every constraint holder dirty: the whole tree is solved again.
    window.setNeedsLayout();
    window.layoutIfNeeded();
}

// Each runs once untimed first: a cold first build of 10,000 views (a heap
// the earlier benchmarks gave back) would otherwise be the one iteration
// that fixes the count for every repetition. (The library's own warm-up,
// MinWarmUpTime, is ignored on a benchmark that sets no MinTime.)
template <std::shared_ptr<ui::Window> (*Make)(int)>
void build(benchmark::State& state) {
    Make(static_cast<int>(state.range(0)))->layoutIfNeeded();
    for (auto _ : state) {
        auto window = Make(static_cast<int>(state.range(0)));
        window->layoutIfNeeded();
        keep(window);
    }
}

template <std::shared_ptr<ui::Window> (*Make)(int)>
void lay(benchmark::State& state) {
    auto window = Make(static_cast<int>(state.range(0)));
    window->layoutIfNeeded();
    relayout(*window);
    for (auto _ : state) relayout(*window);
}

// Text measuring: the same label asked again costs no new layout of the text.
void measure(benchmark::State& state) {
    auto label = std::make_shared<ui::Label>();
    label->setText("Certified trainer, ten years of strength and conditioning");
    label->setNumberOfLines(0);
    for (auto _ : state) keep(label->intrinsicContentSizeForWidth(200));
}

// A wrapping label holding 1 MB without a space (a review comment from a
// hostile backend), laid out again and drawn in a screen-sized window: it
// costs what the lines on show cost.
void longLabel(benchmark::State& state) {
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    auto label = std::make_shared<ui::Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setNumberOfLines(0);
    label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    std::string text;
    while (text.size() < (1u << 20)) text += "Greatsessionwithacoach";
    label->setText(text);
    window->addSubview(label);
    ui::alignToParent(*label, Edge::Left, 20);
    ui::alignToParent(*label, Edge::Right, 20);
    ui::alignToParent(*label, Edge::Top, 0);
    render::Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 750, 1334), cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, 2, 2);
    // Laid out and drawn once first, as in a full run's later iterations
    // (a --quick run times one iteration: the first, with a cold heap).
    window->layoutIfNeeded();
    {
        ui::DrawContext context(cr, 2);
        render::drawView(context, *window);
    }
    for (auto _ : state) {
        label->invalidateIntrinsicContentSize();
        window->layoutIfNeeded();
        ui::DrawContext context(cr, 2);
        render::drawView(context, *window);
    }
    cairo_destroy(cr);
}

// Tables: reload + one screen, then scrolling 100 screens.
class Rows : public foundation::Object, public ui::TableViewDataSource {
public:
    int count = 10;
    int tableViewNumberOfRowsInSection(ui::TableView*, int) override { return count; }
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* table, const ui::IndexPath& path) override {
        auto cell = table->dequeueReusableCell("row", path);
        cell->textLabel()->setText("Row " + std::to_string(path.row));
        return cell;
    }
};

// A table a third of a screen high (5 rows on show), so that even the table
// of 10 rows has somewhere to scroll.
struct Table {
    static constexpr double height = 220;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667});
    std::shared_ptr<ui::TableView> table =
        std::make_shared<ui::TableView>(ui::Rect{0, 0, 375, height}, ui::TableViewStyle::Plain);
    Rows rows;
    explicit Table(int count) {
        rows.count = count;
        table->registerClass<ui::TableViewCell>("row");
        table->setDataSource(&rows);
        window->addSubview(table);
        window->layoutIfNeeded();
    }
};

// Reload + one screen of a table of 10 rows and of one of 10,000, both in
// every iteration, in batches and in turns (which goes first alternates, as
// does which is built first). Apart, each size met whatever heap and caches
// the benchmark before it had left (the row moved between 0.8x and 1.3x from
// run to run though the work is the same); side by side they share them.
void tableReload(benchmark::State& state) {
    constexpr int kBatch = 32;
    static int runs = 0;
    std::optional<Table> tables[2];
    const bool largeFirst = runs++ % 2;
    if (largeFirst) tables[1].emplace(10000);
    tables[0].emplace(10);
    if (!largeFirst) tables[1].emplace(10000);
    double ms[2] = {};
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const int which = (k + turn) % 2;
            Table& t = *tables[which];
            const double start = threadCpuMs();
            for (int i = 0; i < kBatch; ++i) {
                t.table->reloadData();
                t.window->layoutIfNeeded();
            }
            ms[which] += threadCpuMs() - start;
        }
        turn ^= 1;
    }
    // Microseconds per reload.
    state.counters["us, 10 rows"] = benchmark::Counter(ms[0] * 1e3 / kBatch, benchmark::Counter::kAvgIterations);
    state.counters["us, 10,000 rows"] = benchmark::Counter(ms[1] * 1e3 / kBatch, benchmark::Counter::kAvgIterations);
}

// 100 screens, a quarter of a screen at a time. A table shorter than that
// goes round from its top again, so that both bring rows in at each step.
void tableScroll(benchmark::State& state) {
    Table t(static_cast<int>(state.range(0)));
    const double step = Table::height / 4;
    const double range = t.table->contentSize().height - Table::height + step;
    for (auto _ : state) {
        for (int i = 1; i <= 400; ++i) {
            t.table->setContentOffset({0, std::fmod(i * step, range)});
            t.window->layoutIfNeeded();
        }
        t.table->setContentOffset({0, 0});
        t.window->layoutIfNeeded();
    }
}

void growth(const char* name, void (*fn)(benchmark::State&), const std::string& words) {
    const std::string base = std::string("layout/") + name;
    benchmark::RegisterBenchmark(base.c_str(), fn)->Arg(small())->Arg(large())->Unit(benchmark::kMillisecond)->UseRealTime();
    addRow({words + " (" + std::to_string(large()) + " vs " + std::to_string(small()) + " views)",
            base + "/" + std::to_string(large()), base + "/" + std::to_string(small()),
            12.0 * (large() / small()) / 10.0});
}

}  // namespace

void registerLayoutBenchmarks() {
    growth("relayout-column", lay<column>, "re-layout, column");
    growth("relayout-nested", lay<nested>, "re-layout, nested tree");
    growth("relayout-pinned", lay<pinned>, "re-layout, pinned");
    growth("build-column", build<column>, "build + layout, column");
    growth("build-nested", build<nested>, "build + layout, nested tree");
    growth("build-pinned", build<pinned>, "build + layout, pinned");

    benchmark::RegisterBenchmark("text/measure-label", measure)->Unit(benchmark::kMicrosecond);
    addRow({"text measuring, the same label again", "text/measure-label", "", 0.005});
    benchmark::RegisterBenchmark("text/long-label", longLabel)->Unit(benchmark::kMillisecond);
    addRow({"1 MB unbroken text in a wrapping label, laid out and drawn", "text/long-label", "", 4});

    benchmark::RegisterBenchmark("table/reload", tableReload)->Unit(benchmark::kMillisecond)->UseRealTime();
    addRow({"table/reload (10,000 vs 10 rows)", "table/reload", "table/reload", 1.1, "us, 10,000 rows", "us, 10 rows"});
    benchmark::RegisterBenchmark("table/scroll-100-screens", tableScroll)
        ->Arg(10)
        ->Arg(10000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    addRow({"table/scroll-100-screens (10,000 vs 10 rows)", "table/scroll-100-screens/10000",
            "table/scroll-100-screens/10", 1.1});
}

}  // namespace bench
