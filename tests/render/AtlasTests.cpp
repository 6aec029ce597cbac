#include <gtest/gtest.h>

#include <vector>

#include "engine/render_gl/GlAtlas.h"

namespace {
struct Area {
    int page, x, y, w, h;
};
bool Overlap(const Area& a, const Area& b) {
    return a.page == b.page && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
}  // namespace

TEST(AtlasPacker, AreasStayInsideTheirPageApartAndOffTheReserve) {
    AtlasPacker atlas(256, 3, 4);
    const AtlasPacker::Place reserve{0, 0, 0};
    std::vector<Area> areas;
    // Text-like strips, icons and a few large panels, mixed as an interface makes them.
    const int sizes[][2] = {{120, 30}, {34, 34}, {90, 28}, {200, 60}, {34, 34}, {16, 16}, {250, 40}, {64, 64}};
    for (int round = 0; round < 6; ++round) {
        for (const auto& s : sizes) {
            auto at = atlas.Allocate(s[0], s[1]);
            if (!at) continue;
            Area a{at->page, at->x, at->y, s[0], s[1]};
            EXPECT_GE(a.x, 0);
            EXPECT_GE(a.y, 0);
            EXPECT_LE(a.x + a.w, 256);
            EXPECT_LE(a.y + a.h, 256);
            EXPECT_FALSE(Overlap(a, {a.page, reserve.x, reserve.y, 4, 4})) << "on the reserved corner";
            for (const Area& b : areas) EXPECT_FALSE(Overlap(a, b)) << "page " << a.page << " at " << a.x << "," << a.y;
            areas.push_back(a);
        }
    }
    EXPECT_EQ(atlas.Pages(), 3) << "the pages fill up to the limit";
    EXPECT_GT(areas.size(), 20u);
}

TEST(AtlasPacker, RefusesWhatCannotFitAndStartsOverAfterAReset) {
    AtlasPacker atlas(128, 2, 4);
    struct Case {
        int w, h;
        bool fits;
    } cases[] = {{0, 10, false}, {10, -1, false}, {129, 10, false}, {10, 125, false}, {128, 124, true}, {1, 1, true}};
    for (const Case& c : cases) {
        AtlasPacker fresh(128, 2, 4);
        EXPECT_EQ(fresh.Allocate(c.w, c.h).has_value(), c.fits) << c.w << "x" << c.h;
    }
    // Two pages of one full-width strip each, then nothing.
    ASSERT_TRUE(atlas.Allocate(128, 124));
    auto second = atlas.Allocate(128, 124);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->page, 1);
    EXPECT_FALSE(atlas.Allocate(128, 124));
    atlas.Reset();
    auto again = atlas.Allocate(128, 124);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->page, 0);
    EXPECT_EQ(again->y, 4) << "below the reserve";
    EXPECT_EQ(atlas.Pages(), 2) << "a reset keeps the pages";
}
