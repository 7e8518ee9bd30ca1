#include "display/display.h"
#include "display/utilities.h"
#include "dropfile/getsys.h"
#include "os/doorfault.h"
#include "files/files.h"
#include "zudezu/zudezu.h"

namespace {

[[noreturn]] void DropFileMissing(const std::string& Path, int16_t Tag) {
    ClearScreen(0);
    DisplayText("Error reading System File!!", 12, 0, 0, 0, 19, 20, 0, 0, 0, 0);
    Pause(4);
    RememberFaultText("drop file " + files::Shown(Path) + " not found");
    DoorError(err::FileNotFound, Tag);
}

}  // namespace

void CheckDropFile(const std::string& Path, int16_t Tag) {
    // Something that is there but not a file (a directory, a FIFO) is not
    // missing: the reader refuses it with its own error.
    if (files::Exists(Path) || files::IsDirectory(Path)) return;
    DropFileMissing(Path, Tag);
}

std::string ReadDropFile(const std::string& Path, int16_t Tag, int16_t ReadPlace) {
    // One open for the look and the read.
    if (std::optional<std::string> bytes = files::ReadIfReadable(Path, ReadPlace)) return *bytes;
    // A directory that cannot be opened is refused by the reader, as above.
    if (files::IsDirectory(Path)) return files::ReadAll(Path, ReadPlace);
    DropFileMissing(Path, Tag);
}
