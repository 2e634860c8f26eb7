// The data-root configuration of the UDR module.

#include "DataRoots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;
using namespace rdr::udr;

// Checks three functions on real folder trees: one reads the configured roots, one turns a path
// into its resolved form below a root, and one walks a path and opens it. The resolver follows
// links and judges where they end, while the walk refuses links outright, so the two give
// different answers for similar paths. Each test builds its tree in a temporary folder named after
// the process id and deletes it at the end. Roots are made canonical before use, so expected paths
// still match when the temporary folder is itself reached through a link.
TEST(DataRoots, ConfigListsExistingAbsoluteFoldersOtherThanTheDiskRoot)
{
    const fs::path base = fs::temp_directory_path() / ("udr-roots-" + std::to_string(::getpid()));
    fs::create_directories(base / "a");
    fs::create_directories(base / "b");
    const fs::path config = base / "udr.conf";
    {
        std::ofstream out(config);
        // Two of the five DataRoot lines survive: a, and b once its spaces, carriage return and
        // "b/../b" are tidied. The disk root, the relative and the missing folder are dropped, and
        // Other is ignored although its value is an absolute path.
        out << "# comment\n; comment\n\nDataRoot=" << (base / "a").string() << "\n"
            << "  DataRoot = " << (base / "b/../b").string() << "  \r\n"
            << "DataRoot=/\nDataRoot=relative\nDataRoot=" << (base / "missing").string() << "\nOther=/tmp\n";
    }
    const auto roots = readDataRoots(config);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0], fs::canonical(base / "a"));
    EXPECT_EQ(roots[1], fs::canonical(base / "b"));
    EXPECT_TRUE(readDataRoots(base / "no-such.conf").empty());

    ::setenv("RDRENDO_UDR_CONFIG", config.c_str(), 1);
    EXPECT_EQ(configFile(), config);
    ::unsetenv("RDRENDO_UDR_CONFIG");
    // Without the variable the fixed system path applies, so a value left set would redirect later
    // calls in this process.
    EXPECT_EQ(configFile(), fs::path("/etc/tormea/rdrendo_udr.conf"));

    const auto a = fs::canonical(base / "a");
    // Neither x nor y exists: a path need not be there to be resolved.
    EXPECT_TRUE(resolveBelowRoots((a / "x/y").string(), roots));
    EXPECT_FALSE(resolveBelowRoots(a.string(), roots));
    // The root itself passes only when the third argument allows it, here also with a trailing
    // slash.
    EXPECT_TRUE(resolveBelowRoots(a.string() + "/", roots, true));
    EXPECT_FALSE(resolveBelowRoots(a.string() + "x/y", roots)) << "a sibling with the root's name as prefix";
    EXPECT_FALSE(resolveBelowRoots((a / "../c").string(), roots));
    EXPECT_FALSE(resolveBelowRoots("", roots));
    fs::remove_all(base);
}

TEST(DataRoots, LinksAfterAMissingComponentAndDotDotAreStillResolved)
{
    const fs::path base = fs::temp_directory_path() / ("udr-walk-" + std::to_string(::getpid()));
    // Process ids recur, so a tree left by an aborted run is cleared first; creating the links
    // would fail on it.
    fs::remove_all(base);
    fs::create_directories(base / "root/sub");
    fs::create_directories(base / "outside");
    std::ofstream(base / "outside/secret.txt") << "secret";
    const fs::path root = fs::canonical(base / "root");
    fs::create_directory_symlink(base / "outside", root / "outlink");
    fs::create_directory_symlink(root / "sub", root / "inlink");
    fs::create_symlink(base / "outside/new.txt", root / "dangling"); // leads out to a file not yet there
    fs::create_symlink("loop", root / "loop");
    const std::vector<fs::path> roots{root};

    struct Case
    {
        std::string path;
        std::optional<fs::path> expected; // nothing: refused
    };
    // Cutting "nonexist/.." out as text leaves "outlink/secret.txt", which still has to be looked
    // up as a link and leads outside. With inlink the same form ends in root/sub/new.txt and is
    // accepted.
    const Case cases[] = {
        {root.string() + "/nonexist/../outlink/secret.txt", std::nullopt},
        {root.string() + "/a/b/../../outlink/secret.txt", std::nullopt},
        {root.string() + "/nonexist/../outlink", std::nullopt},
        {root.string() + "/nonexist/../dangling", std::nullopt},
        {root.string() + "/dangling", std::nullopt},
        {root.string() + "/loop/x", std::nullopt},
        {root.string() + "/nonexist/../../root/outlink/new", std::nullopt},
        {root.string() + "/nonexist/../inlink/new.txt", root / "sub/new.txt"},
        {root.string() + "/inlink/../sub/x", root / "sub/x"},
        {root.string() + "/new/./dir/../file.txt", root / "new/file.txt"},
    };
    for (const Case &c : cases) {
        const auto got = resolveBelowRoots(c.path, roots);
        EXPECT_EQ(got, c.expected) << c.path;
    }
    fs::remove_all(base);
}

