#pragma once
// Where the server-side file routines may act: below the data roots configured for the
// server. Plain C++ (the plugin runs inside the Firebird process and links no Qt).
//
// Configuration file: $RDRENDO_UDR_CONFIG when the server process has it, else
// /etc/tormea/rdrendo_udr.conf. Lines "DataRoot=/absolute/folder" (any number);
// blank lines and lines starting with "#" or ";" are ignored. Without a file or without
// roots every path is refused. The file is read on every call, so a change needs no
// server restart.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rdr::udr {

/// The configuration file the routines read.
std::filesystem::path configFile();

/// Canonical data roots listed in the file (roots that do not exist are left out).
std::vector<std::filesystem::path> readDataRoots(const std::filesystem::path &file);

/// The canonical form of an absolute path, resolved component by component as the
/// kernel walks it: every symbolic link that exists is followed (also one reached after
/// a component that does not exist and a ".."), "." and ".." removed. Nothing for a
/// relative or empty path, a link loop, or a path that continues below a file.
std::optional<std::filesystem::path> canonicalPath(const std::string &path);

/// The canonical form of path when it lies strictly below one of the roots (or equals
/// one, when allowRoot); nothing otherwise, including ".." escapes and symbolic links
/// that lead out.
std::optional<std::filesystem::path> resolveBelowRoots(const std::string &path,
                                                       const std::vector<std::filesystem::path> &roots,
                                                       bool allowRoot = false);

/// An open file descriptor, closed with its holder.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd &operator=(Fd &&other) noexcept;
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd();
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

/// A path below a data root, opened as far as its last component: the folder that
/// holds it, and its name there (empty when the path names the root itself).
struct BeneathPath
{
    Fd folder;
    std::string name;
};

/// Opens the folder of path's last component below one of the roots without a window
/// between checking and using: the root is opened, then every folder on the way
/// relative to the one before it with O_NOFOLLOW|O_DIRECTORY, so that a symbolic link
/// anywhere (also one that stays inside the root) or a folder swapped for one while the
/// walk runs ends it. ".." steps back to the folder already opened before it, never
/// above the root. The caller then acts on name relative to folder (openat with
/// O_NOFOLLOW, unlinkat, renameat...), never through the path again.
///
/// createFolders makes the missing folders on the way (mode 0770 at most), but only
/// after the last "..": a refused path leaves nothing behind. Nothing, with *error
/// set, when the path is not absolute or below no root (EXDEV), a component is a link
/// (ELOOP or ENOTDIR) or no folder (ENOTDIR), or a folder is missing (ENOENT; one that
/// a later ".." steps out of again gives EXDEV); allowRoot accepts
/// the root itself (an empty name).
std::optional<BeneathPath> openBeneath(const std::string &path, const std::vector<std::filesystem::path> &roots,
                                       bool allowRoot, bool createFolders, int *error = nullptr);

} // namespace rdr::udr
