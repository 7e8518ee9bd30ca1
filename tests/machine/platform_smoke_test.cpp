#include "support/FakePlatform.h"

// The fixture wires fakes into Sys() and restores what was there.
TEST_F(DoorTest, FixtureWiresFakes) {
    EXPECT_EQ(Sys().clock, &clock);
    EXPECT_EQ(Sys().serial, &serial);
    EXPECT_EQ(Door.CrLf, "\r\n");
}
