#include "toolkit/replace.h"

#include <memory>

#include "files/files.h"
#include "os/doorfault.h"

namespace toolkit {

namespace {
files::ReplaceOptions ToolOptions(unsigned newMode, const std::string& stagingDir) {
    files::ReplaceOptions options;
    options.exactPath = true;
    options.inPlace = false;
    options.newMode = static_cast<mode_t>(newMode);
    options.stagingDir = stagingDir;
    return options;
}
}  // namespace

bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error,
                 unsigned newMode, const std::string& stagingDir) {
    try {
        files::WriteAtomic(path, bytes, 0, ToolOptions(newMode, stagingDir));
        return true;
    } catch (const DoorFault& fault) {
        error = std::string("cannot ") + fault.what();
        return false;
    }
}

bool ReplaceFiles(const std::vector<std::string>& paths, const std::vector<std::string>& contents,
                  std::string& error) {
    try {
        std::vector<std::unique_ptr<files::PendingReplace>> pending;
        for (size_t i = 0; i < paths.size(); ++i)
            pending.push_back(std::make_unique<files::PendingReplace>(
                paths[i], contents[i], 0, ToolOptions(0644, "")));
        std::vector<const files::PendingReplace*> committed;
        for (auto& p : pending) {
            p->CommitUnsynced();
            committed.push_back(p.get());
        }
        files::SyncDirectoriesOf(committed);
        return true;
    } catch (const DoorFault& fault) {
        error = std::string("cannot ") + fault.what();
        return false;
    }
}

int SweepLeftovers(const std::string& dir, int minAgeSeconds) {
    return files::RemoveStaleTemporaries(dir, minAgeSeconds);
}

}  // namespace toolkit
