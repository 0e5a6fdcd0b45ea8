// Drawing costs behind a frame: a full-screen SVG background, a translucent
// button, and writing a snapshot PNG.
#include <cairo.h>

#include "Bench.h"
#include "render/Renderer.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Window.h"

namespace bench {

namespace {

std::shared_ptr<ui::Window> window() { return std::make_shared<ui::Window>(ui::Rect{0, 0, 375, 667}); }

// The start screen's background, drawn again frame after frame.
void background(benchmark::State& state) {
    auto w = window();
    auto view = std::make_shared<ui::ImageView>(ui::Image::named("startScreen_Background"));
    view->setFrame(w->bounds());
    view->setContentMode(ui::ContentMode::ScaleAspectFill);
    w->addSubview(view);
    // A few frames first: the row is a frame drawn again. (A --quick run
    // times one frame, and the first ones render the picture, when earlier
    // benchmarks' rasters pushed it out, and grow the heap.)
    for (int i = 0; i < 3; ++i) keep(render::renderWindow(*w, 2));
    for (auto _ : state) keep(render::renderWindow(*w, 2));
}

// A 345x50 button at alpha 0.7 against the same button opaque.
void translucent(benchmark::State& state) {
    auto w = window();
    auto button = std::make_shared<ui::View>(ui::Rect{15, 580, 345, 50});
    button->setBackgroundColor(ui::Color{0.2, 0.7, 0.4, 1});
    button->layer().cornerRadius = 5;
    auto inner = std::make_shared<ui::View>(ui::Rect{10, 10, 100, 30});
    inner->setBackgroundColor(ui::Color{1, 1, 1, 1});
    button->addSubview(inner);
    button->setAlpha(state.range(0) / 100.0);
    w->addSubview(button);
    for (auto _ : state) keep(render::renderWindow(*w, 2));
}

void snapshot(benchmark::State& state) {
    auto w = window();
    auto view = std::make_shared<ui::ImageView>(ui::Image::named("startScreen_Background"));
    view->setFrame(w->bounds());
    w->addSubview(view);
    const render::Surface surface = render::renderWindow(*w, 2);
    const std::string path = "/tmp/trevalyne-bench-snapshot.png";
    for (auto _ : state) keep(render::writeSurfacePNG(surface, path));
    std::remove(path.c_str());
}

// A window drawn and written as the simulator's snapshots are: in bands.
void windowSnapshot(benchmark::State& state) {
    auto w = window();
    auto view = std::make_shared<ui::ImageView>(ui::Image::named("startScreen_Background"));
    view->setFrame(w->bounds());
    w->addSubview(view);
    const std::string path = "/tmp/trevalyne-bench-window.png";
    for (auto _ : state) keep(render::writeWindowPNG(*w, path, 2));
    std::remove(path.c_str());
}

// The same window drawn whole, then written from the whole picture.
void wholeSnapshot(benchmark::State& state) {
    auto w = window();
    auto view = std::make_shared<ui::ImageView>(ui::Image::named("startScreen_Background"));
    view->setFrame(w->bounds());
    w->addSubview(view);
    const std::string path = "/tmp/trevalyne-bench-whole.png";
    for (auto _ : state) keep(render::writeSurfacePNG(render::renderWindow(*w, 2), path));
    std::remove(path.c_str());
}

}  // namespace

void registerRenderBenchmarks() {
    benchmark::RegisterBenchmark("draw/background-image", background)->Unit(benchmark::kMillisecond)->UseRealTime();
    addRow({"draw, full-screen SVG background", "draw/background-image", "", 4});
    benchmark::RegisterBenchmark("draw/button-alpha", translucent)->Arg(100)->Arg(70)->Unit(benchmark::kMillisecond)->UseRealTime();
    addRow({"draw, 345x50 button at alpha 0.7 vs opaque", "draw/button-alpha/70", "draw/button-alpha/100", 1.5});
    benchmark::RegisterBenchmark("snapshot/png", snapshot)->Unit(benchmark::kMillisecond)->UseRealTime();
    addRow({"snapshot PNG encoding, 375x667 @2x", "snapshot/png", "", 10});
    benchmark::RegisterBenchmark("snapshot/window", windowSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("snapshot/window-whole", wholeSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();
    // Drawing a band at a time holds no screen-sized picture; it must not
    // cost more than drawing and packing the picture whole.
    addRow({"window snapshot in bands vs drawn and written whole, 375x667 @2x", "snapshot/window", "snapshot/window-whole", 1.0});
}

}  // namespace bench
