// File routines of the server: folder and file operations, canonical names, files to
// and from blobs. All act only below the configured data roots (DataRoots.h): every path
// is walked from the opened root without following links, and the routine acts on the
// last component relative to the folder so opened. A path outside the roots, or through
// a link, gives the false result without touching the disk.

#include "DataRoots.h"
#include "Udr.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace rdr::udr;

namespace {

std::string upper(std::string_view s)
{
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    while (!r.empty() && r.back() == ' ')
        r.pop_back();
    return r;
}

std::string systemError(const std::string &what, int error)
{
    return what + ": " + std::strerror(error);
}

/// Files the routines make are for the server's user and group only.
constexpr mode_t kFileModeMask = 0660;
constexpr mode_t kFolderMode = 0770;

/// A new file beside a target in an opened folder, replacing the target atomically
/// when committed (renameat within that folder). The temporary file gets a unique name
/// and is created exclusively without following links (O_EXCL|O_NOFOLLOW), so
/// concurrent writers of one target never share it and a link beside the target never
/// redirects the write; the last writer's whole file wins.
class ReplacingFile
{
public:
    ReplacingFile(int folder, std::string name, std::string shown, mode_t mode)
        : m_folder(folder), m_name(std::move(name)), m_shown(std::move(shown))
    {
        std::random_device random;
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            std::string temp = "." + m_name + ".rdrendo-";
            for (int i = 0; i < 8; ++i)
                temp += letters[random() % (sizeof letters - 1)];
            m_fd = ::openat(m_folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (m_fd >= 0)
                m_temp = std::move(temp);
            else if (errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            throw std::runtime_error(systemError("cannot create a file beside " + m_shown, errno));
        if (::fchmod(m_fd, mode & kFileModeMask) != 0)
            throw std::runtime_error(systemError("cannot set the permissions of a file beside " + m_shown, errno));
    }
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;
    ~ReplacingFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_temp.empty())
            ::unlinkat(m_folder, m_temp.c_str(), 0);
    }

    void write(const char *data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw std::runtime_error(systemError("writing " + m_shown + " failed", errno));
            data += n;
            size -= size_t(n);
        }
    }

    /// Copies the rest of an open file descriptor.
    void copyFrom(int source)
    {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = ::read(source, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw std::runtime_error(systemError("reading the source of " + m_shown + " failed", errno));
            if (n == 0)
                return;
            write(buffer.data(), size_t(n));
        }
    }

    /// Makes the content durable, then puts it in place of the target, and makes the
    /// rename durable too (write-back errors of network file systems appear only here).
    void commit()
    {
        if (::fsync(m_fd) != 0)
            throw std::runtime_error(systemError("writing " + m_shown + " failed", errno));
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            throw std::runtime_error(systemError("writing " + m_shown + " failed", errno));
        if (::renameat(m_folder, m_temp.c_str(), m_folder, m_name.c_str()) != 0)
            throw std::runtime_error(systemError("cannot replace " + m_shown, errno));
        m_temp.clear();
        // The walk's descriptor only names the folder; fsync needs one opened for reading.
        const Fd dir(::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir)
            throw std::runtime_error(systemError("cannot open the folder of " + m_shown, errno));
        if (::fsync(dir.get()) != 0)
            throw std::runtime_error(systemError("writing the folder of " + m_shown + " failed", errno));
    }

private:
    int m_folder;
    std::string m_name, m_shown, m_temp;
    int m_fd = -1;
};

/// The path from the caller (CP932) as the server's file name (UTF-8).
std::string serverPath(std::string_view sjisPath)
{
    return cp932ToUtf8(sjisPath);
}

/// The folder of the path's last component below the data roots, walked without
/// following links (DataRoots.h); nothing when the path is refused or a folder on the
/// way is missing (*error tells which).
std::optional<BeneathPath> beneath(const std::string &path, bool allowRoot = false, bool createFolders = false,
                                   int *error = nullptr)
{
    return openBeneath(path, readDataRoots(configFile()), allowRoot, createFolders, error);
}

