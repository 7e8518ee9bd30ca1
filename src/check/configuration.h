// The command line and the configuration as start-up and the game read
// them: the configuration's lines, the questions per day, and where they
// (or the host) put the node's drop file.
#pragma once
#include <optional>
#include <string>

#include "check/report.h"
#include "dropfile/formats.h"
#include "os/system.h"
#include "zudezu/commandline.h"

namespace check {

// The node's drop file: the path with the placeholders filled in, as the
// sysop or the host wrote it, the setting that gave it, and its format.
struct NodeDropFile {
    std::string path;
    std::string setting;  // "brimval.cfg line 1", "--dropfile", "BBSDEV_DRP"
    const DropFormat* format = nullptr;
};

// Reports what start-up and the game would fail on. The drop file, when the
// session has one and its name is one the door reads.
std::optional<NodeDropFile> CheckConfiguration(const commandline::Arguments& Arguments,
                                               System& Os, Report& Found);

}  // namespace check
