// The data-root configuration of the UDR module.

#include "DataRoots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace rdr::udr;

TEST(DataRoots, ConfigListsExistingAbsoluteFoldersOtherThanTheDiskRoot)
{
    const fs::path base = fs::temp_directory_path() / ("udr-roots-" + std::to_string(::getpid()));
    fs::create_directories(base / "a");
    fs::create_directories(base / "b");
    const fs::path config = base / "udr.conf";
    {
        std::ofstream out(config);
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
    EXPECT_EQ(configFile(), fs::path("/etc/tormea/rdrendo_udr.conf"));

    const auto a = fs::canonical(base / "a");
    EXPECT_TRUE(resolveBelowRoots((a / "x/y").string(), roots));
    EXPECT_FALSE(resolveBelowRoots(a.string(), roots));
    EXPECT_TRUE(resolveBelowRoots(a.string() + "/", roots, true));
    EXPECT_FALSE(resolveBelowRoots(a.string() + "x/y", roots)) << "a sibling with the root's name as prefix";
    EXPECT_FALSE(resolveBelowRoots((a / "../c").string(), roots));
    EXPECT_FALSE(resolveBelowRoots("", roots));
    fs::remove_all(base);
}
