// The drop-file table: start-up finds the reader by the end of the path,
// shutdown the writer by DropFileKind.
#include <gtest/gtest.h>

#include "dropfile/callerrecord.h"
#include "dropfile/formats.h"
#include "dropfile/getsys.h"
#include "dropfile/putsys.h"
#include "support/E2eFiles.h"
#include "support/FakePlatform.h"
#include "zudezu/doorstate.h"
#include "zudezu/zudezu.h"

namespace {

TEST(DropFormatTable, PathChoosesTheFormat) {
    struct Case {
        const char* path;
        int kind;  // 0: no format
    };
    const Case cases[] = {
        {"C:\\PCB\\PCBOARD.SYS", 1}, {"C:\\PCB\\USERS.SYS", 2},   {"/BBS/NODE1/DOOR.SYS", 3},
        {"CALLINFO.BBS", 4},         {"C:\\RA\\DORINFO1.DEF", 6}, {"DORINFOA.DEF", 6},
        {"SFDOORS.DAT", 7},          {"C:\\WC\\USERINFO.DAT", 8}, {"GTUSER.BBS", 9},
        {"TRIBBS.SYS", 10},          {"C:\\BBS\\CHAIN.TXT", 0},   {"DOOR.SYS.BAK", 0},
        {"C:\\DORINFO\\X.TXT", 0},   {"", 0},
        {"/SBBS/NODE1/DOOR32.SYS", 11}, {"BBSDEV.DRP", 12},      {"DOOR32.SYS.OLD", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const DropFormat* f = FindDropFormatByPath(c.path);
        if (c.kind == 0) {
            EXPECT_EQ(f, nullptr);
        } else {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->kind, c.kind);
        }
    }
}

// The readers and writers behind each code, as shutdown sees them: GTUSER.BBS
// and the unused code 5 write nothing; codes outside the table have no entry.
TEST(DropFormatTable, KindChoosesTheWriter) {
    struct Case {
        int16_t kind;
        void (*read)();
        void (*write)();
    };
    const Case cases[] = {
        {1, ReadPcboardSys, WritePcboardSys}, {2, ReadUsersSys, WriteUsersSys},
        {3, ReadDoorSys, WriteDoorSys},       {4, ReadCallInfo, WriteCallInfo},
        {6, ReadDorinfo, WriteDorinfo},       {7, ReadSfDoors, WriteSfDoors},
        {9, ReadGtUser, nullptr},             {10, ReadTribbsSys, WriteTribbsSys},
        // Hosts never read these back.
        {11, ReadDoor32Sys, nullptr},         {12, ReadBbsDevDrp, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const DropFormat* f = FindDropFormatByKind(c.kind);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->read, c.read);
        EXPECT_EQ(f->write, c.write);
    }
    ASSERT_NE(FindDropFormatByKind(8), nullptr);
    EXPECT_EQ(FindDropFormatByKind(8)->write, WriteUserInfo);
    ASSERT_NE(FindDropFormatByKind(5), nullptr);
    EXPECT_EQ(FindDropFormatByKind(5)->write, nullptr);
    for (int16_t kind : {0, 13, -1}) EXPECT_EQ(FindDropFormatByKind(kind), nullptr);
}

class UserInfoStartTest : public DoorTest {
protected:
    e2e::ScratchDir dir{true};
};

// USERINFO.DAT reads the DOOR.SYS beside it first; when that is missing the
// door stops on DOOR.SYS's tag before USERINFO.DAT is looked at.
TEST_F(UserInfoStartTest, DoorSysBesideItIsReadFirst) {
    e2e::WriteFile("node1.cfg", e2e::CrLfLines({dir.Path() + "/USERINFO.DAT", "BBS", "A", "B"}));
    keys.Press(' ', clock.nowMs + 4000);  // after CheckDropFile's 4 seconds
    ASSERT_EQ(RunUntilExit([] { InitDoor("node1.cfg"); }), 0);
    EXPECT_EQ(e2e::ReadFile("ZUDEZU.ERR").substr(0, 35), "ReruDirar: ERROR #  53  in Line 30 ");
}

}  // namespace
