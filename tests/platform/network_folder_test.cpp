/*
 * Checks how a file system's type number becomes the network name given to the user, with an empty
 * name meaning local. A table drives the pure mapping, one test asks about a real temporary
 * folder, and the last reads the refusal text.
 */
#include "test_env.h"
#include "platform/NetworkFolder.h"

#include <QDir>

namespace {

struct FsCase {
    const char* name;
    unsigned long type;
    // Decides only where the number cannot: 0x65735546 appears twice, giving "fuse.sshfs" for
    // sshfs and an empty name for ntfs-3g.
    const char* fuseSubtype;
    const char* expected;  // "" for a local file system
};
// GoogleTest finds this by argument type and prints the case name instead of the struct's raw
// bytes.
[[maybe_unused]] void PrintTo(const FsCase& c, std::ostream* os) { *os << c.name; }

class NetworkType : public ::testing::TestWithParam<FsCase> {};

TEST_P(NetworkType, NetworkFileSystemsAreNamedLocalOnesAreNot) {
    const FsCase c = GetParam();
    EXPECT_EQ(NetworkFolder::networkTypeName(c.type, QString::fromUtf8(c.fuseSubtype)), QString::fromUtf8(c.expected));
}

// The last argument names each test after its case, so names must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    StatfsTypes, NetworkType,
    ::testing::Values(FsCase{"Cifs", 0xFF534D42UL, "", "cifs"}, FsCase{"Smb2", 0xFE534D42UL, "", "smb3"},
                      FsCase{"Smb1", 0x517BUL, "", "smb"}, FsCase{"Nfs", 0x6969UL, "", "nfs"},
                      FsCase{"NinePee", 0x01021997UL, "", "9p"}, FsCase{"Sshfs", 0x65735546UL, "sshfs", "fuse.sshfs"},
                      FsCase{"LocalFuse", 0x65735546UL, "ntfs-3g", ""}, FsCase{"Ext4", 0xEF53UL, "", ""},
                      FsCase{"Tmpfs", 0x01021994UL, "", ""}, FsCase{"Xfs", 0x58465342UL, "", ""},
                      FsCase{"Btrfs", 0x9123683EUL, "", ""}, FsCase{"Overlay", 0x794C7630UL, "", ""}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(NetworkFolderTest, LocalTemporaryFolderIsNotANetworkFolder) {
    QTemporaryDir dir;
    // The file is never created, so the answer must also come for a path that does not exist yet.
    EXPECT_TRUE(NetworkFolder::networkTypeOf(dir.filePath(QStringLiteral("vorlen.mdb"))).isEmpty());
}

TEST(NetworkFolderTest, RefusalNamesTheFileTheFileSystemAndTheServerSetting) {
    const QString m = NetworkFolder::refusalMessage(QStringLiteral("/mnt/clinica/vorlen.mdb"), QStringLiteral("cifs"));
    EXPECT_TRUE(m.contains(QStringLiteral("/mnt/clinica/vorlen.mdb")));
    EXPECT_TRUE(m.contains(QStringLiteral("(cifs)")));
    EXPECT_TRUE(m.contains(QStringLiteral("postgresql://")));
    EXPECT_TRUE(m.contains(QStringLiteral("rede.ini")));
}

}  // namespace
