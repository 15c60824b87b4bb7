// The backup's archive writer and checker against libzip's reader and Info-ZIP's unzip: chunked
// entries joined into one deflate stream, folders, links and modes, cancel and unreadable files,
// and damage the check must catch.
#include "platform/zip/PackWriter.h"
#include "platform/zip/ArchiveCheck.h"
#include "platform/zip/DeflateJoin.h"
#include "platform/zip/Reader.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "tests/zipxml/ZipTestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <sys/stat.h>
#include <zlib.h>

namespace fs = std::filesystem;
using pr::zip::ArchiveDamage;
using pr::zip::CheckFailure;
using pr::zip::PackOptions;
using pr::zip::PackWriter;
using testsupport::ReadFile;
using testsupport::Shell;
using testsupport::TempDir;
using testsupport::WriteFile;
using ziptest::Compressible;
using ziptest::Noise;

namespace {

// Runs CheckArchive on the file, expects its verdict on the archive as a whole to equal expected,
// and returns every per-entry failure its callback reported; an empty result means no entry
// failed.
std::vector<CheckFailure> Check(const fs::path& archive,
                                ArchiveDamage expected = ArchiveDamage::None) {
    std::vector<CheckFailure> failures;
    EXPECT_EQ(pr::zip::CheckArchive(archive, {2, 1u << 16},
                                    [&](const CheckFailure& f) { failures.push_back(f); }),
              expected);
    return failures;
}

// One parameter set: a name for the test, the chunk size given to PackOptions, and whether
// contents are noise rather than compressible text.
struct RoundTripCase {
    const char* name;
    std::size_t chunk;
    bool random;
};

// Lets googletest print a case by its name rather than by its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

class PackRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Sizes around the chunk boundary, each entry packed in chunks of that size and read back by
// libzip, by unzip -p and unzip -t, and by our own check.
TEST_P(PackRoundTrip, EverySizeAroundTheChunkReadsBack) {
    const RoundTripCase& c = GetParam();
    TempDir dir;
    // For the 7-byte chunk these are 0, 1, 6, 7, 8 and 26 bytes: empty, one byte, one short of a
    // chunk, exactly one chunk, one past it, and several chunks.
    const std::size_t sizes[] = {0, 1, c.chunk - 1, c.chunk, c.chunk + 1, 3 * c.chunk + 5};
    PackWriter writer(dir / "a.zip", PackOptions{4, 2, c.chunk});
    std::vector<std::string> contents;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        // The seed 7 + i differs for each entry, so no two contents match and a mixed-up entry
        // shows.
        contents.push_back(c.random ? Noise(sizes[i], 7 + i) : Compressible(sizes[i], 7 + i));
        WriteFile(dir / ("f" + std::to_string(i)), contents.back());
        writer.AddPath("files/f" + std::to_string(i), dir / ("f" + std::to_string(i)));
    }
    writer.Close();

    pr::zip::Reader reader = pr::zip::Reader::OpenFile(dir / "a.zip");
    ASSERT_EQ(reader.Entries().size(), contents.size());
    for (std::size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE("size " + std::to_string(sizes[i]));
        // Read by index, which relies on the entries staying in the order they were added.
        EXPECT_EQ(reader.Read(i), contents[i]);
        const auto [code, out] =
            Shell("unzip -p " + (dir / "a.zip").string() + " files/f" + std::to_string(i));
        EXPECT_EQ(code, 0);
        // EXPECT_TRUE is used so that a mismatch does not print whole entries.
        EXPECT_TRUE(out == contents[i]);
    }
    // unzip -t also tests each entry's CRC; exit code 0 means all of them passed.
    EXPECT_EQ(Shell("unzip -tq " + (dir / "a.zip").string()).first, 0);
    EXPECT_TRUE(Check(dir / "a.zip").empty());
}

