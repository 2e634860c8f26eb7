#include "DataRoots.h"

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace rdr::udr {

fs::path configFile()
{
    if (const char *env = std::getenv("RDRENDO_UDR_CONFIG"); env && *env)
        return fs::path(env);
    return fs::path("/etc/tormea/rdrendo_udr.conf");
}

namespace {

std::string trimmed(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool isBelowOrEqual(const fs::path &p, const fs::path &root, bool &equal)
{
    auto pi = p.begin();
    for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi) {
        if (ri->empty())
            continue; // trailing separator of the root
        if (pi == p.end() || *pi != *ri)
            return false;
    }
    equal = (pi == p.end()) || (std::next(pi) == p.end() && pi->empty());
    return true;
}

} // namespace

std::vector<fs::path> readDataRoots(const fs::path &file)
{
    std::vector<fs::path> roots;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos || trimmed(line.substr(0, eq)) != "DataRoot")
            continue;
        const std::string value = trimmed(line.substr(eq + 1));
        std::error_code ec;
        if (value.empty() || value[0] != '/' || !fs::is_directory(value, ec))
            continue;
        const fs::path root = fs::canonical(value, ec);
        if (!ec && root != root.root_path()) // "/" as a root would open the whole disk
            roots.push_back(root);
    }
    return roots;
}

std::optional<fs::path> canonicalPath(const std::string &path)
{
    if (path.empty() || path[0] != '/')
        return std::nullopt;
    // Resolved one component at a time, as the kernel does: a symbolic link is followed
    // wherever it stands, also after a component that does not exist yet and a ".."
    // that leads back out of it (weakly_canonical stops resolving at the first missing
    // component, and a later lexical "missing/.." would hide a link behind it).
    std::deque<std::string> todo;
    for (const fs::path &c : fs::path(path).relative_path())
        todo.push_back(c.string());
    fs::path resolved("/");
    bool missing = false; // resolved names something that does not exist
    int links = 0;
    while (!todo.empty()) {
        const std::string c = std::move(todo.front());
        todo.pop_front();
        if (c.empty() || c == ".")
            continue;
        if (c == "..") {
            resolved = resolved.parent_path();
            if (missing) {
                struct stat st{};
                missing = ::lstat(resolved.c_str(), &st) != 0;
            }
            continue;
        }
        fs::path next = resolved / c;
        if (!missing) {
            struct stat st{};
            if (::lstat(next.c_str(), &st) == 0) {
                if (S_ISLNK(st.st_mode)) {
                    if (++links > 40) // ELOOP, as the kernel counts
                        return std::nullopt;
                    std::error_code ec;
                    const fs::path target = fs::read_symlink(next, ec);
                    if (ec)
                        return std::nullopt;
                    std::vector<std::string> parts;
                    for (const fs::path &t : target.relative_path())
                        parts.push_back(t.string());
                    todo.insert(todo.begin(), parts.begin(), parts.end());
                    if (target.is_absolute())
                        resolved = "/";
                    continue;
                }
                if (!S_ISDIR(st.st_mode) && !todo.empty()) {
                    // A file in the middle of a path: nothing can lie below it.
                    return std::nullopt;
                }
            } else if (errno == ENOENT) {
                missing = true;
            } else {
                return std::nullopt;
            }
        }
        resolved = std::move(next);
    }
    return resolved;
}

Fd &Fd::operator=(Fd &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

/// The path's components, without empty ones and ".".
std::vector<std::string> components(const std::string &path)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(begin, end - begin);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        begin = end + 1;
    }
    return parts;
}

/// The components of path after root's, when path starts with them.
std::optional<std::vector<std::string>> belowRoot(const std::vector<std::string> &path, const fs::path &root)
{
    const std::vector<std::string> rootParts = components(root.string());
    if (rootParts.size() > path.size() || !std::equal(rootParts.begin(), rootParts.end(), path.begin()))
        return std::nullopt;
    return std::vector<std::string>(path.begin() + std::ptrdiff_t(rootParts.size()), path.end());
}

// An O_PATH descriptor is enough to walk on, and needs only the right to pass a folder.
constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::optional<BeneathPath> fail(int *error, int code)
{
    if (error)
        *error = code;
    return std::nullopt;
}

} // namespace

std::optional<BeneathPath> openBeneath(const std::string &path, const std::vector<fs::path> &roots, bool allowRoot,
                                       bool createFolders, int *error)
{
    if (path.empty() || path[0] != '/')
        return fail(error, EXDEV);
    const std::vector<std::string> parts = components(path);
    const fs::path *root = nullptr;
    std::vector<std::string> rest;
    for (const fs::path &r : roots) {
        if (auto below = belowRoot(parts, r)) {
            root = &r;
            rest = std::move(*below);
            break;
        }
    }
    if (!root)
        return fail(error, EXDEV);
    // A ".." that would climb above the root refuses the path before anything is
    // opened or made.
    long depth = 0;
    size_t lastDotDot = 0; // 1 + index of the last "..", 0 without one
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == "..") {
            if (--depth < 0)
                return fail(error, EXDEV);
            lastDotDot = i + 1;
        } else {
            ++depth;
        }
    }

    // The configured root itself is trusted as the administrator wrote it.
    std::vector<std::pair<Fd, std::string>> walked;
    walked.emplace_back(Fd(::open(root->c_str(), kWalkFlags & ~O_NOFOLLOW)), std::string());
    if (!walked.back().first)
        return fail(error, errno);
    for (size_t i = 0; i < rest.size(); ++i) {
        const std::string &c = rest[i];
        if (c == "..") {
            walked.pop_back(); // back to the folder opened before, never reopened by name
            continue;
        }
        const bool last = i + 1 == rest.size();
        if (last)
            break; // the caller acts on the last component itself
        const int parent = walked.back().first.get();
        int fd = ::openat(parent, c.c_str(), kWalkFlags);
        if (fd < 0 && errno == ENOENT && createFolders && i >= lastDotDot) {
            if (::mkdirat(parent, c.c_str(), 0770) != 0 && errno != EEXIST)
                return fail(error, errno);
            fd = ::openat(parent, c.c_str(), kWalkFlags);
        }
        if (fd < 0) {
            // A missing folder that a later ".." would step out of again is a path
            // that leads nowhere, refused as such rather than reported missing.
            return fail(error, errno == ENOENT && i < lastDotDot ? EXDEV : errno);
        }
        walked.emplace_back(Fd(fd), c);
    }
    BeneathPath result;
    if (!rest.empty() && rest.back() != "..") {
        result.name = rest.back();
        result.folder = std::move(walked.back().first);
        return result;
    }
    // The path ends at a folder already walked (the root, or one ".." above the last).
    if (walked.size() == 1) {
        if (!allowRoot)
            return fail(error, EXDEV);
        result.folder = std::move(walked.back().first);
        return result;
    }
    result.name = walked.back().second;
    walked.pop_back();
    result.folder = std::move(walked.back().first);
    return result;
}

std::optional<fs::path> resolveBelowRoots(const std::string &path, const std::vector<fs::path> &roots, bool allowRoot)
{
    const auto p = canonicalPath(path);
    if (!p)
        return std::nullopt;
    for (const fs::path &root : roots) {
        bool equal = false;
        if (isBelowOrEqual(*p, root, equal) && (!equal || allowRoot))
            return p;
    }
    return std::nullopt;
}

} // namespace rdr::udr
