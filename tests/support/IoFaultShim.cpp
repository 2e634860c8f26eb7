// A preloaded library that makes chosen file system calls fail, for tests of what the
// program does when the disk or the network file system reports an error (Linux has
// no other way to make a real sync fail on demand). Inert unless RDR_IOFAULT is set:
//
//   RDR_IOFAULT        comma-separated calls to fail: "fsync" (fsync and fdatasync of
//                      a regular file), "dirsync" (fsync of a folder), "write" (write
//                      to a regular file), "create" (open with O_CREAT)
//   RDR_IOFAULT_PATH   only descriptors whose path contains this text (required)
//   RDR_IOFAULT_ERRNO  the error number to report: "EIO" (default), "ENOSPC" or a number
//   RDR_IOFAULT_SIGNAL instead of failing the first such call, the process sends itself
//                      this signal (a number) and the call goes on: a Ctrl-C or a
//                      SIGTERM that arrives at that very moment
//
// The variables are read at every call, so a test may change them while it runs.

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool listed(std::string_view list, std::string_view call)
{
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (list.substr(0, comma) == call)
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

int injectedErrno()
{
    const char *e = std::getenv("RDR_IOFAULT_ERRNO");
    if (!e || !*e || std::strcmp(e, "EIO") == 0)
        return EIO;
    if (std::strcmp(e, "ENOSPC") == 0)
        return ENOSPC;
    return std::atoi(e);
}

// Whether call on fd is to fail: calls on regular files, or on folders for "dirsync".
bool shouldFail(int fd, const char *call, bool directory)
{
    const char *calls = std::getenv("RDR_IOFAULT");
    const char *path = std::getenv("RDR_IOFAULT_PATH");
    if (!calls || !path || !*path || !listed(calls, call))
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)))
        return false;
    char link[64];
    char target[PATH_MAX + 1];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, PATH_MAX);
    if (n <= 0)
        return false;
    target[n] = '\0';
    return std::strstr(target, path) != nullptr;
}

// A listed call that is due: fails it (-1 with the injected errno), or with
// RDR_IOFAULT_SIGNAL sends the signal once and lets it go on.
bool inject()
{
    if (const char *sig = std::getenv("RDR_IOFAULT_SIGNAL"); sig && *sig) {
        static bool sent = false;
        if (!sent) {
            sent = true;
            ::kill(::getpid(), std::atoi(sig));
        }
        return false;
    }
    errno = injectedErrno();
    return true;
}

bool shouldFailCreate(const char *pathname, int flags)
{
    const char *calls = std::getenv("RDR_IOFAULT");
    const char *path = std::getenv("RDR_IOFAULT_PATH");
    return (flags & O_CREAT) && pathname && calls && path && *path && listed(calls, "create")
        && std::strstr(pathname, path) != nullptr;
}

template <class F>
F next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    if ((shouldFail(fd, "fsync", false) || shouldFail(fd, "dirsync", true)) && inject())
        return -1;
    return real(fd);
}

__attribute__((visibility("default"))) int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    if ((shouldFail(fd, "fsync", false) || shouldFail(fd, "dirsync", true)) && inject())
        return -1;
    return real(fd);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void *buf, size_t count)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    if (count > 0 && shouldFail(fd, "write", false) && inject())
        return -1;
    return real(fd, buf, count);
}

__attribute__((visibility("default"))) int open(const char *pathname, int flags, ...)
{
    static const auto real = next<int (*)(const char *, int, ...)>("open");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (shouldFailCreate(pathname, flags) && inject())
        return -1;
    return real(pathname, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char *pathname, int flags, ...)
{
    static const auto real = next<int (*)(const char *, int, ...)>("open64");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (shouldFailCreate(pathname, flags) && inject())
        return -1;
    return real(pathname, flags, mode);
}

} // extern "C"
