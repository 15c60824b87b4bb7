/*
 * Tests the service-script list, built in or read from a StringTable that maps ids to texts. In a
 * table, entry 1 holds the last id as a strict integer, and entries from 2 up to it hold
 * "name##text". An entry without the mark, or one that is missing, is skipped. A later name that
 * matches an earlier one in any case replaces its text in place, and an empty text removes it. The
 * iterator is read with First, then GetName and GetScript, and HasNext is asked before each Next.
 */
#include "runner/driver/cServiceScripts.h"

#include "platform/core/Error.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Walk(const TcServiceScripts& scripts) {
    std::vector<std::string> names;
    // Checked first because First on an empty list still answers "" for GetName, which would push
    // an empty name.
    if (scripts.Empty())
        return names;
    auto it = scripts.GetIterator();
    it->First();
    for (;;) {
        names.push_back(it->GetName());
        if (!it->HasNext())
            break;
        it->Next();
    }
    return names;
}

TcServiceScripts::StringTable Table(std::map<int, std::string> entries) {
    // Ids missing from the map give an empty text, which the list treats as a missing entry.
    return [entries](int id) {
        auto found = entries.find(id);
        return found == entries.end() ? std::string() : found->second;
    };
}

TEST(ServiceScripts, BuiltInScriptsInOrder) {
    TcServiceScripts scripts;
    EXPECT_EQ(Walk(scripts),
              (std::vector<std::string>{"850_move_index.sql",
                                        "851_move_blobfiled_into_other_tablespace.sql",
                                        "852_rebuild_all_index.sql", "930_obj_recompile.sql",
                                        "940_analyze_table_rz.sql", "960_purge_recyclebin.sql"}));
    // Contains ignores case but needs the whole name, extension included.
    EXPECT_TRUE(scripts.Contains("850_MOVE_INDEX.SQL"));
    EXPECT_TRUE(scripts.Contains("960_purge_recyclebin.sql"));
    EXPECT_FALSE(scripts.Contains("960_purge_recyclebin"));
    EXPECT_FALSE(scripts.Contains(""));
    for (std::size_t i = 0; i < scripts.Count(); ++i) {
        // The script runner scans for "&name" substitution variables.
        EXPECT_EQ(scripts.Item(i).second.find('&'), std::string::npos) << scripts.Item(i).first;
    }
}

struct TableCase {
    const char* title;
    std::map<int, std::string> entries;
    std::vector<std::string> names;
};

class ServiceScriptTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(ServiceScriptTable, Loads) {
    TcServiceScripts scripts(Table(GetParam().entries));
    EXPECT_EQ(Walk(scripts), GetParam().names);
    // LoadFromResources answers true only when at least one script was loaded.
    EXPECT_EQ(scripts.LoadFromResources(), !GetParam().names.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceScriptTable,
    ::testing::Values(
        TableCase{"last_id_below_two", {{1, "1"}, {2, "a.sql##x"}}, {}},
        TableCase{"entries_after_last_id_unread",
                  {{1, "2"}, {2, "a.sql##x"}, {3, "b.sql##y"}},
                  {"a.sql"}},
        TableCase{
            "entry_without_mark_skipped", {{1, "3"}, {2, "a.sql#x"}, {3, "b.sql##y"}}, {"b.sql"}},
        TableCase{"missing_entry_skipped",
                  {{1, "4"}, {2, "a.sql##x"}, {4, "b.sql##y"}},
                  {"a.sql", "b.sql"}},
        TableCase{"later_entry_replaces_in_place",
                  {{1, "4"}, {2, "a.sql##x"}, {3, "b.sql##y"}, {4, "A.SQL##z"}},
                  {"a.sql", "b.sql"}},
        TableCase{"empty_text_removes",
                  {{1, "4"}, {2, "a.sql##x"}, {3, "b.sql##y"}, {4, "a.sql##"}},
                  {"b.sql"}},
        TableCase{"text_after_first_mark", {{1, "2"}, {2, "a.sql##x##y"}}, {"a.sql"}}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(ServiceScripts, TextAndReplacement) {
    TcServiceScripts scripts(
        Table({{1, "4"}, {2, "a.sql##x##y"}, {3, "b.sql##first"}, {4, "B.sql##second"}}));
    auto it = scripts.GetIterator();
    it->First();
    // The text is everything after the first "##".
    EXPECT_EQ(it->GetScript(), "x##y");
    it->Next();
    EXPECT_EQ(it->GetName(), "b.sql");
    // B.sql replaces the text, but the name keeps the first entry's case and place.
    EXPECT_EQ(it->GetScript(), "second");
    EXPECT_FALSE(it->HasNext());
}

TEST(ServiceScripts, OneScriptHasNoNext) {
    TcServiceScripts scripts(Table({{1, "2"}, {2, "only.sql##select 1;"}}));
    auto it = scripts.GetIterator();
    it->First();
    EXPECT_FALSE(it->HasNext());
    EXPECT_EQ(it->GetName(), "only.sql");
}

TEST(ServiceScripts, EmptyListAnswersNothing) {
    TcServiceScripts scripts(Table({{1, "0"}}));
    auto it = scripts.GetIterator();
    it->First();
    EXPECT_FALSE(it->HasNext());
    EXPECT_EQ(it->GetName(), "");
    EXPECT_EQ(it->GetScript(), "");
}

TEST(ServiceScripts, FirstEntryMustBeAnInteger) {
    // Empty text, words, a trailing space and hex are each rejected, all with the same message
    // form.
    for (const char* text : {"", "seven", "7 ", "0x7"}) {
        try {
            TcServiceScripts scripts(Table({{1, text}}));
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const pr::Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

} // namespace
