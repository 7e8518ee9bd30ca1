// The door's own rounding against the maths library's, which it replaces.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "os/numberrule.h"

namespace {

TEST(RoundHalfEven, MatchesNearbyint) {
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[] = {0.0,   -0.0,  0.3,    -0.3,   0.5,      -0.5,     1.5,
                            2.5,   -2.5,  3.49,   3.5,    -3.5,     32767.5,  32768.5,
                            -32768.5, 2147483647.5, 4503599627370495.5, 4503599627370497.0,
                            1e300, -1e300, inf,   -inf,   0.49999999999999994};
    for (double v : cases) {
        const double want = std::nearbyint(v);
        const double got = RoundHalfEven(v);
        EXPECT_EQ(got, want) << v;
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << v;
    }
    EXPECT_TRUE(std::isnan(RoundHalfEven(std::numeric_limits<double>::quiet_NaN())));
}

TEST(LeadingNumberOf, RoundsHalvesToEven) {
    EXPECT_EQ(LeadingNumberOf("  2.5 minutes"), 2.0);
    EXPECT_EQ(LeadingNumberOf("3.5"), 4.0);
    EXPECT_EQ(LeadingNumberOf("-7.5x"), -8.0);
    EXPECT_EQ(LeadingNumberOf("none"), 0.0);
}

}  // namespace
