// The real line table: notes the descriptors open when the program starts
// (construct it first), and builds the backend a choice names.
// RERUDIRAR_TELNET=0, read when a socket line is made, marks a host's
// socket as clean already (no telnet). RERUDIRAR_IAC=raw, read once at
// start, says the host passes the door's bytes to a telnet caller without
// doubling 255: every line then sends the PC's character 255 as a blank.
#pragma once
#include <map>
#include <memory>

#include "line/linetable.h"
#include "os/deviceidentity.h"

class InheritedLines : public LineTable {
public:
    InheritedLines();
    HandedOver Inherited(int fd) const override;
    SerialLine& Use(const LineChoice& choice) override;
    // The inherited sockets: a sysop console must be none of them.
    std::vector<int> Sockets() const;
    // Every descriptor open at start, whatever it holds.
    std::vector<int> Descriptors() const;
    // Each of them as the look at start found it.
    const DescriptorLooks& Looks() const { return looks_; }

private:
    void Note(int fd);
    std::map<int, HandedOver> inherited_;
    DescriptorLooks looks_;
    bool rawIac_ = false;
    std::unique_ptr<SerialLine> line_;
    LineChoice current_;
};
