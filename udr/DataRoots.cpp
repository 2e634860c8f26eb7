#include "DataRoots.h"

#include <cstdlib>
#include <fstream>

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
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(path), ec);
    if (ec)
        return std::nullopt;
    return p.lexically_normal();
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