TEST(DataRoots, TheWalkOpensFoldersOnlyAndNeverFollowsALink)
{
    const fs::path base = fs::temp_directory_path() / ("udr-beneath-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "root/DATA/sub");
    fs::create_directories(base / "outside");
    std::ofstream(base / "root/DATA/file.txt") << "inside";
    const fs::path root = fs::canonical(base / "root");
    fs::create_directory_symlink(root / "DATA", root / "alias");
    fs::create_directory_symlink(base / "outside", root / "out");
    fs::create_symlink(root / "DATA/file.txt", root / "DATA/filelink");
    const std::vector<fs::path> roots{root};
    const std::string r = root.string();

    struct Case
    {
        std::string path;
        int error;        // 0: opened
        std::string name; // the last component the caller acts on
        bool allowRoot = false, create = false;
    };
    // EXDEV marks a path that leaves the roots or has ".." after a missing folder, ENOTDIR a link
    // or file used as a folder, ENOENT a missing folder. In "/DATA/sub/.." the ".." takes sub away
    // again, which leaves DATA as the name to act on.
    const Case cases[] = {
        {r + "/DATA/file.txt", 0, "file.txt"},
        {r + "//DATA/./sub/../file.txt", 0, "file.txt"},
        {r + "/DATA/filelink", 0, "filelink"}, // the caller meets the link itself, with O_NOFOLLOW
        {r + "/DATA/sub/..", 0, "DATA"},
        {r, EXDEV, ""},
        {r + "/", 0, "", true},
        {r + "/DATA/..", 0, "", true},
        {r + "/alias/file.txt", ENOTDIR, ""},
        {r + "/out/x", ENOTDIR, ""},
        {r + "/DATA/filelink/x", ENOTDIR, ""},
        {r + "/DATA/file.txt/x", ENOTDIR, ""},
        {r + "/missing/x", ENOENT, ""},
        {r + "/missing/../DATA/file.txt", EXDEV, ""},
        {r + "/../root/DATA/file.txt", EXDEV, ""},
        {r + "/DATA/../../x", EXDEV, "", false, true},
        {r + "x/DATA", EXDEV, ""},
        {"DATA/file.txt", EXDEV, ""},
        {r + "/new/deeper/file", 0, "file", false, true},
        {r + "/made/../after/file", EXDEV, "", false, true}, // nothing made before a ".."
    };
    for (const Case &c : cases) {
        int error = 0;
        const auto got = openBeneath(c.path, roots, c.allowRoot, c.create, &error);
        // O_PATH with O_NOFOLLOW|O_DIRECTORY meets a link as "not a folder".
        const int expected = c.error == ENOTDIR && error == ELOOP ? ELOOP : c.error;
        EXPECT_EQ(got ? 0 : error, expected) << c.path;
        if (got)
            EXPECT_EQ(got->name, c.name) << c.path;
    }
    // With create set, the missing parents are made but not the last component, which is left to
    // the caller.
    EXPECT_TRUE(fs::is_directory(root / "new/deeper"));
    EXPECT_FALSE(fs::exists(root / "made"));
    EXPECT_FALSE(fs::exists(base / "x"));
    fs::remove_all(base);
}
