/*
 * Turns local paths into the names of the network places they lie on, and checks which file system
 * types count as network ones. The mount table is a fixed text handed to the parser, so the
 * results do not depend on the mounts of the machine that runs the tests.
 */
#include "platform/DriveMap.h"

#include <gtest/gtest.h>

namespace {

// Mounts as /proc/self/mountinfo lists them; the folders do not exist, so their names
// are taken as they are.
const QByteArray kMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 22 0:50 / /rdrnx/share rw,relatime shared:20 - cifs //srv/office rw,vers=3.0\n"
    "41 40 8:2 / /rdrnx/share/local rw,relatime shared:21 - ext4 /dev/sdb1 rw\n"
    "42 22 0:51 / /rdrnx/nfs rw,relatime shared:22 master:3 - nfs4 srv:/export/ rw\n"
    "43 22 0:52 / /rdrnx/my\\040share rw - smb3 //srv/with\\040blank rw\n"
    "44 22 8:3 / /rdrnx/stacked rw - ext4 /dev/sdc1 rw\n"
    "45 22 0:53 / /rdrnx/stacked rw - fuse.sshfs user@srv:/home rw\n"
    "46 22 0:54 / /rdrnx/tmp rw - tmpfs tmpfs rw\n";

TEST(DriveMapNetwork, UniversalNameIsTheMountSourceAndThePathBelowTheMountPoint)
{
    struct Case {
        const char *path;
        const char *expected;
    };
    // A blank in a mount point or source stands in the table as the octal escape \040 and must
    // come back as a blank. The nfs source ends in a slash, yet "srv:/export/" and "DATA/0002"
    // join with a single one.
    const Case cases[] = {
        {"/rdrnx/share/DATA/0001", "//srv/office/DATA/0001"},
        {"/rdrnx/share", "//srv/office"},
        {"/rdrnx/share/local/DATA", "/rdrnx/share/local/DATA"}, // a local mount inside the share
        {"/rdrnx/shareX/DATA", "/rdrnx/shareX/DATA"},           // a longer name is not below the share
        {"/rdrnx/nfs/DATA/0002", "srv:/export/DATA/0002"},
        {"/rdrnx/my share/DATA", "//srv/with blank/DATA"},
        {"/rdrnx/stacked/x", "user@srv:/home/x"}, // the later mount hides the earlier one
        {"/rdrnx/tmp/DATA", "/rdrnx/tmp/DATA"},
        {"/rdrnx/share/a/../DATA", "//srv/office/DATA"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::universalName(platform::parseMountInfo(kMountInfo), QString::fromUtf8(c.path)), QString::fromUtf8(c.expected)) << c.path;
    // Neither a malformed line nor an empty one yields a mount, so the path comes back as given.
    EXPECT_EQ(platform::universalName(platform::parseMountInfo(QByteArray("garbage line\n\n")), QStringLiteral("/rdrnx/share/x")),
              QStringLiteral("/rdrnx/share/x"));
}

TEST(DriveMapNetwork, NetworkFileSystemTypes)
{
    // "NFS4" shows that the case of the type does not matter.
    for (const char *type : {"nfs", "NFS4", "cifs", "smb3", "fuse.sshfs", "9p", "ceph", "glusterfs"})
        EXPECT_TRUE(platform::isNetworkFileSystem(QString::fromLatin1(type))) << type;
    // Plain "fuse" names no network, though "fuse.sshfs" does, and an empty type counts as local.
    for (const char *type : {"ext4", "tmpfs", "btrfs", "fuse", "overlay", ""})
        EXPECT_FALSE(platform::isNetworkFileSystem(QString::fromLatin1(type))) << type;
}

} // namespace
