/*
 * Tests the archive Writer and Reader together: contents written in memory and to a file must read
 * back entry by entry, and the rest covers entry naming, passwords, damaged or truncated input,
 * progress and cancel callbacks, append mode and the guards of extraction. Zip builds an in-memory
 * archive with one EntryOptions for every entry, and MessageOf turns a thrown pr::zip::Error into
 * its text so tests compare exact messages. Names are written with forward slashes but presented
 * with backslashes, which is why expected names are rewritten with std::replace before comparing.
 * DamagedArchive feeds both the reader and the extraction tests.
 */
#include "platform/zip/Reader.h"
#include "platform/zip/Writer.h"
#include "tests/support/TempDir.h"
#include "tests/zipxml/ZipTestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using pr::zip::EntryOptions;
using pr::zip::Reader;
using pr::zip::Writer;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using ziptest::Noise;

namespace {

using Contents = std::vector<std::pair<std::string, std::string>>;

// The bytes are taken only after Close; every entry gets the same options, default-constructed
// when the caller gives none.
std::string Zip(const Contents& contents, const EntryOptions& options = {}) {
    Writer writer = Writer::OpenMemory();
    for (const auto& [name, bytes] : contents)
        writer.AddBytes(name, bytes, options);
    writer.Close();
    return writer.TakeBytes();
}

// Returns the sentinel "no error" when the action does not throw, so a test can assert that a
// failure happened; exceptions other than pr::zip::Error pass through.
template <class F> std::string MessageOf(F&& action) {
    try {
        action();
    } catch (const pr::zip::Error& e) {
        return e.what();
    }
    return "no error";
}

// The label names each instantiated case through the name generator, and operator<< prints it in
// failure output.
struct RoundTrip {
    const char* label;
    Contents contents;
    EntryOptions options;
};

std::ostream& operator<<(std::ostream& out, const RoundTrip& c) {
    return out << c.label;
}

// More entries than the classic end record can count, so the archive needs ZIP64.
Contents ManyEntries() {
    Contents contents;
    for (int i = 0; i < 70000; ++i)
        contents.emplace_back("Upd1.0.0." + std::to_string(i % 9 + 1) + "/" + std::to_string(i) +
                                  ".sql",
                              "select " + std::to_string(i) + ";");
    return contents;
}

class ZipRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ZipRoundTrip, ReadsBackWhatWasWrittenInMemoryAndInAFile) {
    const RoundTrip& c = GetParam();
    TempDir dir;
    // The same contents go to a file here and to memory below, so both OpenFile and OpenMemory are
    // checked against one expectation.
    Writer fileWriter = Writer::OpenFile(dir / "a.zip");
    for (const auto& [name, bytes] : c.contents)
        fileWriter.AddBytes(name, bytes, c.options);
    fileWriter.Close();

    std::vector<Reader> readers;
    readers.push_back(Reader::OpenMemory(Zip(c.contents, c.options)));
    readers.push_back(Reader::OpenFile(dir / "a.zip"));
    for (Reader& reader : readers) {
        // Called for every case, so unencrypted cases set an empty password.
        reader.SetPassword(c.options.password);
        ASSERT_EQ(reader.Entries().size(), c.contents.size());
        for (std::size_t i = 0; i < c.contents.size(); ++i) {
            const pr::zip::Entry& entry = reader.Entries()[i];
            std::string name = c.contents[i].first;
            std::replace(name.begin(), name.end(), '/', '\\');
            EXPECT_EQ(entry.index, i);
            EXPECT_EQ(entry.name, name);
            EXPECT_EQ(entry.size, c.contents[i].second.size());
            // The encrypted flag must follow exactly whether the case used a non-empty password.
            EXPECT_EQ(entry.encrypted, !c.options.password.empty());
            ASSERT_EQ(reader.Read(i), c.contents[i].second) << name;
        }
        // Test returns the failures it found; empty means every entry read and checked.
        EXPECT_TRUE(reader.Test().empty());
    }
}

