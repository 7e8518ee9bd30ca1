#include "format_cases.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "dropfile/formats.h"
#include "dropfile/textrules.h"
#include "os/doorfault.h"
#include "files/files.h"

namespace {

std::string Show(const std::string& s) { return s; }
std::string Show(int64_t n) { return std::to_string(n); }

using Getter = std::function<std::string(const CallerRecord&)>;

#define FIELD(f) {#f, [](const CallerRecord& c) { return Show(c.f); }}
const std::map<std::string, Getter> kFields = {
    FIELD(UserName), FIELD(FirstName), FIELD(LastName), FIELD(Alias), FIELD(City),
    FIELD(HomePhone), FIELD(DataPhone), FIELD(Password), FIELD(BirthDate),
    FIELD(UserRecordNumber), FIELD(SecurityLevel), FIELD(TimesOn), FIELD(ExpertMode),
    FIELD(DefaultProtocol), FIELD(ScreenLength), FIELD(GraphicsMode), FIELD(AnsiGraphics),
    FIELD(AnsiActive), FIELD(Comment), FIELD(ExpirationDate), FIELD(LastCallDate),
    FIELD(LastCallTime), FIELD(LastScanDate), FIELD(ConferencesJoined),
    FIELD(CurrentConference), FIELD(LastConference), FIELD(DefaultColour), FIELD(LocalMode),
    FIELD(ComPort), FIELD(ComPortText), FIELD(ConnectRate), FIELD(LockedRate),
    FIELD(DoorSysRate), FIELD(DorinfoRateLine), FIELD(DataBits), FIELD(ErrorCorrecting),
    FIELD(Node), FIELD(DropFileKind), FIELD(MinutesLeft), FIELD(LogonTime), FIELD(LogonMinute),
    FIELD(MinutesUsed), FIELD(SecondsLeftText), FIELD(TimeCredits), FIELD(TimeAllowed),
    FIELD(EventTime), FIELD(LocalDisplay), FIELD(PrinterOn), FIELD(PageBell),
    FIELD(CallerAlarm), FIELD(Uploads), FIELD(Downloads), FIELD(DailyDownloadK),
    FIELD(MaxDailyK), FIELD(FilesToday), FIELD(MaxDailyFiles), FIELD(TotalUploadK),
    FIELD(TotalDownloadK), FIELD(MessagesLeft), FIELD(DoorsOpened), FIELD(SysopFirstName),
    FIELD(SysopLastName), FIELD(SysopName), FIELD(DropSysopName), FIELD(DorinfoSysopFirst),
    FIELD(DorinfoSysopLast), FIELD(DropBbsName), FIELD(MainDirectory), FIELD(GenDirectory),
    FIELD(NetworkText), FIELD(AnsiNgText), FIELD(OptionalLastLine), FIELD(LogonTimeText),
    FIELD(LastCallText), FIELD(ConnectionText), FIELD(ErrorCorrectionText),
    FIELD(CallInfoLine10), FIELD(CallInfoLine16), FIELD(CallInfoLine24), FIELD(CallInfoLine27),
    FIELD(CallInfoLine32), FIELD(CallInfoLine34), FIELD(CallInfoLine36), FIELD(TribbsLine15),
    FIELD(UserInfoLine9), FIELD(UserInfoLine11), FIELD(UserInfoLine12), FIELD(UserInfoLine13),
    FIELD(UserInfoLine16), FIELD(UserInfoLine17), FIELD(UserInfoLine18), FIELD(SfDoorsLine8),
    FIELD(SfDoorsLine9), FIELD(AnsiText), FIELD(LogonSeconds), FIELD(SfDoorsLine16),
    FIELD(SfDoorsLine17), FIELD(SfDoorsLine18), FIELD(SfDoorsLine19), FIELD(SfDoorsLine20),
    FIELD(SfDoorsLine22), FIELD(SfDoorsLine23), FIELD(SfDoorsLine25),
};
#undef FIELD

}  // namespace

