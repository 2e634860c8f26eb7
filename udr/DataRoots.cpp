#include "DataRoots.h"

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fstream>

#include <sys/stat.h>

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
