// A list's question and the app's choice on the wire between the page
// process and the app: a list of any length in bounded frames, put back
// together only in order; a choice names its rows by label too.
#include <gtest/gtest.h>

#include "web/Wire.h"

namespace {

namespace wire = web::wire;

wire::Ask listOf(std::size_t n) {
    wire::Ask ask;
    ask.id = 9;
    ask.type = wire::Ask::Type::Options;
    ask.multiple = true;
    for (std::size_t i = 0; i < n; ++i) {
        wire::Ask::Option option;
        option.label = "Option " + std::to_string(i + 1);
        option.selected = i == 1399;
        ask.options.push_back(option);
    }
    return ask;
}

TEST(WireTest, AListOfAnyLengthCrossesInBoundedPartsAndIsPutBackInOrderOnly) {
    for (std::size_t n : {std::size_t(0), std::size_t(3), wire::kMaxOptions, std::size_t(1500), wire::kMaxListRows + 5}) {
        SCOPED_TRACE(n);
        const wire::Ask ask = listOf(n);
        const std::vector<std::string> frames = ask.frames();
        const std::size_t kept = std::min(n, wire::kMaxListRows);
        EXPECT_EQ(frames.size(), std::max<std::size_t>(1, (kept + wire::kMaxOptions - 1) / wire::kMaxOptions));
        wire::AskParts parts;
        std::optional<wire::Ask> whole;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_LE(frames[i].size(), wire::maxFrameBytes(wire::Kind::Ask));
            wire::Ask part;
            ASSERT_TRUE(wire::Ask::read(frames[i], part));
            ASSERT_TRUE(parts.add(std::move(part)));
            whole = parts.take();
            EXPECT_EQ(whole.has_value(), i + 1 == frames.size());
        }
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->id, 9u);
        EXPECT_TRUE(whole->multiple);
        ASSERT_EQ(whole->options.size(), kept);
        if (kept > 1399) {
            EXPECT_EQ(whole->options[1399].label, "Option 1400");
            EXPECT_TRUE(whole->options[1399].selected);
            EXPECT_EQ(whole->options.back().label, "Option " + std::to_string(kept));
        }
    }
    // Out of order: a part first that is not the first, a part skipped, or
    // another question's part before the last one ended.
    const std::vector<std::string> frames = listOf(2500).frames();
    ASSERT_EQ(frames.size(), 3u);
    const auto read = [](const std::string& bytes) {
        wire::Ask part;
        EXPECT_TRUE(wire::Ask::read(bytes, part));
        return part;
    };
    wire::AskParts late;
    EXPECT_FALSE(late.add(read(frames[1])));
    wire::AskParts skipped;
    EXPECT_TRUE(skipped.add(read(frames[0])));
    EXPECT_FALSE(skipped.add(read(frames[2])));
    wire::AskParts crossed;
    EXPECT_TRUE(crossed.add(read(frames[0])));
    wire::Ask other = listOf(2);
    other.id = 10;
    EXPECT_FALSE(crossed.add(read(other.frames().front())));
    // A part claiming more than a list may hold, or options past its total.
    std::string bytes = frames[0];
    wire::Ask part;
    ASSERT_TRUE(wire::Ask::read(bytes, part));
    part.total = static_cast<std::uint32_t>(wire::kMaxListRows) + 1;
    part.write(bytes);
    EXPECT_FALSE(wire::Ask::read(bytes, part));
    part = listOf(10);
    part.total = 5;
    part.write(bytes);  // its total is at least what it carries
    ASSERT_TRUE(wire::Ask::read(bytes, part));
    EXPECT_EQ(part.total, 10u);
}

TEST(WireTest, AChoiceNamesItsRowsByIndexAndLabelOrSaysItWasCancelled) {
    wire::Choice choice;
    choice.id = 4;
    choice.rows = {{1, "NEWOPT2"}, {3, std::string(wire::kMaxOptionBytes + 10, 'x')}};
    wire::Writer out;
    choice.write(out);
    wire::Reader in(out.bytes());
    wire::Choice back;
    ASSERT_TRUE(back.read(in));
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(back.id, 4u);
    EXPECT_FALSE(back.cancelled);
    ASSERT_EQ(back.rows.size(), 2u);
    EXPECT_EQ(back.rows[0], (std::pair<std::uint32_t, std::string>{1, "NEWOPT2"}));
    EXPECT_EQ(back.rows[1].second, std::string(wire::kMaxOptionBytes, 'x'));
    wire::Choice cancelled;
    cancelled.id = 4;
    cancelled.cancelled = true;
    wire::Writer none;
    cancelled.write(none);
    wire::Reader noneIn(none.bytes());
    ASSERT_TRUE(back.read(noneIn));
    EXPECT_TRUE(back.cancelled && back.rows.empty());
    // A count past any list, or rows cut short, is refused.
    wire::Writer tooMany;
    tooMany.u32(4);
    tooMany.u32(static_cast<std::uint32_t>(wire::kMaxListOptions + wire::kMaxChosenPast) + 1);
    wire::Reader tooManyIn(tooMany.bytes());
    EXPECT_FALSE(back.read(tooManyIn));
    std::string shortBytes = out.bytes().substr(0, out.bytes().size() - 3);
    wire::Reader shortIn(shortBytes);
    EXPECT_FALSE(back.read(shortIn));
}

}  // namespace
