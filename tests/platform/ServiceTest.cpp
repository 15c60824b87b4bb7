/*
 * Checks how service commands are built. SplitWords breaks a command line into words by shell
 * quoting rules, CommandWords puts a service name into a template after splitting, and
 * StateOfStatusCode maps the exit code of a status command. ReadCommands takes the command
 * templates from a registry file section and falls back to fixed commands where a template is
 * missing or empty.
 */
#include "platform/service/Service.h"
#include "platform/core/Error.h"
#include "platform/registry/RegistryFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using pr::service::SplitWords;
using Words = std::vector<std::string>;

struct SplitCase {
    const char* name;
    const char* line;
    Words words;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class ServiceCommandSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(ServiceCommandSplit, AsAShellSplitsIt) {
    EXPECT_EQ(SplitWords(GetParam().line), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ServiceCommandSplit,
    testing::Values(SplitCase{"Plain",
                              "pg_ctl -D /srv/app/pgdata -w start",
                              {"pg_ctl", "-D", "/srv/app/pgdata", "-w", "start"}},
                    SplitCase{"Blanks",
                              "  runuser  -u postgres --\tpg_ctl  ",
                              {"runuser", "-u", "postgres", "--", "pg_ctl"}},
                    SplitCase{"Quotes",
                              "pg_ctl -D '/srv/my data' -o \"-c port=5433 -k '/run/x'\"",
                              {"pg_ctl", "-D", "/srv/my data", "-o", "-c port=5433 -k '/run/x'"}},
                    SplitCase{"Escapes",
                              "a\\ b \"x\\\"y\\\\z\\n\" 'it''s' ''",
                              {"a b", "x\"y\\z\\n", "its", ""}},
                    SplitCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceCommands, AnUnterminatedQuoteIsRefused) {
    // An unclosed single or double quote throws instead of running on to the end of the line.
    EXPECT_THROW(SplitWords("pg_ctl -D '/srv/app"), pr::Error);
    EXPECT_THROW(SplitWords("pg_ctl -D \"/srv/app"), pr::Error);
}

TEST(ServiceCommands, TheNameFillsItsPlaceWithoutBeingSplit) {
    // The name is put in after splitting, so "my db" stays one word, also inside '%s.log'.
    EXPECT_EQ(pr::service::CommandWords("svc %s status '%s.log'", "my db"),
              (Words{"svc", "my db", "status", "my db.log"}));
}

TEST(ServiceCommands, StatusCodesAsStates) {
    using pr::service::State;
    // 0 means running and 3 means stopped; other codes, such as 1 and 4, are Unknown.
    EXPECT_EQ(pr::service::StateOfStatusCode(0), State::Running);
    EXPECT_EQ(pr::service::StateOfStatusCode(3), State::Stopped);
    EXPECT_EQ(pr::service::StateOfStatusCode(4), State::Unknown);
    EXPECT_EQ(pr::service::StateOfStatusCode(1), State::Unknown);
}

TEST(ServiceCommands, TheKeysTemplatesElseThePackagedClusters) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "registry.ini", "[SOFTWARE\\Vendor\\SERVER]\n"
                                                 "SERVICE_STATUS = pg_ctl -D /d status\n"
                                                 "SERVICE_STOP=\n");
    const pr::registry::RegistryFile registry((dir / "registry.ini").string());
    // The section is found ignoring case, and SERVICE_STATUS is trimmed. An empty SERVICE_STOP and
    // a missing start key both fall back to the pg_ctlcluster commands.
    const auto commands = pr::service::ReadCommands(registry, "software\\vendor\\server");
    EXPECT_EQ(commands.status, "pg_ctl -D /d status");
    EXPECT_EQ(commands.start, "pg_ctlcluster 15 main start");
    EXPECT_EQ(commands.stop, "pg_ctlcluster 15 main stop");
}

} // namespace
