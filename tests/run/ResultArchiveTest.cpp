#include "platform/zip/Reader.h"
#include "runner/host/cResultArchive.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(ResultArchive, EntryNameIsDateTimeAndBaseName) {
    std::tm when{};
    when.tm_mday = 9;
    when.tm_mon = 11;
    when.tm_year = 125;
    when.tm_hour = 14;
    when.tm_min = 5;
    when.tm_sec = 3;
    EXPECT_EQ(ResultEntryName(when, "Error.txt"), "09122025140503Error.txt");
}

TEST(ResultArchive, EntriesAreAddedAsPlainUtf8TextsAndNeverReplaced) {
    testsupport::TempDir dir;
    const std::string path = (dir / "patch.pdt.out").string();
    const std::time_t now = 1765548333; // one second for all three entries
    AddResultEntry(path, "Upd1.0.0.2.txt", "Оновлення довідника\r\nOK", now);
    AddResultEntry(path, "ErrantScripts.txt", "", now);
    AddResultEntry(path, "ErrantScripts.txt", "second", now);

    std::tm local{};
    localtime_r(&now, &local);
    const std::string stamp = ResultEntryName(local, "");
    auto reader = pr::zip::Reader::OpenFile(path);
    ASSERT_EQ(reader.Entries().size(), 3u);
    const std::string expected[] = {stamp + "Upd1.0.0.2.txt", stamp + "ErrantScripts.txt",
                                    stamp + "ErrantScripts_2.txt"};
    const std::string texts[] = {"Оновлення довідника\r\nOK", "", "second"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reader.Entries()[i].name, expected[i]);
        EXPECT_FALSE(reader.Entries()[i].encrypted);
        EXPECT_EQ(reader.Read(i), texts[i]);
    }
}

} // namespace