// The labels pair level 0 with stored data and 9 with deflated data; the cases add encryption of
// both kinds, a password with bytes above 0x7F, non-ASCII names, multi-megabyte entries and the
// ZIP64 entry count.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZipRoundTrip,
    ::testing::Values(
        RoundTrip{"Stored", {{"Init.ini", "<a/>"}, {"Upd1.0.0.1/010_a.sql", "select 1;"}}, {0, ""}},
        RoundTrip{"Deflated", {{"Init.ini", std::string(10000, 'x')}, {"empty.txt", ""}}, {9, ""}},
        RoundTrip{"EncryptedDeflated", {{"Upd1.0.0.1/010_a.sql", "select 1;"}}, {9, "secret"}},
        RoundTrip{"EncryptedStoredHighBytes", {{"a.bin", Noise(1000, 1)}}, {0, "\xC0\xFF\x80pw"}},
        RoundTrip{"CyrillicName", {{"Звіти/Звіт.txt", "текст"}}, {6, ""}},
        RoundTrip{"MultiMegabyte",
                  {{"noise.bin", Noise(6 << 20, 2)}, {"text.txt", std::string(5 << 20, 'q')}},
                  {6, "big"}},
        RoundTrip{"ManyEntries", ManyEntries(), {6, "many"}}),
    [](const auto& info) { return std::string(info.param.label); });

// The third name mixes a backslash and a forward slash, and both come back as backslashes; a
// folder entry keeps its trailing separator in name and folder.
TEST(ZipReader, PresentsNamesWithBackslashesAndSplitsFolderAndFileName) {
    // A name that ends in "/" is how archives record a folder.
    const Reader reader = Reader::OpenMemory(
        Zip({{"Init.ini", "x"}, {"Upd1.0.0.4/", ""}, {"Upd1.0.0.4\\SUB/040_views.sql", "y"}}));
    const auto& entries = reader.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].folder, "");
    EXPECT_EQ(entries[0].fileName, "Init.ini");
    EXPECT_FALSE(entries[0].IsFolder());
    EXPECT_EQ(entries[1].name, "Upd1.0.0.4\\");
    EXPECT_EQ(entries[1].folder, "Upd1.0.0.4\\");
    EXPECT_TRUE(entries[1].IsFolder());
    EXPECT_EQ(entries[2].name, "Upd1.0.0.4\\SUB\\040_views.sql");
    EXPECT_EQ(entries[2].folder, "Upd1.0.0.4\\SUB\\");
    EXPECT_EQ(entries[2].fileName, "040_views.sql");
}

// Checked in the raw archive bytes: a backslash given to AddBytes is stored as a forward slash.
TEST(ZipWriter, StoresNamesWithForwardSlashes) {
    const std::string bytes = Zip({{"Upd1.0.0.5\\x.sql", "select 1;"}});
    EXPECT_NE(bytes.find("Upd1.0.0.5/x.sql"), std::string::npos);
    EXPECT_EQ(bytes.find("Upd1.0.0.5\\x.sql"), std::string::npos);
}

TEST(ZipReader, EncryptedEntryNeedsThePassword) {
    Reader reader = Reader::OpenMemory(Zip({{"Upd1.0.0.1/a.sql", "select 1;"}}, {9, "right"}));
    EXPECT_EQ(MessageOf([&] { reader.Read(0); }),
              "Archive entry \"Upd1.0.0.1\\a.sql\" is encrypted and no password was given");
    reader.SetPassword("right");
    EXPECT_EQ(reader.Read(0), "select 1;");
}

