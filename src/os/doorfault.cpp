#include "os/doorfault.h"

#include <cerrno>
#include <cstring>

int16_t ErrorNumberForErrno(int e) {
    switch (e) {
        case ENOENT: return err::FileNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return err::PermissionDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return err::DiskFull;
        case ENOTDIR: return err::PathNotFound;
        case EISDIR:
        case ENXIO: return err::PathFileAccess;
        case ENAMETOOLONG: return err::BadFileName;
        default: return err::DeviceIoError;
    }
}

void RaiseFault(int16_t number, int16_t place, const std::string& what) {
    throw DoorFault(number, place, what);
}

void RaiseErrno(int e, int16_t place, const std::string& what) {
    throw DoorFault(ErrorNumberForErrno(e), place, what + ": " + std::strerror(e));
}
