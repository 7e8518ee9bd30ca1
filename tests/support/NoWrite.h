// Takes away the right to write a file, or to make new entries in a
// directory, while the object lives: the BBS's node directory or drop file
// as a door running as another user meets it. The tests run as root or as
// an ordinary user; root passes every permission check, so as root the
// file or directory is made immutable (the file system's immutable flag,
// which binds root too and, on a directory, leaves the files already in it
// writable); otherwise its write permission bits are cleared. Locked() says
// whether it took effect (a file system without the flag, or root without
// the capability): a test that needs it skips otherwise.
#pragma once
#include <sys/types.h>

#include <string>

namespace e2e {

class NoWrite {
public:
    explicit NoWrite(const std::string& path);
    ~NoWrite();
    NoWrite(const NoWrite&) = delete;
    NoWrite& operator=(const NoWrite&) = delete;

    bool Locked() const { return locked_; }

private:
    bool SetImmutable(bool on) const;

    std::string path_;
    bool immutable_ = false;
    bool chmodded_ = false;
    mode_t mode_ = 0;
    bool locked_ = false;
};

}  // namespace e2e
