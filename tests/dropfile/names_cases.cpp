// The caller's names in every text format: read in the door's character set
// (a UTF-8 name decoded and cleaned, any other kept as CP437) and handed back
// to the BBS byte for byte as it wrote them.
#include <ostream>
#include <string>
#include <vector>

#include "dropfile/textrules.h"
#include "format_cases.h"
#include "os/doorfault.h"
#include "files/files.h"
#include "zudezu/doorstate.h"

namespace {

struct NameCase {
    const char* what;
    std::string written;  // as the BBS wrote it
    std::string cp437;    // as the door holds it
    bool utf8;            // the bytes are UTF-8
};

const std::vector<NameCase>& Names() {
    static const std::vector<NameCase> names = {
        {"plain ASCII", "Smith", "Smith", true},
        {"CP437 letters 0x81 and 0x9A stay", "M\x81ller\x9A", "M\x81ller\x9A", false},
        {"UTF-8 decoded", "M\xC3\xBCller", "M\x81ller", true},
        {"C1 controls, RLO and ZWSP dropped",
         "Eve\xC2\x9B" "2J\xC2\x9D\xE2\x80\xAE\xE2\x80\x8BPWN", "Eve2JPWN", true},
        {"invalid UTF-8 kept as CP437", "M\xC3\xBCller\xFF", "M\xC3\xBCller\xFF", false},
        {"no CP437 form: a stand-in", "Wang\xE7\x8E\x8B", "Wang?", true},
    };
    return names;
}

struct NameFormat {
    const char* name;  // gtest name
    const char* file;
    // The drop file with the name in each of the format's name lines.
    std::function<std::vector<std::string>(const std::string& name)> lines;
    // The record's fields for the door's form of the name.
    std::function<Fields(const std::string& name)> read;
    // The lines that hold the name; empty when the format is not written back.
    std::vector<int> nameLines;
    std::vector<std::pair<std::string, std::vector<std::string>>> beside;
};

const std::vector<std::string> kDoorSys = {
    "COM1:", "2400", "8", "1", "19200", "Y", "N", "Y", "N", "JOHN DOE",
    "SPRINGFIELD, IL", "217-555-1234", "217-555-9876", "SECRET", "100", "42",
    "01/31/94", "3540", "60", "GR", "24", "N", "1,2,3", "1", "12/31/99",
    "17", "Z", "12", "34", "100", "1024", "05/12/70", "C:\\BBS\\", "C:\\BBS\\GEN\\",
    "JANE SYSOP", "JD", "02:00", "Y", "Y", "Y", "7", "10", "01/30/94",
    "14:05", "13:00", "50", "2", "500", "900", "Likes trivia", "3", "10",
};
const std::vector<std::string> kDorinfo = {
    "BRIMVALE BBS", "JANE", "SYSOP", "COM2", "19200 BAUD,N,8,1", "0", "JOHN", "DOE",
    "SPRINGFIELD, IL", "1", "100", "60",
};
const std::vector<std::string> kCallInfo = {
    "JOHN DOE", "3", "SPRINGFIELD, IL", "100", "60", "COLOR", "SECRET", "17", "5", "1",
    "14:05", "1,2,3", "2", "1024", "100", "0", "217-555-1234", "01/31/94 13:00", "Y", "Z",
    "01/30/94", "42", "24", "0", "12", "34", "8", "REMOTE", "COM1", "05/12/70",
    "19200", "0", "MNP", "0", "2", "0",
};
const std::vector<std::string> kSfDoors = {
    "17", "JOHN DOE", "SECRET", "JOHN", "19200", "1", "60", "0", "FALSE", "TRUE",
    "100", "12", "34", "90", "50730", "0", "FALSE", "FALSE", "FALSE", "FALSE",
    "TRUE", "FALSE", "FALSE", "2", "0", "2", "1024", "100", "500", "900",
    "217-555-1234", "SPRINGFIELD, IL",
};
const std::vector<std::string> kTribbs = {
    "17", "JOHN DOE", "SECRET", "100", "N", "Y", "60", "217-555-1234", "SPRINGFIELD, IL",
    "05/12/70", "1", "2", "19200", "38400", "MNP", "Y", "BRIMVALE BBS", "JANE SYSOP",
};
const std::vector<std::string> kUserInfo = {
    "JOHN Q DOE", "19200", "8", "Y", "Y", "14:05:10", "1", "60", "N", "3",
    "0", "N", "0", "0", "JQD", "N", "0", "0", "01/30/94",
};
std::vector<std::string> Door32(const std::string& real, const std::string& alias) {
    return {"2", "5", "38400", "Night Owl", "17", real, alias, "100", "60", "1", "1"};
}

std::vector<NameFormat> Formats() {
    return {
        {"DoorSys", "DOOR.SYS",
         [](const std::string& n) { return With(kDoorSys, {{10, n}, {36, n}}); },
         [](const std::string& n) { return Fields{{"UserName", n}, {"Alias", n}}; },
         {10, 36}, {}},
        {"Dorinfo", "DORINFO1.DEF",
         [](const std::string& n) { return With(kDorinfo, {{7, n}, {8, n}}); },
         [](const std::string& n) {
             return Fields{{"FirstName", n}, {"LastName", n}, {"UserName", n + " " + n}};
         },
         {7, 8}, {}},
        {"CallInfo", "CALLINFO.BBS", [](const std::string& n) { return With(kCallInfo, {{1, n}}); },
         [](const std::string& n) { return Fields{{"UserName", n}}; }, {1}, {}},
        {"SfDoors", "SFDOORS.DAT",
         [](const std::string& n) { return With(kSfDoors, {{2, n + " DOE"}, {4, n}}); },
         [](const std::string& n) { return Fields{{"UserName", n + " DOE"}, {"FirstName", n}}; },
         {2, 4}, {}},
        // The first name is the first word of the name as the door holds it;
        // the sysop's name is a name too.
        {"Tribbs", "TRIBBS.SYS",
         [](const std::string& n) { return With(kTribbs, {{2, n + " DOE"}, {18, "JANE " + n}}); },
         [](const std::string& n) {
             return Fields{{"UserName", n + " DOE"}, {"FirstName", n}, {"SysopName", "JANE " + n},
                           {"SysopLastName", n}};
         },
         {2, 18}, {}},
        {"UserInfo", "USERINFO.DAT",
         [](const std::string& n) { return With(kUserInfo, {{1, n}, {15, n}}); },
         [](const std::string& n) { return Fields{{"UserName", n}, {"Alias", n}}; },
         {1, 15},
         {{"DOOR.SYS", kDoorSys}}},
        {"Door32RealName", "DOOR32.SYS", [](const std::string& n) { return Door32(n, ""); },
         [](const std::string& n) { return Fields{{"UserName", n}, {"Alias", ""}}; }, {}, {}},
        // The real name is the caller's name, as on DOOR.SYS line 10; the
        // alias is kept beside it, and stands in only for a blank real name.
        {"Door32Alias", "DOOR32.SYS", [](const std::string& n) { return Door32("Real Name", n); },
         [](const std::string& n) { return Fields{{"UserName", "Real Name"}, {"Alias", n}}; }, {}, {}},
        {"Door32AliasOnly", "DOOR32.SYS", [](const std::string& n) { return Door32("", n); },
         [](const std::string& n) { return Fields{{"UserName", n}, {"Alias", n}}; }, {}, {}},
        {"GtUser", "GTUSER.BBS",
         [](const std::string& n) {
             return std::vector<std::string>{"5 " + n + " " + n +
                                             " 12 9600,2400 ANSI 01-31-94 60 45 14:05"};
         },
         [](const std::string& n) {
             return Fields{{"FirstName", n}, {"LastName", n}, {"UserName", n + " " + n}};
         },
         {}, {}},
    };
}

// The format's name in test listings, not the object's bytes.
void PrintTo(const NameFormat& f, std::ostream* os) { *os << f.name; }

class NamesInFormat : public DropFileTest, public ::testing::WithParamInterface<NameFormat> {};

TEST_P(NamesInFormat, ReadInCp437AndHandedBackAsWritten) {
    const NameFormat& f = GetParam();
    for (const NameCase& c : Names()) {
        SCOPED_TRACE(c.what);
        Caller = CallerRecord{};
        const std::vector<std::string> lines = f.lines(c.written);
        PutLines(f.file, lines);
        for (const auto& [name, beside] : f.beside) PutLines(name, beside);
        ReadAsStartUp(f.file);
        ExpectFields(f.read(c.cp437));
        if (f.nameLines.empty()) continue;

        Door.TimeLeft = Caller.MinutesLeft;
        WriteAsShutdown();
        const std::vector<std::string> back = files::SplitLines(GetBytes(f.file));
        for (int n : f.nameLines) {
            ASSERT_GE(back.size(), static_cast<size_t>(n));
            EXPECT_EQ(back[n - 1], lines[n - 1]) << "line " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, NamesInFormat, ::testing::ValuesIn(Formats()),
                         [](const auto& info) { return std::string(info.param.name); });

// A name the session gave the caller goes back as the door holds it.
TEST_F(DropFileTest, ANameTheSessionChangedGoesBackAsTheDoorHoldsIt) {
    PutLines("DOOR.SYS", With(kDoorSys, {{10, "M\xC3\xBCller"}}));
    ReadAsStartUp("DOOR.SYS");
    Caller.UserName = "Ann \x81";
    Door.TimeLeft = Caller.MinutesLeft;
    WriteAsShutdown();
    EXPECT_EQ(files::SplitLines(GetBytes("DOOR.SYS")).at(9), "Ann \x81");
}

// BBSDEV.DRP is UTF-8 throughout: its alias is cleaned by the same rule, and
// bytes that are not UTF-8 are refused with the line named.
std::vector<std::string> BbsDev(const std::string& alias) {
    return {"1.0", "socket", "5",  alias, "u-1234", "80",     "25", "Y",  "N",  "",
            "",    "utf-8",  "en", "Synchronet 3.20", "Night Owl", "Sam", "cosysop", "4", "N"};
}

TEST_F(DropFileTest, BbsDevAliasIsCleanedAsEveryNameAndMustBeUtf8) {
    for (const NameCase& c : Names()) {
        SCOPED_TRACE(c.what);
        Caller = CallerRecord{};
        PutLines("BBSDEV.DRP", BbsDev(c.written));
        try {
            ReadAsStartUp("BBSDEV.DRP");
            EXPECT_TRUE(c.utf8) << "read without refusal";
            EXPECT_EQ(Caller.Alias, c.cp437);
            EXPECT_EQ(Caller.UserName, c.cp437);
        } catch (const DoorFault& fault) {
            EXPECT_FALSE(c.utf8) << fault.what();
            EXPECT_EQ(fault.Number(), err::BadDropFile);
            EXPECT_EQ(fault.Place(), dropfile::tag::BbsDevDrp);
            EXPECT_NE(std::string(fault.what()).find("line 4:"), std::string::npos) << fault.what();
        }
    }
    // An alias of nothing but invisible characters is no alias.
    PutLines("BBSDEV.DRP", BbsDev("\xE2\x80\x8B\xC2\x9B"));
    EXPECT_THROW(ReadAsStartUp("BBSDEV.DRP"), DoorFault);
}

}  // namespace
