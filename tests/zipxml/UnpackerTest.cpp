// The restore's unpacking: entries of a packed tree put at targets of the caller's choice, with
// their modes, links as links, whatever stood there replaced and never written through, and the
// failures that must stop it.
#include "platform/zip/Unpacker.h"
#include "platform/zip/PackWriter.h"
#include "platform/zip/Reader.h"
#include "tests/support/TempDir.h"
#include "tests/zipxml/ZipTestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using pr::zip::UnpackItem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A small cluster-like tree packed with its folders first; the entries' paths relative to src.
class Unpacking : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(Src() / "base/1");
        fs::create_directories(Src() / "pg_notify");
        ::chmod((Src() / "pg_notify").c_str(), 0750);
        WriteFile(Src() / "PG_VERSION", "15\n");
        ::chmod((Src() / "PG_VERSION").c_str(), 0640);
        WriteFile(Src() / "base/1/small", ziptest::Compressible(70000, 1));
        WriteFile(Src() / "base/1/large", ziptest::Compressible(900000, 2)); // streamed below
        WriteFile(Src() / "base/1/noise", ziptest::Noise(50000, 3));
        WriteFile(Src() / "base/1/empty", "");
        fs::create_directory_symlink("/srv/old-location", Src() / "tblspc");
        pr::zip::PackWriter writer(Archive(), pr::zip::PackOptions{4, 2, 1u << 16});
        for (const char* name : {"", "base/", "base/1/", "pg_notify/", "PG_VERSION", "base/1/small",
                                 "base/1/large", "base/1/noise", "base/1/empty", "tblspc"})
            writer.AddPath(std::string("src/") + name, Src() / name);
        writer.Close();
        const auto reader = pr::zip::Reader::OpenFile(Archive());
        for (const auto& entry : reader.Entries())
            names_.push_back(entry.name);
    }

    fs::path Src() const { return dir_ / "src"; }
    fs::path Out() const { return dir_ / "out"; }
    fs::path Archive() const { return dir_ / "a.zip"; }
    // Every entry to the same path below out.
    std::vector<UnpackItem> Items() const {
        std::vector<UnpackItem> items;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            std::string name = names_[i].substr(4); // without "src\"
            std::replace(name.begin(), name.end(), '\\', '/');
            items.push_back({i, Out() / name, {}});
        }
        return items;
    }
    pr::zip::UnpackOptions Options() const {
        pr::zip::UnpackOptions options;
        options.threads = 2;
        options.wholeEntryLimit = 100000;
        return options;
    }

    TempDir dir_;
    std::vector<std::string> names_;
};

TEST_F(Unpacking, EveryEntryWithItsModeReplacingWhatStoodThere) {
    // What stands at the targets before: a link where a file goes (to a file that must survive),
    // a folder where a file goes, a file where a folder goes, a file where the link goes, and a
    // stranger in a folder that stays a folder.
    fs::create_directories(Out() / "base/1/small/inside");
    WriteFile(dir_ / "outside", "keep me");
    fs::create_symlink(dir_ / "outside", Out() / "PG_VERSION");
    WriteFile(Out() / "pg_notify", "a file");
    WriteFile(Out() / "tblspc", "a file");
    WriteFile(Out() / "base/stranger", "left for the caller");
    std::vector<double> shares;
    auto items = Items();
    items.back().linkText = "/srv/new-location";

    pr::zip::Unpack(Archive(), items, Options(), [&](double share) { shares.push_back(share); });

    for (const char* name :
         {"PG_VERSION", "base/1/small", "base/1/large", "base/1/noise", "base/1/empty"}) {
        EXPECT_FALSE(fs::is_symlink(Out() / name)) << name;
        EXPECT_EQ(ReadFile(Out() / name), ReadFile(Src() / name)) << name;
    }
    EXPECT_EQ(ReadFile(dir_ / "outside"), "keep me");
    EXPECT_EQ(ModeOf(Out() / "PG_VERSION"), 0640u);
    EXPECT_EQ(ModeOf(Out() / "pg_notify"), 0750u);
    EXPECT_TRUE(fs::is_directory(Out() / "pg_notify"));
    ASSERT_TRUE(fs::is_symlink(Out() / "tblspc"));
    EXPECT_EQ(fs::read_symlink(Out() / "tblspc"), "/srv/new-location");
    EXPECT_TRUE(fs::exists(Out() / "base/stranger"));
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(shares.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
}

TEST_F(Unpacking, TheLinksOwnTextAndOtherTargets) {
    auto items = Items();
    items[names_.size() - 2].target = dir_ / "elsewhere/empty"; // a missing folder is made
    pr::zip::Unpack(Archive(), items, Options());
    EXPECT_EQ(fs::read_symlink(Out() / "tblspc"), "/srv/old-location");
    EXPECT_TRUE(fs::exists(dir_ / "elsewhere/empty"));
    EXPECT_FALSE(fs::exists(Out() / "base/1/empty"));
    EXPECT_EQ(ModeOf(dir_ / "elsewhere"), 0700u);
}

// An entry below a link the unpacking makes would be written wherever the link leads.
TEST_F(Unpacking, NothingIsWrittenThroughALinkOfItsOwn) {
    auto items = Items();
    items[4].target = Out() / "tblspc/PG_VERSION";
    try {
        pr::zip::Unpack(Archive(), items, Options());
        FAIL() << "unpacked through a link";
    } catch (const pr::zip::Error& e) {
        EXPECT_NE(std::string(e.what()).find("would be written through the symbolic link"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(fs::exists(Out()));
}

TEST_F(Unpacking, ADamagedEntryOrACancelStopsIt) {
    EXPECT_THROW(pr::zip::Unpack(Archive(), Items(), Options(), {}, [] { return true; }),
                 pr::zip::Cancelled);

    std::string bytes = ReadFile(Archive());
    const std::string text = ReadFile(Src() / "base/1/noise").substr(20000, 32);
    const auto at = bytes.find(text); // stored as it is: noise does not deflate
    ASSERT_NE(at, std::string::npos);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    WriteFile(Archive(), bytes);
    try {
        pr::zip::Unpack(Archive(), Items(), Options());
        FAIL() << "a damaged entry was unpacked";
    } catch (const pr::zip::Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"src/base/1/noise\" is damaged"), std::string::npos)
            << e.what();
    }
}

} // namespace