std::vector<std::string> With(std::vector<std::string> base, const LineEdits& edits) {
    for (const auto& [line, text] : edits) {
        if (base.size() < static_cast<size_t>(line)) base.resize(line);
        base[line - 1] = text;
    }
    return base;
}

std::vector<std::string> FirstLines(const std::vector<std::string>& base, size_t n) {
    return {base.begin(), base.begin() + static_cast<std::ptrdiff_t>(std::min(n, base.size()))};
}

DropFileTest::DropFileTest() {
    char templ[] = "/tmp/dropfile-test-XXXXXX";
    dir = ::mkdtemp(templ);
    oldCwd_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
}

DropFileTest::~DropFileTest() {
    std::filesystem::current_path(oldCwd_);
    std::filesystem::remove_all(dir);
}

void DropFileTest::PutLines(const std::string& name, const std::vector<std::string>& lines) const {
    PutBytes(name, files::JoinCrLf(lines));
}

void DropFileTest::PutBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
}

std::string DropFileTest::GetBytes(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void DropFileTest::ReadAsStartUp(const std::string& name) {
    Door.DropFilePath = Path(name);
    const DropFormat* format = FindDropFormatByPath(dropfile::Upper(Door.DropFilePath));
    ASSERT_NE(format, nullptr) << name;
    format->read();
}

void DropFileTest::SettleLocalMode() { Caller.LocalMode = Caller.ConnectRate == "LOCAL" ? 1 : 0; }

void DropFileTest::WriteAsShutdown() {
    const DropFormat* format = FindDropFormatByKind(Caller.DropFileKind);
    ASSERT_NE(format, nullptr);
    ASSERT_NE(format->write, nullptr);
    format->write();
}

void DropFileTest::ExpectFields(const Fields& want) {
    for (const auto& [name, value] : want) {
        auto it = kFields.find(name);
        ASSERT_NE(it, kFields.end()) << "no such field in the test table: " << name;
        EXPECT_EQ(it->second(Caller), value) << name;
    }
}

// ---- The runners -----------------------------------------------------------

TEST_P(FormatCaseTest, ReadsAndWritesBack) {
    const FormatCase& fc = GetParam();
    PutLines(fc.file, fc.lines);
    for (const auto& [name, lines] : fc.beside) PutLines(name, lines);
    if (fc.before) fc.before(*this);

    ReadAsStartUp(fc.file);
    SettleLocalMode();
    ExpectFields(fc.read);

    if (fc.length == 0) {
        const DropFormat* format = FindDropFormatByKind(Caller.DropFileKind);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->write, nullptr) << "this format is never written back";
        return;
    }
    Door.TimeLeft = Caller.MinutesLeft;
    if (fc.session) fc.session();
    WriteAsShutdown();

    std::vector<std::string> want = fc.lines;
    want.resize(fc.length);
    want = With(want, fc.changed);
    // Byte for byte: every line CR LF ended, nothing after the last.
    std::string bytes = GetBytes(fc.file);
    EXPECT_EQ(files::SplitLines(bytes), want);
    EXPECT_EQ(bytes, files::JoinCrLf(want));
    for (const auto& [name, lines] : fc.beside)
        EXPECT_EQ(GetBytes(name), files::JoinCrLf(lines)) << name << " must be left alone";
}

TEST_P(FaultCaseTest, EndsInDoorFaultWithTheFileUntouched) {
    const FaultCase& fc = GetParam();
    PutLines(fc.file, fc.lines);
    if (fc.before) fc.before(*this);
    const std::string before = GetBytes(fc.file);
    try {
        ReadAsStartUp(fc.file);
        ADD_FAILURE() << "the reader returned";
    } catch (const DoorFault& f) {
        EXPECT_EQ(f.Number(), fc.number);
        EXPECT_EQ(f.Place(), fc.place);
    }
    EXPECT_EQ(GetBytes(fc.file), before);
}
