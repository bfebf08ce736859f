// Roots of mounted file systems: the rule on what the system reports (fake devices and mount
// tables, no root needed), the mount table's escapes, and the real system's own mount points.
#include "platform/MountPoints.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

namespace {

// Tests mount detection at three levels: the decision, the parsing and the live system.
// IsMountRoot gets its device numbers and mount list as a MountFacts value, so its cases need no
// real mount. MountPointsOfMountInfo gets a literal table, and IsMountedFileSystemRoot is asked
// about paths of the running system.
struct MountCase {
    const char* label;
    const char* folder;
    MountFacts facts;
    bool root;
};

// Unless a row passes its own list, only "/" is listed, so for other folders the device numbers
// alone must decide.
MountFacts Facts(bool known, quint64 device, bool parentKnown, quint64 parentDevice,
                 const QStringList& mountPoints = {QStringLiteral("/")})
{
    MountFacts facts;
    facts.folderKnown = known;
    facts.folderDevice = device;
    facts.parentKnown = parentKnown;
    facts.parentDevice = parentDevice;
    facts.mountPoints = mountPoints;
    return facts;
}

class MountRootTest : public ::testing::TestWithParam<MountCase> {};

TEST_P(MountRootTest, DecidesFromDevicesAndTheMountTable)
{
    EXPECT_EQ(IsMountRoot(QString::fromUtf8(GetParam().folder), GetParam().facts), GetParam().root);
}

// A folder counts as a root if its device differs from its parent's, as 2065 does from 2049, or if
// the table lists exactly that path. The bind mount has 2049 on both sides, so only the listing
// reveals it. The missing folder's device 0 also differs from 2049, yet the answer must be false:
// folderKnown has to be checked before devices are compared.
INSTANTIATE_TEST_SUITE_P(
    Facts, MountRootTest,
    ::testing::Values(
        MountCase{"folder_on_its_parents_device", "/data/out", Facts(true, 2049, true, 2049), false},
        MountCase{"usb_stick_has_its_own_device", "/media/stick", Facts(true, 2065, true, 2049), true},
        MountCase{"bind_mount_listed_on_the_same_device", "/srv/data",
                  Facts(true, 2049, true, 2049, {QStringLiteral("/"), QStringLiteral("/srv/data")}), true},
        MountCase{"listed_with_a_space_in_its_name", "/mnt/my disk",
                  Facts(true, 2049, true, 2049, {QStringLiteral("/mnt/my disk")}), true},
        MountCase{"listing_a_folder_below_is_no_root", "/srv",
                  Facts(true, 2049, true, 2049, {QStringLiteral("/srv/data")}), false},
        MountCase{"parent_unreadable_but_listed", "/mnt/vol",
                  Facts(true, 7, false, 0, {QStringLiteral("/mnt/vol")}), true},
        MountCase{"missing_folder_is_no_root", "/media/stick", Facts(false, 0, true, 2049), false},
        MountCase{"file_system_root", "/", Facts(true, 2049, true, 2049), true}),
    [](const ::testing::TestParamInfo<MountCase>& info) { return std::string(info.param.label); });

TEST(MountInfo, MountPointIsTheFifthFieldWithItsEscapesUndone)
{
    // The doubled backslashes leave octal escapes for the parser: \040 is a space, \134 a
    // backslash, \011 a tab. The third entry has /exports as its fourth field, which must not be
    // taken for the mount point. The fourth loses its trailing slash, and the last two lines have
    // no fifth field and yield nothing.
    const QByteArray mountInfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/usb\\040stick rw,nosuid - vfat /dev/sdb1 rw\n"
        "41 22 0:50 /exports /srv/back\\134slash\\011tab rw - ext4 /dev/sda1 rw\n"
        "42 22 0:51 / /mnt/caf\xc3\xa9/ rw - tmpfs tmpfs rw\n"
        "short line\n"
        "\n";
    EXPECT_EQ(MountPointsOfMountInfo(mountInfo),
              (QStringList{QStringLiteral("/"), QStringLiteral("/media/usb stick"),
                           QStringLiteral("/srv/back\\slash\ttab"),
                           QString::fromUtf8("/mnt/caf\xc3\xa9")}));
}

TEST(MountedFileSystemRoot, SeesTheSystemsOwnMountPoints)
{
    // The expectations below need a mounted /proc, so systems without one skip the test.
    if (!QFileInfo(QStringLiteral("/proc/self")).exists())
        GTEST_SKIP() << "no /proc here";
    EXPECT_TRUE(IsMountedFileSystemRoot(QStringLiteral("/")));
    EXPECT_TRUE(IsMountedFileSystemRoot(QStringLiteral("/proc")));
    // This folder lies inside the /proc mount without being a mount point itself.
    EXPECT_FALSE(IsMountedFileSystemRoot(QStringLiteral("/proc/self/fd")));
    EXPECT_FALSE(IsMountedFileSystemRoot(QStringLiteral("/no/such/folder/here")));
}

} // namespace