/// The status of name in folder, the name itself (a link is not followed).
std::optional<struct stat> statAt(const BeneathPath &at)
{
    struct stat st{};
    if (::fstatat(at.folder.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return st;
}

/// Opens a regular file for reading: a link, a folder or a device is refused, and a
/// FIFO never blocks the server.
Fd openRegularFile(const BeneathPath &at, struct stat &st)
{
    Fd fd(::openat(at.folder.get(), at.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fd();
    return fd;
}

/// The canonical form of a path below the roots, for the short name only: it opens
/// nothing, so the links it resolves cannot carry a read or a write anywhere.
std::optional<fs::path> canonicalBelowRoots(std::string_view sjisPath)
{
    return resolveBelowRoots(serverPath(sjisPath), readDataRoots(configFile()), true);
}

/// DEXIST, MKDIR, RMDIR on a folder; true on success.
bool directoryOperation(const std::string &mode, std::string_view sjisPath)
{
    const std::string path = serverPath(sjisPath);
    if (mode == "DEXIST") {
        const auto at = beneath(path, true);
        if (!at)
            return false;
        if (at->name.empty())
            return true; // the root itself
        const auto st = statAt(*at);
        return st && S_ISDIR(st->st_mode);
    }
    if (mode == "MKDIR") {
        const auto at = beneath(path, false, true);
        if (!at)
            return false;
        if (::mkdirat(at->folder.get(), at->name.c_str(), kFolderMode) != 0 && errno != EEXIST)
            return false;
        const auto st = statAt(*at);
        return st && S_ISDIR(st->st_mode);
    }
    if (mode == "RMDIR") {
        // Only an empty folder, as the client's own folder removal does; a link is no
        // folder (unlinkat never follows one).
        const auto at = beneath(path);
        return at && ::unlinkat(at->folder.get(), at->name.c_str(), AT_REMOVEDIR) == 0;
    }
    return false;
}

/// FEXIST, FCOPY (replacing the target), FDEL; true on success.
bool fileOperation(const std::string &mode, std::string_view sjisPath1, std::string_view sjisPath2)
{
    const std::string path1 = serverPath(sjisPath1);
    const auto source = beneath(path1);
    if (!source)
        return false;
    if (mode == "FEXIST") {
        const auto st = statAt(*source);
        return st && S_ISREG(st->st_mode);
    }
    if (mode == "FDEL") {
        // unlinkat never follows a link; a folder is refused without AT_REMOVEDIR.
        const auto st = statAt(*source);
        return st && S_ISREG(st->st_mode) && ::unlinkat(source->folder.get(), source->name.c_str(), 0) == 0;
    }
    if (mode == "FCOPY") {
        const std::string path2 = serverPath(sjisPath2);
        const auto target = beneath(path2);
        if (!target)
            return false;
        struct stat st{};
        const Fd in = openRegularFile(*source, st);
        if (!in)
            return false;
        if (const auto existing = statAt(*target)) {
            // A folder, a link or the source itself is never replaced.
            if (!S_ISREG(existing->st_mode) || (existing->st_dev == st.st_dev && existing->st_ino == st.st_ino))
                return false;
        }
        // Copy beside the target, then rename: readers never see a half-written file.
        try {
            ReplacingFile copy(target->folder.get(), target->name, path2, st.st_mode);
            copy.copyFrom(in.get());
            copy.commit();
        } catch (const std::exception &) {
            return false;
        }
        return true;
    }
    return false;
}

} // namespace

// CREATE PROCEDURE DIRECTORYTEST (MODE VARCHAR(10), FILEPATH1 VARCHAR(1024))
// RETURNS (WBOOL INTEGER) EXTERNAL NAME 'rdrendo_udr!directoryTest' ENGINE UDR;
FB_UDR_BEGIN_PROCEDURE(directoryTest)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(20, CsSjis0208), mode)
        (FB_INTL_VARCHAR(2048, CsSjis0208), filePath1)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTEGER, wbool)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        guardRoutine(status, "DIRECTORYTEST", [&] {
            out->wboolNull = FB_FALSE;
            out->wbool = (!in->modeNull && !in->filePath1Null
                          && directoryOperation(upper(view(in->mode)), view(in->filePath1)))
                             ? 1 : 0;
        });
    }

    FB_UDR_FETCH_PROCEDURE
    {
        return std::exchange(pending, false);
    }

    bool pending = true;
FB_UDR_END_PROCEDURE

// CREATE PROCEDURE FILEOPERATION (MODE VARCHAR(10), FILEPATH1 VARCHAR(1024), FILEPATH2 VARCHAR(1024))
// RETURNS (WBOOL INTEGER) EXTERNAL NAME 'rdrendo_udr!fileOperation' ENGINE UDR;
FB_UDR_BEGIN_PROCEDURE(fileOperation)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(20, CsSjis0208), mode)
        (FB_INTL_VARCHAR(2048, CsSjis0208), filePath1)
        (FB_INTL_VARCHAR(2048, CsSjis0208), filePath2)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTEGER, wbool)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        guardRoutine(status, "FILEOPERATION", [&] {
            out->wboolNull = FB_FALSE;
            const std::string_view path2 = in->filePath2Null ? std::string_view() : view(in->filePath2);
            out->wbool = (!in->modeNull && !in->filePath1Null
                          && fileOperation(upper(view(in->mode)), view(in->filePath1), path2))
                             ? 1 : 0;
        });
    }

    FB_UDR_FETCH_PROCEDURE
    {
        return std::exchange(pending, false);
    }

    bool pending = true;
FB_UDR_END_PROCEDURE

