// Polygon regions: an upright rectangle is taken as it stands, every other
// polygon is rasterised; both must give the pixels the rasteriser would.
#include "surface/Region.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumora {
namespace {

std::vector<cairo_rectangle_int_t> Rectangles(const cairo_region_t &region)
{
    std::vector<cairo_rectangle_int_t> rects(size_t(cairo_region_num_rectangles(&region)));
    for (size_t i = 0; i < rects.size(); ++i)
        cairo_region_get_rectangle(&region, int(i), &rects[i]);
    return rects;
}

// The polygon with a point added halfway along its first side: the same
// shape, which no longer reads as four corners and so is rasterised.
std::vector<PagePoint> WithMidpoint(const std::vector<PagePoint> &points)
{
    std::vector<PagePoint> longer = points;
    const PagePoint midpoint{(points[0].x + points[1].x) / 2, (points[0].y + points[1].y) / 2};
    longer.insert(longer.begin() + 1, midpoint);
    return longer;
}

TEST(PolygonRegion, AnUprightRectangleCoversWhatItsRasterisingWould)
{
    const cairo_rectangle_int_t bounds{0, 0, 100, 80};
    struct Case {
        const char *name;
        std::vector<PagePoint> points;
        int expectedRectangles;
    };
    const Case cases[] = {
        {"clockwise", {{10, 10}, {50, 10}, {50, 40}, {10, 40}}, 1},
        {"anticlockwise", {{10, 10}, {10, 40}, {50, 40}, {50, 10}}, 1},
        {"from another corner", {{50, 40}, {10, 40}, {10, 10}, {50, 10}}, 1},
        {"closed by its first point", {{10, 10}, {50, 10}, {50, 40}, {10, 40}, {10, 10}}, 1},
        {"over the bounds", {{-30, -20}, {130, -20}, {130, 95}, {-30, 95}}, 1},
        {"partly off the bounds", {{90, 70}, {150, 70}, {150, 120}, {90, 120}}, 1},
        {"wholly off the bounds", {{200, 10}, {250, 10}, {250, 40}, {200, 40}}, 0},
        {"no width", {{20, 10}, {20, 10}, {20, 40}, {20, 40}}, 0},
        {"one pixel", {{5, 5}, {6, 5}, {6, 6}, {5, 6}}, 1},
    };
    for (const Case &c : cases) {
        for (int32_t fillMode : {FILL_MODE_WINDING, FILL_MODE_EVEN_ODD}) {
            const RegionPtr direct = MakePolygonRegion(c.points, fillMode, bounds);
            const RegionPtr rasterised = MakePolygonRegion(WithMidpoint(c.points), fillMode, bounds);
            const auto got = Rectangles(*direct);
            const auto want = Rectangles(*rasterised);
            ASSERT_EQ(got.size(), want.size()) << c.name;
            EXPECT_EQ(int(got.size()), c.expectedRectangles) << c.name;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].x, want[i].x) << c.name;
                EXPECT_EQ(got[i].y, want[i].y) << c.name;
                EXPECT_EQ(got[i].width, want[i].width) << c.name;
                EXPECT_EQ(got[i].height, want[i].height) << c.name;
            }
        }
    }
}

TEST(PolygonRegion, FourCornersThatAreNoRectangleAreRasterised)
{
    const cairo_rectangle_int_t bounds{0, 0, 100, 80};
    // A bow tie: its sides alternate neither across nor up and down.
    const std::vector<PagePoint> bowTie{{10, 10}, {50, 40}, {50, 10}, {10, 40}};
    const RegionPtr region = MakePolygonRegion(bowTie, FILL_MODE_WINDING, bounds);
    EXPECT_TRUE(cairo_region_contains_point(region.get(), 15, 25));
    EXPECT_FALSE(cairo_region_contains_point(region.get(), 30, 12)) << "between the wings";
    // A diamond.
    const std::vector<PagePoint> diamond{{30, 0}, {60, 30}, {30, 60}, {0, 30}};
    const RegionPtr turned = MakePolygonRegion(diamond, FILL_MODE_WINDING, bounds);
    EXPECT_TRUE(cairo_region_contains_point(turned.get(), 30, 30));
    EXPECT_FALSE(cairo_region_contains_point(turned.get(), 2, 2));
}

} // namespace
} // namespace lumora
