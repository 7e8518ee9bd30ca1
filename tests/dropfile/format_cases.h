// The one test layer every text drop-file format shares. A case describes a
// drop file as a BBS leaves it, the record fields the reader must fill, what
// the session changes, and the lines that come back different when the door
// writes the file again; the runner does the rest the same way for every
// format, through the same format table start-up and shutdown use.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/FakePlatform.h"

// Record fields by name, shown as text ("COM1:", "-1", "100").
using Fields = std::vector<std::pair<std::string, std::string>>;
// Lines by number (1-based).
using LineEdits = std::map<int, std::string>;

// `base` with the given lines replaced (the file grows when a line lies past
// its end).
std::vector<std::string> With(std::vector<std::string> base, const LineEdits& edits);
// The first n lines of base.
std::vector<std::string> FirstLines(const std::vector<std::string>& base, size_t n);

// A fresh directory per test, also the current directory (ZUDEZU.ERR lands
// there).
class DropFileTest : public DoorTest {
protected:
    DropFileTest();
    ~DropFileTest() override;

    std::string Path(const std::string& name) const { return dir + "/" + name; }
    void PutLines(const std::string& name, const std::vector<std::string>& lines) const;
    void PutBytes(const std::string& name, const std::string& bytes) const;
    std::string GetBytes(const std::string& name) const;

    // Reads the drop file `name` as start-up does: the reader that the format
    // table finds for the path (for USERINFO.DAT, DOOR.SYS first).
    void ReadAsStartUp(const std::string& name);
    // Sets LocalMode from ConnectRate, as start-up does after the reader.
    static void SettleLocalMode();
    // Writes back as shutdown does: the writer that DropFileKind selects.
    static void WriteAsShutdown();

    // Every check of `want` against the record, as gtest failures.
    static void ExpectFields(const Fields& want);

    std::string dir;

private:
    std::string oldCwd_;
};

// A drop file read, the session, the file written back.
struct FormatCase {
    std::string name;  // gtest name
    std::string file;  // e.g. "DOOR.SYS", "DORINFO3.DEF"
    std::vector<std::string> lines;
    // Other files in the directory (USERINFO.DAT's DOOR.SYS); each must be
    // left byte for byte as it was.
    std::vector<std::pair<std::string, std::vector<std::string>>> beside;
    std::function<void(DoorTest&)> before;  // clock, start-up's own values
    Fields read;                            // the record after reading
    // The session's changes; by default none, Door.TimeLeft = MinutesLeft.
    std::function<void()> session;
    LineEdits changed;  // written-back lines that differ from `lines`
    size_t length = 0;  // lines written back; 0 = the format is not written back
};

// A drop file whose reading fails: the DoorFault and its error line.
struct FaultCase {
    std::string name;
    std::string file;
    std::vector<std::string> lines;
    std::function<void(DoorTest&)> before;
    int16_t number;
    int16_t place;
};

class FormatCaseTest : public DropFileTest, public ::testing::WithParamInterface<FormatCase> {};
class FaultCaseTest : public DropFileTest, public ::testing::WithParamInterface<FaultCase> {};

template <typename C>
std::string CaseName(const ::testing::TestParamInfo<C>& info) {
    return info.param.name;
}