// With a one-byte header check roughly one wrong password in 256 gets past it, so 3000 tries
// should yield about a dozen, and EXPECT_GT makes sure the checksum path was really reached.
TEST(ZipReader, NoWrongPasswordEverYieldsContent) {
    // The encryption header checks one byte only, so some wrong passwords pass it; the
    // checksum at the end of the read must still refuse them, for stored and deflated data.
    for (int level : {0, 9}) {
        Reader reader =
            Reader::OpenMemory(Zip({{"Init.ini", "<settings>x</settings>"}}, {level, "right"}));
        int pastHeaderCheck = 0;
        for (int i = 0; i < 3000; ++i) {
            reader.SetPassword("wrong" + std::to_string(i));
            const std::string message = MessageOf([&] { reader.Read(0); });
            ASSERT_NE(message, "no error") << "password wrong" << i;
            const bool passed =
                message ==
                "Archive entry \"Init.ini\" cannot be read: wrong password or damaged data";
            if (passed)
                ++pastHeaderCheck;
            else
                ASSERT_EQ(message, "Wrong password for archive entry \"Init.ini\"");
            // RefusesPassword must be true exactly when the header check rejected the password,
            // and false when only the later checksum caught it.
            ASSERT_EQ(reader.RefusesPassword(0), !passed) << "password wrong" << i;
        }
        EXPECT_GT(pastHeaderCheck, 0) << "level " << level;
    }
}

// The inputs are empty, text that is no archive, the first half, and all but the last 10 bytes,
// which cuts off the end record.
TEST(ZipReader, RefusesBytesThatAreNotAnArchive) {
    const std::string archive = Zip({{"a.txt", Noise(5000, 3)}});
    for (const std::string& bytes :
         {std::string(), std::string("<settings/>"), archive.substr(0, archive.size() / 2),
          archive.substr(0, archive.size() - 10)}) {
        EXPECT_EQ(
            MessageOf([&] { Reader::OpenMemory(bytes); }),
            "Cannot open the archive in memory: not a zip archive, or the archive is incomplete")
            << bytes.size();
    }
    TempDir dir;
    WriteFile(dir / "cut.pdt", archive.substr(0, 100));
    // Opening from a file names the path in the message, where memory input says "in memory".
    EXPECT_EQ(MessageOf([&] { Reader::OpenFile(dir / "cut.pdt"); }),
              "Cannot open the archive \"" + (dir / "cut.pdt").string() +
                  "\": not a zip archive, or the archive is incomplete");
    // The exact wording for a missing file is not fixed here, only that it names the file.
    EXPECT_NE(MessageOf([&] { Reader::OpenFile(dir / "missing.pdt"); }).find("missing.pdt"),
              std::string::npos);
}

// An archive whose second entry has one byte changed in its stored data.
std::string DamagedArchive() {
    // Level 0 stores the noise unchanged, so find locates its bytes in the archive and the flipped
    // bit lands 2000 bytes into the second entry's data.
    const std::string second = Noise(4000, 5);
    std::string bytes = Zip({{"first.txt", "intact"}, {"Upd1.0.0.1/second.bin", second}}, {0, ""});
    bytes[bytes.find(second) + 2000] ^= 0x40;
    return bytes;
}

// The damage stays local: the first entry still reads, and Test reports exactly one failure, at
// index 1.
TEST(ZipReader, DamagedEntryIsAnErrorNamingItAndTestFindsOnlyIt) {
    const Reader reader = Reader::OpenMemory(DamagedArchive());
    EXPECT_EQ(reader.Read(0), "intact");
    EXPECT_EQ(MessageOf([&] { reader.Read(1); }),
              "Archive entry \"Upd1.0.0.1\\second.bin\" is damaged (CRC error)");
    const auto failures = reader.Test();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].index, 1u);
    EXPECT_EQ(failures[0].message,
              "Archive entry \"Upd1.0.0.1\\second.bin\" is damaged (CRC error)");
}

