// The descriptors a host handed over are those open when the program
// started: one the door opens later, even a socket, is never taken for one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "line/inheritedlines.h"

namespace {

bool Has(const std::vector<int>& v, int fd) { return std::find(v.begin(), v.end(), fd) != v.end(); }

TEST(InheritedLinesTest, OnlyWhatWasOpenAtStartCounts) {
    int before[2], after[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, before), 0);
    const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    InheritedLines lines;
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, after), 0);

    EXPECT_EQ(lines.Inherited(before[0]), HandedOver::Socket);
    EXPECT_TRUE(Has(lines.Sockets(), before[1]));
    EXPECT_EQ(lines.Inherited(file), HandedOver::Other);
    // Opened after the listing: nothing the host handed over.
    EXPECT_EQ(lines.Inherited(after[0]), HandedOver::Nothing);
    EXPECT_FALSE(Has(lines.Sockets(), after[1]));
    for (int fd : {before[0], before[1], after[0], after[1], file}) ::close(fd);
}

// Asked later, a descriptor is what it was at start only while it still is:
// one closed since is nothing, one whose number now holds something else is
// nothing either, and one untouched keeps its kind (a terminal included).
TEST(InheritedLinesTest, StillWhatItWasWhenAsked) {
    int master, slave;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int closedLater[2], replacedLater[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, closedLater), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, replacedLater), 0);
    InheritedLines lines;
    EXPECT_EQ(lines.Inherited(slave), HandedOver::Terminal);
    EXPECT_EQ(lines.Inherited(closedLater[0]), HandedOver::Socket);

    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    ::close(closedLater[0]);
    ASSERT_EQ(::dup2(null, replacedLater[0]), replacedLater[0]);
    EXPECT_EQ(lines.Inherited(closedLater[0]), HandedOver::Nothing);
    EXPECT_EQ(lines.Inherited(replacedLater[0]), HandedOver::Nothing);
    EXPECT_EQ(lines.Inherited(replacedLater[1]), HandedOver::Socket);
    EXPECT_EQ(lines.Inherited(slave), HandedOver::Terminal);
    for (int fd : {closedLater[1], replacedLater[0], replacedLater[1], null, master, slave}) ::close(fd);
}

}  // namespace
