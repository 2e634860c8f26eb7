// File routines of the server: folder and file operations, canonical names, files to
// and from blobs. All act only below the configured data roots (DataRoots.h); a path
// outside them gives the false result without touching the disk.

#include "DataRoots.h"
#include "Udr.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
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

/// A new file beside a target, replacing it atomically when committed. The temporary
/// file gets a unique name and is created exclusively (O_EXCL also refuses a symbolic
/// link planted at the name), so concurrent writers of one target never share it and a
/// link beside the target never redirects the write; the last writer's whole file wins.
class ReplacingFile
{
public:
    ReplacingFile(const fs::path &target, mode_t mode)
        : m_target(target)
    {
        std::string name = (target.parent_path() / ("." + target.filename().string() + ".rdrendo-XXXXXX")).string();
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd < 0)
            throw std::runtime_error(systemError("cannot create a file beside " + target.string(), errno));
        m_temp = name;
        ::fchmod(m_fd, mode);
    }
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;
    ~ReplacingFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_temp.empty())
            ::unlink(m_temp.c_str());
    }

    void write(const char *data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw std::runtime_error(systemError("writing " + m_target.string() + " failed", errno));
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
                throw std::runtime_error(systemError("reading the source of " + m_target.string() + " failed", errno));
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
            throw std::runtime_error(systemError("writing " + m_target.string() + " failed", errno));
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            throw std::runtime_error(systemError("writing " + m_target.string() + " failed", errno));
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
            throw std::runtime_error(systemError("cannot replace " + m_target.string(), errno));
        m_temp.clear();
        const int dir = ::open(m_target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            throw std::runtime_error(systemError("cannot open the folder of " + m_target.string(), errno));
        const int rc = ::fsync(dir);
        const int error = errno;
        ::close(dir);
        if (rc != 0)
            throw std::runtime_error(systemError("writing the folder of " + m_target.string() + " failed", error));
    }

private:
    fs::path m_target;
    std::string m_temp;
    int m_fd = -1;
};

/// Permission bits for a file that replaces target: those of the file it replaces, or
/// of a freshly created file.
mode_t replacementMode(const fs::path &target)
{
    struct stat st{};
    if (::stat(target.c_str(), &st) == 0)
        return st.st_mode & 07777;
    return 0644;
}

std::optional<fs::path> allowed(std::string_view sjisPath, bool allowRoot = false)
{
    return resolveBelowRoots(cp932ToUtf8(sjisPath), readDataRoots(configFile()), allowRoot);
}

/// DEXIST, MKDIR, RMDIR on a folder; true on success.
bool directoryOperation(const std::string &mode, std::string_view sjisPath)
{
    std::error_code ec;
    if (mode == "DEXIST") {
        const auto p = allowed(sjisPath, true);
        return p && fs::is_directory(*p, ec);
    }
    const auto p = allowed(sjisPath);
    if (!p)
        return false;
    if (mode == "MKDIR") {
        fs::create_directories(*p, ec);
        return fs::is_directory(*p, ec);
    }
    if (mode == "RMDIR") {
        // Only an empty folder, as the client's own folder removal does.
        if (!fs::is_directory(fs::symlink_status(*p, ec)))
            return false;
        return fs::remove(*p, ec) && !ec;
    }
    return false;
}

/// FEXIST, FCOPY (replacing the target), FDEL; true on success.
bool fileOperation(const std::string &mode, std::string_view sjisPath1, std::string_view sjisPath2)
{
    std::error_code ec;
    const auto p1 = allowed(sjisPath1);
    if (!p1)
        return false;
    if (mode == "FEXIST")
        return fs::is_regular_file(*p1, ec);
    if (mode == "FDEL")
        return fs::is_regular_file(fs::symlink_status(*p1, ec)) && fs::remove(*p1, ec) && !ec;
    if (mode == "FCOPY") {
        const auto p2 = allowed(sjisPath2);
        if (!p2 || !fs::is_regular_file(*p1, ec) || fs::is_directory(*p2, ec) || *p1 == *p2)
            return false;
        // Copy beside the target, then rename: readers never see a half-written file.
        const int source = ::open(p1->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (source < 0)
            return false;
        struct stat st{};
        try {
            if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode))
                throw std::runtime_error("not a regular file");
            ReplacingFile copy(*p2, st.st_mode & 07777);
            copy.copyFrom(source);
            copy.commit();
        } catch (const std::exception &) {
            ::close(source);
            return false;
        }
        ::close(source);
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
            if (const auto p = allowed(view(in->longName), true))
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
            const auto p = allowed(view(in->filePath));
            std::error_code ec;
            if (!p || !fs::is_regular_file(*p, ec))
                return;
            std::ifstream file(*p, std::ios::binary);
            if (!file)
                return;
            FbRef<::Firebird::IAttachment> att(context->getAttachment(status));
            FbRef<::Firebird::ITransaction> tra(context->getTransaction(status));
            FbRef<::Firebird::IBlob> blob(att->createBlob(status, tra.get(), &out->content, 0, nullptr));
            std::vector<char> buffer(65535);
            while (file) {
                file.read(buffer.data(), std::streamsize(buffer.size()));
                const auto got = file.gcount();
                if (got > 0)
                    blob->putSegment(status, unsigned(got), buffer.data());
            }
            if (file.bad())
                throw std::runtime_error("reading " + p->string() + " failed");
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
            const auto p = allowed(view(in->filePath));
            std::error_code ec;
            if (!p || fs::is_directory(*p, ec))
                return;
            ReplacingFile file(*p, replacementMode(*p));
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