// Two 1 MiB entries must yield more than two progress reports, rising to 1.0; the cancel callback
// returns true on its third query and Test throws Cancelled.
TEST(ZipReader, TestReportsProgressAndStopsOnCancel) {
    const Reader reader =
        Reader::OpenMemory(Zip({{"a", Noise(1 << 20, 6)}, {"b", Noise(1 << 20, 7)}}));
    std::vector<double> shares;
    EXPECT_TRUE(reader.Test([&](double done) { shares.push_back(done); }).empty());
    ASSERT_GT(shares.size(), 2u);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_EQ(shares.back(), 1.0);

    int asked = 0;
    EXPECT_THROW(reader.Test({}, [&] { return ++asked == 3; }), pr::zip::Cancelled);
}

TEST(ZipWriter, CloseReportsProgressAndCancelLeavesNoFile) {
    TempDir dir;
    std::vector<double> shares;
    {
        Writer writer = Writer::OpenFile(dir / "done.zip");
        writer.AddBytes("a", Noise(1 << 20, 8));
        writer.AddBytes("b", Noise(1 << 20, 9));
        writer.Close([&](double done) { shares.push_back(done); });
    }
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(shares.back(), 1.0);
    EXPECT_EQ(Reader::OpenFile(dir / "done.zip").Entries().size(), 2u);

    Writer writer = Writer::OpenFile(dir / "cancelled.zip");
    writer.AddBytes("a", Noise(1 << 20, 8));
    writer.AddBytes("b", Noise(1 << 20, 9));
    // A cancelled Close must leave neither the archive nor any temporary file, so done.zip is the
    // first entry the directory iterator finds.
    EXPECT_THROW(writer.Close({}, [] { return true; }), pr::zip::Cancelled);
    EXPECT_FALSE(fs::exists(dir / "cancelled.zip"));
    EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), "done.zip");
}

TEST(ZipWriter, AppendAddsEntriesOneAtATime) {
    TempDir dir;
    const fs::path path = dir / "patch.pdt.out";
    // Each pass reopens the same path in Append mode, adds one entry and closes, so three passes
    // give three entries in order.
    for (const char* name : {"1Error.txt", "2Log.txt", "3Log.txt"}) {
        Writer writer = Writer::OpenFile(path, Writer::Mode::Append);
        writer.AddBytes(name, std::string("text of ") + name, {9, ""});
        writer.Close();
    }
    const Reader reader = Reader::OpenFile(path);
    ASSERT_EQ(reader.Entries().size(), 3u);
    EXPECT_EQ(reader.Entries()[2].name, "3Log.txt");
    EXPECT_EQ(reader.Read(0), "text of 1Error.txt");

    Writer writer = Writer::OpenFile(path, Writer::Mode::Append);
    // A duplicate name is refused at AddBytes, and the message names the archive path.
    EXPECT_EQ(MessageOf([&] { writer.AddBytes("2Log.txt", "again"); }),
              "The archive \"" + path.string() + "\" already holds an entry \"2Log.txt\"");
}

TEST(ZipWriter, RefusesInputItCannotUse) {
    TempDir dir;
    WriteFile(dir / "notes.txt", "not an archive");
    // Append refuses a file that is not an archive, and the file keeps its content.
    EXPECT_THROW(Writer::OpenFile(dir / "notes.txt", Writer::Mode::Append), pr::zip::Error);
    EXPECT_EQ(ReadFile(dir / "notes.txt"), "not an archive");

    Writer writer = Writer::OpenMemory();
    EXPECT_EQ(MessageOf([&] { writer.AddFile("a", dir / "missing"); }),
              "Cannot read the file \"" + (dir / "missing").string() + "\"");
    writer.AddFile("notes.txt", dir / "notes.txt", {9, "pw"});
    writer.Close();
    Reader reader = Reader::OpenMemory(writer.TakeBytes());
    reader.SetPassword("pw");
    EXPECT_EQ(reader.Read(0), "not an archive");
}

