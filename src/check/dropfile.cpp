/*
 * Judges the node's drop file from its path and format alone. A path that is present is tested
 * itself; an absent one moves the question to its directory, where the replacement would be made.
 * The first failing test decides, so a call adds at most one problem.
 */
#include "check/dropfile.h"

#include <cerrno>
#include <string>

#include "check/access.h"
#include "files/files.h"

namespace check {

void CheckDropFile(const NodeDropFile& drop, Report& found) {
    const std::string named = "drop file " + drop.path + " (" + drop.setting + ")";
    const std::string path = files::Resolve(drop.path);
    const std::string dir = files::DirectoryOf(path);
    // A format without a write function is only read, so neither the file nor its directory is
    // asked about writing.
    const bool writtenBack = drop.format->write != nullptr;
    if (Present(path)) {
        if (IsDirectoryPath(path)) {
            found.Problem(named + " is a directory: correct " + drop.setting);
        } else if (const int e = ReadRefusal(path); e != 0) {
            // WriteAdvice words EACCES as a right to write, hence the separate text for reading. A
            // dangling link arrives here as ENOENT and gets the system's own message.
            found.Problem(named + ": " + RunningUser() + " cannot read it: " +
                          (e == EACCES ? "let " + RunningUser() + " read it (its group, chmod g+r)"
                                       : WriteAdvice(e, path, false)));
        } else if (const int w = writtenBack ? WriteRefusal(path) : 0; w != 0) {
            found.Problem(named + ": " + RunningUser() +
                          " cannot write it, so the BBS never gets the caller's time back: " +
                          WriteAdvice(w, path, false));
        }
        return;
    }
    // Not written yet: the BBS writes it when a caller comes in.
    if (!IsDirectoryPath(dir)) {
        found.Problem(named + ": its directory " + dir + " does not exist: make it, or correct " +
                      drop.setting);
        return;
    }
    // For a format that is only read, an existing directory is all that can be asked before the
    // file is there.
    if (!writtenBack) return;
    if (const int e = CreateRefusal(dir); e != 0)
        found.Problem(named + ": " + RunningUser() + " cannot create files in " + DirectoryName(dir) +
                      ", where the door replaces the file at the end of a session: " +
                      WriteAdvice(e, dir, true));
}

}  // namespace check
