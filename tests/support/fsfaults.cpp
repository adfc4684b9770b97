// File-system faults for tests, put in front of the C library with LD_PRELOAD and chosen by
// environment variables (any value turns one on):
//   TOLLVANE_FAULT_NO_LINK       link() and linkat() fail with EPERM, as on vfat and exFAT
//   TOLLVANE_FAULT_NO_RENAMEAT2  renameat2() fails with EINVAL, as where RENAME_NOREPLACE is unknown
//   TOLLVANE_FAULT_FOLDER_SYNC   fsync() of a folder fails with EIO, as on a failing disk

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool faultOn(const char *name)
{
    return std::getenv(name) != nullptr;
}

template<typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

// Declared as the C library declares them: noexcept (its __THROW in C++), but fsync, a cancellation
// point, without.
extern "C" {

int link(const char *from, const char *to) noexcept
{
    if (faultOn("TOLLVANE_FAULT_NO_LINK")) {
        errno = EPERM;
        return -1;
    }
    return next<int (*)(const char *, const char *)>("link")(from, to);
}

int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) noexcept
{
    if (faultOn("TOLLVANE_FAULT_NO_LINK")) {
        errno = EPERM;
        return -1;
    }
    return next<int (*)(int, const char *, int, const char *, int)>("linkat")(fromFolder, from, toFolder, to, flags);
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags) noexcept
{
    if (faultOn("TOLLVANE_FAULT_NO_RENAMEAT2")) {
        errno = EINVAL;
        return -1;
    }
    return next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2")(fromFolder, from, toFolder,
                                                                                          to, flags);
}

int fsync(int fd)
{
    struct stat status{};
    if (faultOn("TOLLVANE_FAULT_FOLDER_SYNC") && ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EIO;
        return -1;
    }
    return next<int (*)(int)>("fsync")(fd);
}

} // extern "C"