// ExtractTo returns the path it wrote below the folder, rebuilding the entry's folders;
// ExtractToFile writes to the exact path given, ignoring the entry's folders.
TEST(ZipExtract, WritesEntriesBelowTheFolder) {
    TempDir dir;
    const Reader reader =
        Reader::OpenMemory(Zip({{"Upd1.0.0.1/", ""}, {"Upd1.0.0.1/SUB/a.dll", "lib"}}));
    EXPECT_EQ(reader.ExtractTo(0, dir / "out"), dir / "out" / "Upd1.0.0.1");
    EXPECT_TRUE(fs::is_directory(dir / "out" / "Upd1.0.0.1"));
    EXPECT_EQ(reader.ExtractTo(1, dir / "out"), dir / "out" / "Upd1.0.0.1" / "SUB" / "a.dll");
    EXPECT_EQ(ReadFile(dir / "out" / "Upd1.0.0.1" / "SUB" / "a.dll"), "lib");
    reader.ExtractToFile(1, dir / "uh.so");
    EXPECT_EQ(ReadFile(dir / "uh.so"), "lib");
}

TEST(ZipExtract, RefusesEntriesThatWouldLeaveTheFolder) {
    // Each name runs in a fresh TempDir with a target folder that does not exist yet; afterwards
    // the directory must be empty, so the refusal comes before any folder is made.
    for (const std::string name : {"../evil.txt", "a/../../evil.txt", "a\\..\\..\\evil.txt", "..",
                                   "/evil.txt", "\\evil.txt", "C:/evil.txt", "./"}) {
        TempDir dir;
        const Reader reader = Reader::OpenMemory(Zip({{name, "evil"}}));
        std::string shown = name;
        std::replace(shown.begin(), shown.end(), '/', '\\');
        EXPECT_EQ(MessageOf([&] { reader.ExtractTo(0, dir / "in" / "out"); }),
                  "Archive entry \"" + shown + "\" points outside the target folder");
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir.path()), {}), 0) << name;
    }
}

// A link inside the target folder is not followed; the message names the link, and the folder it
// points to stays empty.
TEST(ZipExtract, RefusesToWriteThroughASymbolicLink) {
    TempDir dir;
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "out" / "link");
    const Reader reader = Reader::OpenMemory(Zip({{"link/passwd", "evil"}}));
    EXPECT_EQ(MessageOf([&] { reader.ExtractTo(0, dir / "out"); }),
              "Archive entry \"link\\passwd\" would be written through the symbolic link \"" +
                  (dir / "out" / "link").string() + "\"");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

    // The entry's own name a link to a file outside: the link is neither followed nor replaced.
    WriteFile(dir / "elsewhere" / "target", "kept");
    fs::create_symlink(dir / "elsewhere" / "target", dir / "out" / "file");
    const Reader direct = Reader::OpenMemory(Zip({{"file", "evil"}}));
    EXPECT_EQ(MessageOf([&] { direct.ExtractTo(0, dir / "out"); }),
              "Archive entry \"file\" would be written through the symbolic link \"" +
                  (dir / "out" / "file").string() + "\"");
    EXPECT_EQ(ReadFile(dir / "elsewhere" / "target"), "kept");
    EXPECT_TRUE(fs::is_symlink(dir / "out" / "file"));
}

// Both extraction forms fail on the damaged entry, and the folder still holds only the old file,
// so no partial or temporary file is left beside it.
TEST(ZipExtract, FailedEntryLeavesTheExistingFileAsItWas) {
    TempDir dir;
    WriteFile(dir / "out" / "Upd1.0.0.1" / "second.bin", "old content");
    const Reader reader = Reader::OpenMemory(DamagedArchive());
    EXPECT_THROW(reader.ExtractTo(1, dir / "out"), pr::zip::Error);
    EXPECT_THROW(reader.ExtractToFile(1, dir / "out" / "Upd1.0.0.1" / "second.bin"),
                 pr::zip::Error);
    EXPECT_EQ(ReadFile(dir / "out" / "Upd1.0.0.1" / "second.bin"), "old content");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out" / "Upd1.0.0.1"), {}), 1);
}

} // namespace