INSTANTIATE_TEST_SUITE_P(Chunks, PackRoundTrip,
                         testing::Values(RoundTripCase{"TinyChunksOfText", 7, false},
                                         RoundTripCase{"TinyChunksOfNoise", 7, true},
                                         RoundTripCase{"ChunksOfText", 1u << 16, false},
                                         RoundTripCase{"ChunksOfNoise", 1u << 16, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The folder and file modes are set before packing and read back after unzip restores them. The
// link points at a path that need not exist, since the test only reads the link itself back.
TEST(PackWriter, FoldersLinksAndModesAsUnzipRestoresThem) {
    TempDir dir;
    fs::create_directories(dir / "data/empty");
    ::chmod((dir / "data").c_str(), 0700);
    ::chmod((dir / "data/empty").c_str(), 0750);
    WriteFile(dir / "data/conf", "port = 5432\n");
    ::chmod((dir / "data/conf").c_str(), 0640);
    fs::create_directory_symlink("/srv/tablespace", dir / "data/link");
    PackWriter writer(dir / "b.zip", PackOptions{4, 2, 1u << 16});
    writer.AddPath("data/", dir / "data");
    writer.AddPath("data/empty/", dir / "data/empty");
    writer.AddPath("data/conf", dir / "data/conf");
    writer.AddPath("data/link", dir / "data/link");
    writer.AddBytes("info.txt", "made now");
    writer.Close();

    struct stat st {};
    ASSERT_EQ(::stat((dir / "b.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the archive holds a database";
    const auto [listed, names] = Shell("zipinfo -1 " + (dir / "b.zip").string());
    EXPECT_EQ(listed, 0);
    // Names come out in the order of the Add calls, with folders keeping their trailing slash.
    EXPECT_EQ(names, "data/\ndata/empty/\ndata/conf\ndata/link\ninfo.txt\n");

    // Extracted into a fresh out folder, so the restored tree does not mix with the source data
    // folder.
    ASSERT_EQ(
        Shell("cd " + dir.path().string() + " && mkdir out && cd out && unzip -q ../b.zip").first,
        0);
    EXPECT_TRUE(fs::is_directory(dir / "out/data/empty"));
    ASSERT_TRUE(fs::is_symlink(dir / "out/data/link"));
    EXPECT_EQ(fs::read_symlink(dir / "out/data/link"), "/srv/tablespace");
    EXPECT_EQ(ReadFile(dir / "out/data/conf"), "port = 5432\n");
    ASSERT_EQ(::stat((dir / "out/data").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((dir / "out/data/empty").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    ASSERT_EQ(::stat((dir / "out/data/conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(Check(dir / "b.zip").empty());
}

// An archive without entries is a valid empty archive, also where an archive stood before.
TEST(PackWriter, NoEntriesMakeAnEmptyArchive) {
    TempDir dir;
    WriteFile(dir / "f", "some data");
    {
        // old.zip first holds one entry, so the loop below checks that an empty pack replaces an
        // existing archive as well as making a new one.
        PackWriter writer(dir / "old.zip");
        writer.AddPath("f", dir / "f");
        writer.Close();
    }
    for (const char* name : {"new.zip", "old.zip"}) {
        SCOPED_TRACE(name);
        // A temporary writer, closed at once with no Add calls at all.
        PackWriter(dir / name).Close();
        EXPECT_TRUE(pr::zip::Reader::OpenFile(dir / name).Entries().empty());
        struct stat st {};
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// A stop while packing, for whatever reason, leaves no archive; one that was there stays.
TEST(PackWriter, AStoppedPackingLeavesNothingBehind) {
    TempDir dir;
    WriteFile(dir / "big", Compressible(1u << 20, 1));
    {
        PackWriter writer(dir / "cancelled.zip", PackOptions{4, 2, 1u << 16});
        writer.AddPath("big", dir / "big");
        int polls = 0;
        // The cancel callback answers true from its fourth call on; Close must throw Cancelled and
        // leave no file at the target.
        EXPECT_THROW(writer.Close({}, [&] { return ++polls > 3; }), pr::zip::Cancelled);
        EXPECT_FALSE(fs::exists(dir / "cancelled.zip"));
    }
    {
        WriteFile(dir / "old.zip", "the previous archive");
        PackWriter writer(dir / "old.zip", PackOptions{4, 2, 1u << 16});
        writer.AddPath("big", dir / "big");
        // The missing file only fails at Close, as Failure::Open on its path, and the earlier
        // old.zip keeps its bytes.
        writer.AddPath("gone", dir / "no-such-file");
        try {
            writer.Close();
            ADD_FAILURE() << "a missing file was packed";
        } catch (const pr::zip::UnreadableFile& e) {
            EXPECT_EQ(e.Path(), (dir / "no-such-file").string());
            EXPECT_EQ(e.What(), pr::zip::UnreadableFile::Failure::Open);
        }
        EXPECT_EQ(ReadFile(dir / "old.zip"), "the previous archive");
    }
    {
        PackWriter writer(dir / "progress.zip", PackOptions{4, 2, 1u << 16});
        writer.AddPath("big", dir / "big");
        // Here the progress callback itself throws Cancelled, which must come out of Close and
        // also leave no archive.
        EXPECT_THROW(writer.Close([](double) { throw pr::zip::Cancelled("Операцію відмінено"); }),
                     pr::zip::Cancelled);
        EXPECT_FALSE(fs::exists(dir / "progress.zip"));
    }
}

struct DamageCase {
    const char* name;
    // Damages the archive's bytes; the entries are "text" (compressible, several chunks) and
    // "noise" (stored blocks).
    void (*damage)(std::string& bytes);
    ArchiveDamage whole;
    std::vector<std::string> failing;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

// Searching from offset 4 skips the first local header and finds the one of noise. Half that
// offset lands inside the deflated data of text, where XOR 0x55 flips four bits.
void FlipInTheMiddleOfText(std::string& bytes) {
    bytes[bytes.find("PK\x03\x04", 4) / 2] ^= 0x55;
}
// 2000 bytes past the second local header lies inside noise's stored data, which is 100000 bytes
// long; one low bit is flipped there.
void FlipInNoise(std::string& bytes) {
    bytes[bytes.find("PK\x03\x04", 4) + 2000] ^= 0x01;
}
// Halving the file drops the central directory at its end, so the whole archive is reported
// Incomplete.
void CutShort(std::string& bytes) {
    bytes.resize(bytes.size() / 2);
}
void NotAZip(std::string& bytes) {
    bytes = "just some text, no archive at all";
}

class PackDamage : public testing::TestWithParam<DamageCase> {};

// Packs a compressible entry and a noise entry and damages the bytes on disk. It then compares the
// names of the failing entries, in the order the check reports them, with the case's list.
TEST_P(PackDamage, TheCheckCatchesIt) {
    const DamageCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "text", Compressible(300000, 3));
    WriteFile(dir / "noise", Noise(100000, 4));
    PackWriter writer(dir / "c.zip", PackOptions{4, 2, 1u << 16});
    writer.AddPath("text", dir / "text");
    writer.AddPath("noise", dir / "noise");
    writer.Close();
    std::string bytes = ReadFile(dir / "c.zip");
    c.damage(bytes);
    WriteFile(dir / "c.zip", bytes);
    std::vector<std::string> failing;
    for (const CheckFailure& f : Check(dir / "c.zip", c.whole))
        failing.push_back(f.name);
    EXPECT_EQ(failing, c.failing);
    // Done only for damage inside one entry, where the archive as a whole still opens. stderr is
    // merged into the captured output, so unzip's complaints stay out of the log.
    if (c.whole == ArchiveDamage::None) {
        EXPECT_NE(Shell("unzip -tq " + (dir / "c.zip").string() + " 2>&1").first, 0)
            << "the damage is one unzip finds as well";
    }
}

// Damage inside the data names just the entry hit; a cut file or a foreign file gives a verdict on
// the whole archive and no entry names.
INSTANTIATE_TEST_SUITE_P(
    Damage, PackDamage,
    testing::Values(
        DamageCase{"DeflatedData", &FlipInTheMiddleOfText, ArchiveDamage::None, {"text"}},
        DamageCase{"StoredData", &FlipInNoise, ArchiveDamage::None, {"noise"}},
        DamageCase{"CutShort", &CutShort, ArchiveDamage::Incomplete, {}},
        DamageCase{"NotAZip", &NotAZip, ArchiveDamage::NotZip, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Streams of every kind of ending (each of the eight bit positions a stream can end at, stored,
// fixed and dynamic blocks) joined into one that zlib inflates to the whole input.
TEST(DeflateJoin, JoinedStreamsInflateAsOne) {
    pr::zip::deflate::Compressor deflater(4);
    std::mt19937 random(11);
    std::string input, joined;
    std::set<unsigned> endings;
    // Makes 300 pieces of 0 to 2999 bytes, every third of them noise, from a fixed seed so the run
    // repeats.
    for (int i = 0; i < 300; ++i) {
        const std::size_t size = random() % 3000;
        const std::string data = i % 3 == 0 ? Noise(size, i) : Compressible(size, i);
        input += data;
        std::string piece(
            deflater.Compress(reinterpret_cast<const unsigned char*>(data.data()), data.size()));
        // endBit & 7 is the bit position within the last byte where a stream ends; the set
        // collects which of the eight positions have been seen.
        endings.insert(pr::zip::deflate::ScanStream(
                           reinterpret_cast<const unsigned char*>(piece.data()), piece.size())
                           .endBit &
                       7);
        // Every piece but the last is made joinable, so only the last piece's final block ends the
        // joined stream.
        if (i != 299)
            pr::zip::deflate::MakeJoinable(piece);
        joined += piece;
    }
    EXPECT_EQ(endings.size(), 8u) << "every way a stream can end was joined";
    z_stream z{};
    // Window bits of -15 ask zlib for raw deflate, with no zlib header or trailer.
    ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
    // One byte more than the input, so output beyond the input shows up as a mismatch instead of
    // being cut off.
    std::string output(input.size() + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(joined.data());
    z.avail_in = static_cast<uInt>(joined.size());
    z.next_out = reinterpret_cast<Bytef*>(output.data());
    z.avail_out = static_cast<uInt>(output.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    output.resize(z.total_out);
    // No bytes are left after the end, so the joined stream has no trailing data.
    EXPECT_EQ(z.avail_in, 0u);
    inflateEnd(&z);
    EXPECT_TRUE(output == input);
}

TEST(DeflateJoin, ScanningRefusesWhatIsNoStream) {
    const std::string garbage = "\xff\xff\xff\xff";
    // Four 0xFF bytes and an empty input must both throw pr::zip::Error rather than yield a scan.
    EXPECT_THROW(pr::zip::deflate::ScanStream(
                     reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size()),
                 pr::zip::Error);
    EXPECT_THROW(pr::zip::deflate::ScanStream(nullptr, 0), pr::zip::Error);
}

} // namespace
