/*
 * Checks that named app fonts resolve through the bundled fontconfig setup to the expected Source
 * Sans Pro faces, and that ui::boundingRect wraps, limits lines, spaces and rounds text as the
 * screens expect. Helpers open Pango objects under ui::text::lock() to read back what was actually
 * loaded: resolve() does this for one font, and runFamilies() and unknownGlyphs() do it for a
 * laid-out string. Later tests check that non-Latin scripts fall back to system faces while Latin
 * runs keep the bundle faces and their line height. The last test checks that fontconfig's cache
 * of the bundle folder lists every face in file-name order.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>
#include <string>

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include "BuildPaths.h"
#include "ui/Font.h"
#include "ui/TextLayout.h"

namespace {

using ui::Font;

// The family and weight fontconfig actually picks for a font.
struct Resolved {
    std::string family;
    int weight = 0;
    bool italic = false;
};

// Loads the font through the shared font map while holding the text lock, then reads back the
// family, weight and italic flag of the face Pango picked. If nothing loads, the result keeps an
// empty family, weight 0 and no italic. The description from pango_font_describe is a separate
// copy, so it is freed apart from the loaded font. Each object made here is released before
// returning.
Resolved resolve(const Font& font) {
    std::lock_guard guard(ui::text::lock());
    PangoContext* ctx = pango_font_map_create_context(ui::text::fontMap());
    PangoFontDescription* desc = ui::text::newDescription(font);
    PangoFont* loaded = pango_font_map_load_font(ui::text::fontMap(), ctx, desc);
    Resolved r;
    if (loaded) {
        PangoFontDescription* got = pango_font_describe(loaded);
        r.family = pango_font_description_get_family(got);
        r.weight = pango_font_description_get_weight(got);
        r.italic = pango_font_description_get_style(got) == PANGO_STYLE_ITALIC;
        pango_font_description_free(got);
        g_object_unref(loaded);
    }
    pango_font_description_free(desc);
    g_object_unref(ctx);
    return r;
}

// True when v is a whole multiple of 0.5: 12.5 doubles to 25 and passes, while 12.25 doubles to
// 24.5 and fails.
bool onHalfPoint(double v) { return std::fmod(v * 2, 1.0) == 0; }

TEST(FontTest, AppNamesMapToTheirFaces) {
    struct Case {
        const char* name;
        const char* family;
        int weight;
        bool italic;
    } cases[] = {
        {"SourceSansPro-Light", "Source Sans Pro Light", 300, false},
        {"SourceSansPro-LightIt", "Source Sans Pro Light", 300, true},
        {"SourceSansPro-Regular", "Source Sans Pro", 400, false},
        {"SourceSansPro-Bold", "Source Sans Pro", 700, false},
        {"SourceSansPro-Black", "Source Sans Pro Black", 900, false},
    };
    // Light and Black resolve to families of their own, while Regular and Bold share one family
    // and differ only by weight; the It suffix only turns on italic.
    for (const auto& c : cases) {
        auto font = Font::named(c.name, 20);
        ASSERT_NE(font, nullptr) << c.name;
        EXPECT_EQ(font->name(), c.name);
        EXPECT_EQ(font->pointSize(), 20);
        const Resolved r = resolve(*font);
        EXPECT_EQ(r.family, c.family) << c.name;
        EXPECT_EQ(r.weight, c.weight) << c.name;
        EXPECT_EQ(r.italic, c.italic) << c.name;
    }
}

TEST(FontTest, UnknownNameGivesNothing) {
    EXPECT_EQ(Font::named("Helvetica", 12), nullptr);
    EXPECT_EQ(Font::named("", 12), nullptr);
    // Names are matched exactly, so a lower-case spelling of a known name still gives null.
    EXPECT_EQ(Font::named("sourcesanspro-light", 12), nullptr);
}

TEST(FontTest, OnlyBundleFontsAreVisible) {
    // A family the machine may have installed still resolves to a bundle face.
    Font other("X", "DejaVu Sans", "normal", 400, 14);
    // Any family containing the bundle's name counts, so a Light or Black family would also pass.
    EXPECT_NE(resolve(other).family.find("Source Sans Pro"), std::string::npos);
}

TEST(FontTest, SystemFontsAreRegularAndBold) {
    auto regular = Font::systemFont(17);
    auto bold = Font::boldSystemFont(17);
    ASSERT_TRUE(regular && bold);
    EXPECT_EQ(resolve(*regular).weight, 400);
    EXPECT_EQ(resolve(*bold).weight, 700);
    EXPECT_EQ(regular->pointSize(), 17);
}

TEST(FontTest, MetricsScaleWithSize) {
    auto small = Font::named("SourceSansPro-Regular", 10);
    auto large = Font::named("SourceSansPro-Regular", 20);
    EXPECT_GT(small->ascender(), 0);
    EXPECT_GT(small->descender(), 0);
    // The tiny tolerance keeps floating-point rounding of the sum from failing a check that should
    // hold exactly.
    EXPECT_GE(small->lineHeight(), small->ascender() + small->descender() - 1e-6);
    // Leading is the full line height, not just the gap between lines.
    EXPECT_EQ(small->leading(), small->lineHeight());
    // Doubling the point size must double the line height to within 0.05.
    EXPECT_NEAR(large->lineHeight(), 2 * small->lineHeight(), 0.05);
    EXPECT_GT(large->lineHeight(), 20);
    EXPECT_LT(large->lineHeight(), 30);
}

TEST(FontTest, WeightsMeasureDifferently) {
    const std::string text = "Where do you want to workout?";
    // A width of 0 keeps each string on one line, so the whole strings are compared.
    const auto light = ui::boundingRect(text, *Font::named("SourceSansPro-Light", 20), 0);
    const auto bold = ui::boundingRect(text, *Font::named("SourceSansPro-Bold", 20), 0);
    EXPECT_GT(bold.width, light.width + 5);
    EXPECT_GT(light.width, 150);
}

TEST(FontTest, OneLineIsOneLineHighAndRoundedUpToHalfPoints) {
    auto font = Font::named("SourceSansPro-Regular", 15);
    const auto size = ui::boundingRect("Book a Trainer", *font, 0);
    EXPECT_TRUE(onHalfPoint(size.width));
    EXPECT_TRUE(onHalfPoint(size.height));
    EXPECT_GE(size.height, font->lineHeight());
    EXPECT_LT(size.height, font->lineHeight() + 0.5);
    // Empty text measures as zero, not as one empty line, even when a width is given.
    EXPECT_EQ(ui::boundingRect("", *font, 100), (ui::Size{0, 0}));
}

TEST(FontTest, WrapsAtTheWidthAndAtLineBreaks) {
    auto font = Font::named("SourceSansPro-Regular", 15);
    // The measured height of one character serves as a single line's height for the checks below.
    const double line = ui::boundingRect("x", *font, 0).height;
    const std::string longText = "All trainers screened and background checked for quality assurance to help you";

    const auto wrapped = ui::boundingRect(longText, *font, 120);
    EXPECT_LE(wrapped.width, 120);
    // At 120 points the long text needs at least three lines; the 1 point of slack allows for
    // rounding.
    EXPECT_GE(wrapped.height, 3 * line - 1);

    // Each of LF, CR and CRLF must split the text. CRLF counts as a single break, so the height
    // stays near two lines.
    for (const char* text : {"one\ntwo", "one\rtwo", "one\r\ntwo"}) {
        const auto two = ui::boundingRect(text, *font, 0);
        EXPECT_NEAR(two.height, 2 * line, 1) << text;
        // Broken text is only as wide as its longest line, which is narrower than the same words
        // on one line.
        EXPECT_LT(two.width, ui::boundingRect("one two", *font, 0).width) << text;
    }
}

TEST(FontTest, LineLimitAndSpacing) {
    auto font = Font::named("SourceSansPro-Light", 20);
    const std::string text = "Enter your location and time.\nA trainer will come to you with\ngear.";
    const double line = ui::boundingRect("x", *font, 0).height;
    // A line limit of 0 keeps all three lines of the text.
    EXPECT_NEAR(ui::boundingRect(text, *font, 0).height, 3 * line, 1.5);
    EXPECT_NEAR(ui::boundingRect(text, *font, 0, 2).height, 2 * line, 1);
    EXPECT_NEAR(ui::boundingRect(text, *font, 0, 1).height, line, 0.5);
    EXPECT_NEAR(ui::boundingRect(text, *font, 400, 2, ui::LineBreakMode::TruncateTail).height, 2 * line, 1);
    // The last argument adds 10 points between lines. Three lines have two gaps, so the expected
    // height is 3 × line + 20.
    EXPECT_NEAR(ui::boundingRect(text, *font, 0, 0, ui::LineBreakMode::WordWrap, 10).height, 3 * line + 20, 1.5);
    // A truncated single line stays inside its width.
    EXPECT_LE(ui::boundingRect(text, *font, 80, 1, ui::LineBreakMode::TruncateTail).width, 80);
}

TEST(FontTest, InvalidTextDoesNotBreakMeasuring) {
    auto font = Font::systemFont(14);
    // The literal is split because a hex escape swallows every following hex digit, so without the
    // split the c and d would join the escape before them. The explicit length 6 keeps the bytes
    // exactly as written, and they are not valid UTF-8.
    const auto size = ui::boundingRect(std::string("ab\xff\xfe" "cd", 6), *font, 0);
    EXPECT_GT(size.width, 0);
}

// The families of the faces a laid-out text is drawn with, run by run.
std::vector<std::string> runFamilies(const std::string& text, const Font& font) {
    auto layout = ui::text::makeLayout(text, font, {});
    std::lock_guard guard(ui::text::lock());
    std::vector<std::string> out;
    PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        // At the end of each line the iterator yields a null run. In a do-while, continue jumps to
        // the loop condition, so the iterator still advances past that run.
        if (!run) continue;
        // The family is taken from the face Pango actually chose for this run, which differs from
        // the requested font when fallback took over.
        PangoFontDescription* got = pango_font_describe(run->item->analysis.font);
        out.push_back(pango_font_description_get_family(got));
        pango_font_description_free(got);
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    return out;
}

// Counts the characters the layout had to draw as missing-glyph boxes because no available face
// covers them.
int unknownGlyphs(const std::string& text, const Font& font) {
    auto layout = ui::text::makeLayout(text, font, {});
    std::lock_guard guard(ui::text::lock());
    return pango_layout_get_unknown_glyphs_count(layout.get());
}

// Scripts the bundle's Latin faces lack draw with the system's faces, not as
// boxes of hex digits.
TEST(FontTest, EveryScriptDrawsGlyphsNotBoxes) {
    const char* samples[] = {
        "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9 \xE6\x9D\x8E \xE2\x9C\x93",  // Дмитрий 李 ✓
        "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",                                      // Greek
        "\xE6\x9D\x8E\xE6\x98\x8E \xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF \xEC\x95\x88\xEB\x85\x95",  // Chinese, kana, Hangul
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",                                      // Arabic
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",                                              // Hebrew
        "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",              // Devanagari
        "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5",              // Thai
        "\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\x8B\xEF\xB8\x8F",                          // emoji
        "\xE2\x86\x90\xE2\x86\x92\xE2\x87\x92 \xE2\x98\x85\xE2\x98\x86 \xE2\x9C\x93\xE2\x9C\x94 \xE2\x9D\xA4",  // arrows, stars, checks, heart
    };
    // Every sample is tried against the regular, light and bold italic faces, and each must lay
    // out without a single box.
    for (const char* name : {"SourceSansPro-Regular", "SourceSansPro-Light", "SourceSansPro-BoldIt"}) {
        auto font = Font::named(name, 17);
        ASSERT_TRUE(font);
        for (const char* sample : samples) EXPECT_EQ(unknownGlyphs(sample, *font), 0) << name << ": " << sample;
    }
    // The check itself sees boxes: a private-use character no face has.
    EXPECT_EQ(unknownGlyphs("\xEE\x80\x80", *Font::systemFont(17)), 1);
}

// Latin text is laid out with the bundle's faces alone, as before the
// fallback faces came: the same glyphs, widths and line heights.
TEST(FontTest, LatinTextUsesOnlyTheBundleFaces) {
    const std::string latin = "Where do you want to workout? 12:30 PM, $45.00 - (Ann & Bo) \"quoted\" 100% [ok]";
    for (const char* name : {"SourceSansPro-Regular", "SourceSansPro-Light", "SourceSansPro-Semibold"}) {
        auto font = Font::named(name, 17);
        ASSERT_TRUE(font);
        const auto families = runFamilies(latin, *font);
        ASSERT_FALSE(families.empty());
        // Every run, not just the first, must use the requested face's own family, so no fallback
        // face is mixed into Latin text.
        for (const auto& family : families) EXPECT_EQ(family, font->family()) << name;
    }
    // A mixed text draws its Latin part with the bundle's face and the rest
    // with the fallback faces.
    const auto mixed = runFamilies("Hi \xD0\x94\xD0\xBC \xE6\x9D\x8E \xE2\x9C\x93", *Font::systemFont(17));
    ASSERT_FALSE(mixed.empty());
    // The text opens with Latin characters, so the first run uses the bundle family.
    EXPECT_EQ(mixed.front(), "Source Sans Pro");
    // An rfind at position 0 only matches at the start, so this asks whether some run's family
    // begins with Noto.
    EXPECT_NE(std::find_if(mixed.begin(), mixed.end(), [](const std::string& f) { return f.rfind("Noto", 0) == 0; }),
              mixed.end());
    // The line height is the bundle face's own, whatever else is installed.
    EXPECT_NEAR(Font::named("SourceSansPro-Light", 17)->lineHeight(), 21.37, 0.01);
}

}  // namespace

TEST(FontTest, LeadingIsTheWholeLineHeight) {
    // Row heights are counted by dividing a text's height by the leading.
    auto light = Font::named("SourceSansPro-Light", 17);
    ASSERT_TRUE(light);
    EXPECT_NEAR(light->leading(), 21.37, 0.01);
    EXPECT_EQ(light->leading(), light->lineHeight());
    // boundingRect is called without ui:: and is found by argument-dependent lookup, because its
    // Font argument belongs to namespace ui.
    auto size = boundingRect("one\ntwo\nthree", *light, 300);
    // Both values are rounded before the integer division. A height of 3 × 21.37 = 64.11, rounded
    // up to 64.5, gives lround 65, and 65 / 21 is 3.
    EXPECT_EQ(std::lround(size.height) / std::lround(light->leading()), 3);
}

TEST(FontTest, TheBundlesFacesAreDescribedByACacheOfTheirFolderInNameOrder) {
    ui::Font::systemFont(17);  // the faces are unpacked
    const std::filesystem::path folder = std::filesystem::path(TREVALYNE_FONTS) / "sfnt";
    std::vector<std::string> faces;
    // The directory listing comes back in no set order, so the paths are sorted before they are
    // compared with fontconfig's order.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) faces.push_back(entry.path().string());
    std::sort(faces.begin(), faces.end());
    ASSERT_FALSE(faces.empty());

    FcConfig* config = ui::text::newFontConfig();
    ASSERT_NE(config, nullptr);
    // Read from the cache fontconfig keeps of the folder, beside the faces.
    FcChar8* cacheFile = nullptr;
    FcCache* cache = FcDirCacheLoad(reinterpret_cast<const FcChar8*>(folder.c_str()), config, &cacheFile);
    ASSERT_NE(cache, nullptr);
    // An rfind at position 0 is a starts-with test: the cache fontconfig loaded must sit under the
    // bundle root's caches folder.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cacheFile)).rfind(std::string(TREVALYNE_FONTS) + "/caches/", 0), 0u)
        << cacheFile;
    // The loaded cache and the returned file name belong to the caller and are released here.
    FcDirCacheUnload(cache);
    FcStrFree(cacheFile);
    // Every face, in name order: the Basic Latin subsets lead each fontset.
    FcFontSet* set = FcConfigGetFonts(config, FcSetApplication);
    ASSERT_NE(set, nullptr);
    std::vector<std::string> files;
    // Patterns without a file name are skipped and so never appear in the comparison.
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            files.emplace_back(reinterpret_cast<const char*>(file));
    }
    // The comparison needs the same faces in the same order, so a missing, extra or reordered face
    // fails it.
    EXPECT_EQ(files, faces);
    FcConfigDestroy(config);
}