// CREATE PROCEDURE LONGTOSHORTFILENAME (LONGNAME VARCHAR(1024))
// RETURNS (SHORTNAME VARCHAR(1024)) EXTERNAL NAME 'rdrendo_udr!longToShortFileName' ENGINE UDR;
// Linux has no 8.3 names: the short form is the canonical absolute path. Outside the
// data roots the disk is not consulted and the path is only normalised.
FB_UDR_BEGIN_PROCEDURE(longToShortFileName)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(2048, CsSjis0208), longName)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTL_VARCHAR(2048, CsSjis0208), shortName)
    );

    FB_UDR_EXECUTE_PROCEDURE
    {
        guardRoutine(status, "LONGTOSHORTFILENAME", [&] {
            out->shortNameNull = in->longNameNull;
            if (in->longNameNull)
                return;
            const std::string path = cp932ToUtf8(view(in->longName));
            std::string result = path;
            if (const auto p = canonicalBelowRoots(view(in->longName)))
                result = p->string();
            else if (!path.empty() && path[0] == '/')
                result = fs::path(path).lexically_normal().string();
            assign(out->shortName, utf8ToCp932(result));
        });
    }

    FB_UDR_FETCH_PROCEDURE
    {
        return std::exchange(pending, false);
    }

    bool pending = true;
FB_UDR_END_PROCEDURE

// CREATE FUNCTION SP_FILETOBLOB (FILEPATH VARCHAR(1024)) RETURNS BLOB SUB_TYPE BINARY
// EXTERNAL NAME 'rdrendo_udr!fileToBlob' ENGINE UDR;
// NULL when the path is refused or names no readable file.
FB_UDR_BEGIN_FUNCTION(fileToBlob)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(2048, CsSjis0208), filePath)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_BLOB, content)
    );

    FB_UDR_EXECUTE_FUNCTION
    {
        guardRoutine(status, "SP_FILETOBLOB", [&] {
            out->contentNull = FB_TRUE;
            if (in->filePathNull)
                return;
            const std::string path = serverPath(view(in->filePath));
            const auto at = beneath(path);
            if (!at)
                return;
            struct stat st{};
            const Fd file = openRegularFile(*at, st);
            if (!file)
                return;
            FbRef<::Firebird::IAttachment> att(context->getAttachment(status));
            FbRef<::Firebird::ITransaction> tra(context->getTransaction(status));
            FbRef<::Firebird::IBlob> blob(att->createBlob(status, tra.get(), &out->content, 0, nullptr));
            std::vector<char> buffer(65535);
            for (;;) {
                const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    throw std::runtime_error(systemError("reading " + path + " failed", errno));
                if (got == 0)
                    break;
                blob->putSegment(status, unsigned(got), buffer.data());
            }
            blob.end([&](::Firebird::IBlob *b) { b->close(status); });
            out->contentNull = FB_FALSE;
        });
    }
FB_UDR_END_FUNCTION

// CREATE FUNCTION SP_BLOBTOFILE (FILEPATH VARCHAR(1024), CONTENT BLOB SUB_TYPE BINARY)
// RETURNS INTEGER EXTERNAL NAME 'rdrendo_udr!blobToFile' ENGINE UDR;
// 1 when the file was written (replacing it), 0 when the path is refused.
FB_UDR_BEGIN_FUNCTION(blobToFile)
    FB_UDR_MESSAGE(InMessage,
        (FB_INTL_VARCHAR(2048, CsSjis0208), filePath)
        (FB_BLOB, content)
    );
    FB_UDR_MESSAGE(OutMessage,
        (FB_INTEGER, written)
    );

    FB_UDR_EXECUTE_FUNCTION
    {
        guardRoutine(status, "SP_BLOBTOFILE", [&] {
            out->writtenNull = FB_FALSE;
            out->written = 0;
            if (in->filePathNull)
                return;
            const std::string path = serverPath(view(in->filePath));
            int error = 0;
            const auto at = beneath(path, false, false, &error);
            if (!at) {
                // A missing folder is the caller's mistake to hear about; a refused path
                // (outside the roots, through a link) only gives 0.
                if (error == ENOENT)
                    throw std::runtime_error(systemError("cannot write " + path, error));
                return;
            }
            // The permissions of the file it replaces (never more than the server's user
            // and group), or those of a new file; a folder or a link is never replaced.
            mode_t mode = kFileModeMask;
            if (const auto existing = statAt(*at)) {
                if (!S_ISREG(existing->st_mode))
                    return;
                mode = existing->st_mode;
            }
            ReplacingFile file(at->folder.get(), at->name, path, mode);
            if (!in->contentNull) {
                FbRef<::Firebird::IAttachment> att(context->getAttachment(status));
                FbRef<::Firebird::ITransaction> tra(context->getTransaction(status));
                FbRef<::Firebird::IBlob> blob(att->openBlob(status, tra.get(), &in->content, 0, nullptr));
                std::vector<char> buffer(65535);
                for (;;) {
                    unsigned got = 0;
                    const int rc = blob->getSegment(status, unsigned(buffer.size()), buffer.data(), &got);
                    if (rc == ::Firebird::IStatus::RESULT_NO_DATA)
                        break;
                    file.write(buffer.data(), got);
                }
                blob.end([&](::Firebird::IBlob *b) { b->close(status); });
            }
            file.commit();
            out->written = 1;
        });
    }
FB_UDR_END_FUNCTION
