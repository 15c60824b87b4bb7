#include "platform/db/ScriptSplitter.h"
#include "tests/script/CaseName.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace pr::db {

void PrintTo(const ScriptCommand& c, std::ostream* os) {
    const char* kinds[] = {"Sql", "Own", "Comment"};
    *os << kinds[static_cast<int>(c.kind)] << "{" << c.text << "}";
}

} // namespace pr::db

using pr::db::ScriptCommand;
using K = ScriptCommand::Kind;

namespace {

std::vector<ScriptCommand> SplitScript(std::string_view text) {
    std::vector<ScriptCommand> commands;
    pr::db::ScriptSplitter splitter(text);
    for (ScriptCommand command; splitter.Next(command);)
        commands.push_back(command);
    return commands;
}

struct SplitCase {
    const char* name;
    const char* script;
    std::vector<ScriptCommand> commands;
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, CutsCommands) {
    EXPECT_EQ(GetParam().commands, SplitScript(GetParam().script));
}

const SplitCase kSplitCases[] = {
    {"semicolons",
     "select 1;\nselect 2 ;  select 3",
     {{K::Sql, "select 1"}, {K::Sql, "select 2"}, {K::Sql, "select 3"}}},
    {"crlf and blank",
     "select 1;\r\n\r\n  \r\nselect 2;\r\n",
     {{K::Sql, "select 1"}, {K::Sql, "select 2"}}},
    {"slash line ends a command",
     "select 1\n/\nselect 2\n  /  \r\n",
     {{K::Sql, "select 1"}, {K::Sql, "select 2"}}},
    {"slash after a semicolon does nothing",
     "select 1;\n/\n/\nselect 2;",
     {{K::Sql, "select 1"}, {K::Sql, "select 2"}}},
    {"slash inside a line is division", "select 4\n/ 2;", {{K::Sql, "select 4\n/ 2"}}},
    {"quotes",
     "select 'a;b', \"x;y\", E'\\';' from t;",
     {{K::Sql, "select 'a;b', \"x;y\", E'\\';' from t"}}},
    {"doubled quote", "select 'it''s; here';", {{K::Sql, "select 'it''s; here'"}}},
    {"dollar quoted body",
     "create function f() returns int as $$ begin return 1; end $$ language plpgsql;\nselect f();",
     {{K::Sql, "create function f() returns int as $$ begin return 1; end $$ language plpgsql"},
      {K::Sql, "select f()"}}},
    {"tagged dollar quote holding $$",
     "do $body$ begin raise notice '$$;'; end $body$;",
     {{K::Sql, "do $body$ begin raise notice '$$;'; end $body$"}}},
    {"slash line inside a dollar quote",
     "do $$\nbegin\n/\nend $$\n/\n",
     {{K::Sql, "do $$\nbegin\n/\nend $$"}}},
    {"parentheses hold semicolons",
     "create rule r as on insert to t do also (insert into u values (1); delete from v);",
     {{K::Sql,
       "create rule r as on insert to t do also (insert into u values (1); delete from v)"}}},
    {"begin atomic body",
     "create procedure p() language sql begin atomic insert into t values (1); "
     "select case when true then 1 end; end;\nselect 1;",
     {{K::Sql, "create procedure p() language sql begin atomic insert into t values (1); "
               "select case when true then 1 end; end"},
      {K::Sql, "select 1"}}},
    {"comments",
     "-- one; two\n/* three; */\nselect 1 -- four;\n;\nselect /* ; */ 2;",
     {{K::Comment, "-- one; two\n/* three; */"},
      {K::Sql, "select 1 -- four;"},
      {K::Sql, "select /* ; */ 2"}}},
    {"banner then text",
     "/******/\r\n/* Upd1\\a.sql */\r\n/******/\r\nselect 1;",
     {{K::Comment, "/******/\r\n/* Upd1\\a.sql */\r\n/******/"}, {K::Sql, "select 1"}}},
    {"comment on the command's line belongs to it",
     "/* c */ select 1;",
     {{K::Sql, "/* c */ select 1"}}},
    {"trailing comment", "select 1;\n-- done\n", {{K::Sql, "select 1"}, {K::Comment, "-- done"}}},
    {"own commands take their line",
     "REM a; b\nprompt Hello; world\ndefine x = 'a;b';\nset echo off;\nPRO x\nselect 1;",
     {{K::Own, "REM a; b"},
      {K::Own, "prompt Hello; world"},
      {K::Own, "define x = 'a;b'"},
      {K::Own, "set echo off"},
      {K::Own, "PRO x"},
      {K::Sql, "select 1"}}},
    {"own commands of every kind",
     "undef x\npause go\nexit\nquit\nconnect u/p@db\ndisc\nset scan off\nset feedback 5\n"
     "set termout on\nset exitonerror on\nset colwidth 10\nset serveroutput on",
     {{K::Own, "undef x"},
      {K::Own, "pause go"},
      {K::Own, "exit"},
      {K::Own, "quit"},
      {K::Own, "connect u/p@db"},
      {K::Own, "disc"},
      {K::Own, "set scan off"},
      {K::Own, "set feedback 5"},
      {K::Own, "set termout on"},
      {K::Own, "set exitonerror on"},
      {K::Own, "set colwidth 10"},
      {K::Own, "set serveroutput on"}}},
    {"server SET and look-alikes are SQL",
     "set search_path to app;\nset time zone 'UTC';\ndiscard temp;\nremove;",
     {{K::Sql, "set search_path to app"},
      {K::Sql, "set time zone 'UTC'"},
      {K::Sql, "discard temp"},
      {K::Sql, "remove"}}},
    {"a line starting with a backslash is a command of its own",
     "\\set x 1\ninsert into t values (1);\n  \\echo done; now\nselect 2;",
     {{K::Own, "\\set x 1"},
      {K::Sql, "insert into t values (1)"},
      {K::Own, "\\echo done; now"},
      {K::Sql, "select 2"}}},
    {"a backslash line ends the command before it",
     "select 1\n\\gset\nselect 2;",
     {{K::Sql, "select 1"}, {K::Own, "\\gset"}, {K::Sql, "select 2"}}},
    {"a backslash elsewhere is SQL",
     "select E'a\n\\tb', 1 \\ 2;\ndo $$\n\\x\n$$;",
     {{K::Sql, "select E'a\n\\tb', 1 \\ 2"}, {K::Sql, "do $$\n\\x\n$$"}}},
    {"unterminated last command",
     "select 1;\nselect 2",
     {{K::Sql, "select 1"}, {K::Sql, "select 2"}}},
    {"empty commands skipped", ";;\n ; select 1;;", {{K::Sql, "select 1"}}},
    {"unterminated quote runs to the end", "select 'a;\nb", {{K::Sql, "select 'a;\nb"}}},
};

INSTANTIATE_TEST_SUITE_P(Script, SplitTest, ::testing::ValuesIn(kSplitCases), CaseName());

TEST(ScriptSplitterTest, HoldsBackAnUnterminatedCommandWhenMoreTextFollows) {
    pr::db::ScriptSplitter splitter("select 1; select\n 2");
    ScriptCommand command;
    ASSERT_TRUE(splitter.Next(command, false));
    EXPECT_EQ((ScriptCommand{K::Sql, "select 1"}), command);
    EXPECT_FALSE(splitter.Next(command, false));
    EXPECT_EQ("select\n 2", splitter.Rest());
}

} // namespace
