// Patch executables built from the demo package and run as a user runs them.
#include "SharedCode6/Util/uUtilites.h"
#include "platform/db/Session.h"
#include "platform/resources/Resources.h"
#include "platform/text/Strings.h"
#include "tests/run/DemoPatch.h"
#include "tests/support/PatchFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using runtest::DemoPatch;

using testsupport::kBanner;
using runtest::Captions;
using runtest::Contains;
using runtest::kFailed;

class ExecuteTest : public testing::Test {
  protected:
    // Neither the schema password nor the package secret (as given or as the archive password
    // made of it) reaches the console or the result archive.
    void ExpectNoSecrets(const pr::process::Result& run) {
        const std::string secrets[] = {db.Password(), runtest::kPackageSecret,
                                       MakeArchivePassword(runtest::kPackageSecret)};
        for (const std::string& secret : secrets) {
            EXPECT_EQ(run.out.find(secret), std::string::npos) << secret;
            EXPECT_EQ(run.err.find(secret), std::string::npos) << secret;
            for (const auto& [name, text] : runtest::ResultEntries(result))
                EXPECT_EQ(text.find(secret), std::string::npos) << name << ": " << secret;
        }
    }

    testsupport::PgDatabase db;
    DemoPatch demo{db};
    std::string result = (demo.Dir() / "out" / "result.out").string();

    void SetUp() override { fs::create_directories(demo.Dir() / "out"); }
    // The run cleaned up its folder.
    void ExpectNoLeftovers() { EXPECT_TRUE(fs::is_empty(demo.Temp())); }
};

TEST_F(ExecuteTest, AppliesTheWholePackage) {
    // A plug-in is carried but not asked for: it is never written nor loaded.
    const std::string log = (demo.Dir() / "plugin.log").string();
    const auto patch = demo.Build("IsNeedVerify=0\n", PR_TEST_UPDATE_HANDLER);
    // A stop-after name that no caption carries lets the run finish.
    const auto run =
        demo.Run(patch, {"-execute", result, "Upd9.9.9.9\\010_none.sql"}, {{"UH_LOG", log}});

    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.substr(0, kBanner.size()), kBanner);
    const auto captions = Captions(run.out);
    for (const char* caption :
         {"UPD1.0.0.1", "Upd1.0.0.1\\010_customers.sql", "Upd1.0.0.1\\020_documents.sql",
          "UPD1.0.0.2", "Upd1.0.0.2\\020_documents.bfb", "UPD1.0.0.3",
          "Upd1.0.0.3\\010_journal.dll", "Upd1.0.0.3\\020_rename.sql"})
        EXPECT_TRUE(Contains(captions, caption)) << caption << "\n" << run.out;
    EXPECT_NE(run.out.find("\n."), std::string::npos) << "the end-of-run dot";

    std::vector<std::string> names;
    for (const auto& [name, text] : runtest::ResultEntries(result)) {
        names.push_back(name);
        if (name == "ErrantScripts.txt") {
            EXPECT_EQ(text, "");
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"UPD1.0.0.1.txt", "UPD1.0.0.2.txt", "UPD1.0.0.3.txt",
                                               "ServiceScripts.txt", "ErrantScripts.txt"}));

    EXPECT_EQ(demo.Version(), "1.0.0.3");
    auto& admin = db.Admin();
    EXPECT_EQ(
        admin.Scalar("select count(*) from dict_setting where setting_id like 'UPDATE_VERSION%'"),
        "0");
    EXPECT_EQ(admin.Scalar("select terms from customer_doc where customer_id = 1"),
              testsupport::ReadFile(std::string(PR_TEST_SOURCE_DIR) + "/demo/blob/terms.vbv"));
    EXPECT_EQ(admin.Scalar("select length(logo) from customer_doc where customer_id = 1"), "33");
    EXPECT_EQ(admin.Scalar("select count(*) from change_journal"), "1");
    EXPECT_EQ(admin.Scalar("select name from customer where customer_id = 2"), "ПП Коваленко О.І.");
    EXPECT_FALSE(fs::exists(log));
    ExpectNoSecrets(run);
    ExpectNoLeftovers();
}

// The library step updates change_journal over its own connection after a script of its
// folder altered that table: the run's open work is committed first, or the library would wait
// on the run's lock for ever (the time limit ends such a run).
TEST_F(ExecuteTest, ALibraryStepDoesNotWaitOnTheRunsOwnLocks) {
    testsupport::WriteFile(demo.Package() / "Upd1.0.0.3" / "005_alter.sql",
                           "alter table change_journal add column w int;\n");
    const auto run = demo.Run("/usr/bin/timeout", {"60", demo.Build(), "-execute", result});

    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(demo.Version(), "1.0.0.3");
    EXPECT_EQ(db.Admin().Scalar("select count(w) || '/' || count(*) from change_journal"), "0/1");
    ExpectNoLeftovers();
}

TEST_F(ExecuteTest, AFailingScriptFailsTheRunAndIsInTheErrantScripts) {
    testsupport::WriteFile(demo.Package() / "Upd1.0.0.2" / "030_broken.sql",
                           "insert into no_such_table values (1);\n");
    const auto run = demo.Run(demo.Build(), {"-execute", result});

    EXPECT_EQ(run.exitCode, kFailed) << run.out << run.err;
    std::string errant;
    for (const auto& [name, text] : runtest::ResultEntries(result))
        if (name == "ErrantScripts.txt")
            errant = text;
    EXPECT_NE(errant.find("no_such_table"), std::string::npos) << errant;
    ExpectNoSecrets(run);
    ExpectNoLeftovers();
}

// A step added to the demo package, and what the run then does, as a support engineer sees it.
struct StepCase {
    const char* name;
    std::string file; // the step's path in the package folder
    std::string content;
    int exitCode;
    std::string version;           // PROGRAM_VERSION_QLAV afterwards
    std::string console;           // a part of the console output ("" for none)
    std::string errant;            // a part of ErrantScripts.txt ("" for none)
    std::vector<std::string> not_; // parts neither the console nor the archive may show
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class StepCaseTest : public ExecuteTest, public testing::WithParamInterface<StepCase> {};

TEST_P(StepCaseTest, RunsAsASupportEngineerExpects) {
    const StepCase& c = GetParam();
    testsupport::WriteFile(demo.Package() / c.file, c.content);
    const auto run = demo.Run(demo.Build(), {"-execute", result});

    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_EQ(demo.Version(), c.version);
    EXPECT_NE(run.out.find(c.console), std::string::npos) << run.out;
    std::string archive;
    std::string errant;
    for (const auto& [name, text] : runtest::ResultEntries(result)) {
        archive += text;
        if (name == "ErrantScripts.txt")
            errant = text;
    }
    EXPECT_NE(errant.find(c.errant), std::string::npos) << errant;
    for (const std::string& part : c.not_) {
        EXPECT_EQ(run.out.find(part), std::string::npos) << part << "\n" << run.out;
        EXPECT_EQ(archive.find(part), std::string::npos) << part << "\n" << archive;
    }
    ExpectNoLeftovers();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StepCaseTest,
    testing::Values(
        // The server ends the session in folder 2: one error, no caption of what did not run,
        // no "not connected" item for every later step and service script.
        StepCase{"ConnectionLost",
                 "Upd1.0.0.2/015_kill.sql",
                 "select pg_terminate_backend(pg_backend_pid());\n",
                 kFailed,
                 "1.0.0.1",
                 "Втрачено з'єднання з базою даних пiд час кроку \"Upd1.0.0.2\\015_kill.sql\"",
                 "Втрачено з'єднання з базою даних під час кроку",
                 {"not connected", "UPD1.0.0.3", "850_move_index.sql"}},
        // Found before folder 1 runs, named, and not an assertion without a name.
        StepCase{"StepWithoutExtensionInTheLastFolder",
                 "Upd1.0.0.3/030_noext",
                 "select 1;\n",
                 kFailed,
                 "1.0.0.0",
                 "Assertion failure: \"Upd1.0.0.3\\030_noext\" (runner\\cAlgorithmPatch, line ",
                 "Upd1.0.0.3\\030_noext",
                 {"UPD1.0.0.1"}},
        StepCase{"ScriptMixingUtf8And1251",
                 "Upd1.0.0.2/030_mix.sql",
                 "-- Примітка \x96 нова\nupdate customer set name = 'Нова назва' where false;\n",
                 kFailed,
                 "1.0.0.3",
                 "",
                 "Файл \"Upd1.0.0.2\\030_mix.sql\" змішує кодування UTF-8 і 1251: байт 0x96 зі "
                 "зміщенням 20 не є UTF-8.",
                 {"Нова назва"}},
        // The statement after the psql command runs; the command is an error of its own.
        StepCase{"PsqlCommandLine",
                 "Upd1.0.0.2/030_psql.sql",
                 "\\set ON_ERROR_STOP 1\ncreate table after_psql (n int);\n",
                 kFailed,
                 "1.0.0.3",
                 "",
                 "unknown command \"\\set ON_ERROR_STOP 1\" - rest of line ignored.",
                 {}},
        // A script's own search path: the version records still find their table.
        StepCase{"ScriptSetsTheSearchPath",
                 "Upd1.0.0.3/030_path.sql",
                 "set search_path = public;\n",
                 0,
                 "1.0.0.3",
                 "",
                 "",
                 {"dict_setting\" does not exist"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The patch itself is applied; but a caller that finds no result archive where it asked must
// not take the run for a good one, nor an old file there for this run's.
struct ArchiveTargetCase {
    const char* name;
    std::function<std::string(const fs::path& dir)> target; // prepares and answers it
    std::string reason; // the line after the message; %T is the target
};

void PrintTo(const ArchiveTargetCase& c, std::ostream* os) {
    *os << c.name;
}

class ArchiveTargetTest : public ExecuteTest,
                          public testing::WithParamInterface<ArchiveTargetCase> {};

TEST_P(ArchiveTargetTest, AResultArchiveThatCannotBeWrittenFailsTheRunOnALineOfItsOwn) {
    testsupport::WriteFile(demo.Dir() / "victim", "precious");
    const std::string target = GetParam().target(demo.Dir());
    if (target.empty())
        GTEST_SKIP() << "only root can plant a link of another user";
    const auto run = demo.Run(demo.Build(), {"-execute", target});

    EXPECT_EQ(run.exitCode, kFailed) << run.out << run.err;
    const std::string reason = pr::text::ReplaceAll(GetParam().reason, "%T", target);
    EXPECT_TRUE(run.out.ends_with("\n.\nНеможливо записати файл " + target + "\n" + reason + "\n"))
        << run.out;
    EXPECT_EQ(testsupport::ReadFile(demo.Dir() / "victim"), "precious");
    EXPECT_EQ(demo.Version(), "1.0.0.3");
    ExpectNoLeftovers();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveTargetTest,
    testing::Values(
        ArchiveTargetCase{
            "MissingFolder",
            [](const fs::path& dir) { return (dir / "none" / "result.out").string(); },
            "Cannot create file %T: No such file or directory"},
        // Run as root with the archive asked in /tmp, where another user planted a link.
        ArchiveTargetCase{"AnotherUsersLinkInASharedFolder",
                          [](const fs::path& dir) {
                              return testsupport::PlantForeignLink(dir / "shared", "result.out",
                                                                   dir / "victim")
                                         ? (dir / "shared" / "result.out").string()
                                         : std::string();
                          },
                          "Cannot create file %T: it is a link of another user in a shared "
                          "folder"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExecuteTest, AConsoleThatGoesAwayDoesNotEndTheRunHalfWay) {
    const auto patch = demo.Build();
    // The reader takes the first byte and leaves: every later line goes to a closed pipe.
    const auto run = demo.Run("/bin/bash", {"-c", "'" + patch + "' -execute '" + result +
                                                      "' | head -c 1 >/dev/null; "
                                                      "echo -n ${PIPESTATUS[0]} >&2"});

    EXPECT_EQ(run.err, "0");
    EXPECT_EQ(demo.Version(), "1.0.0.3");
    EXPECT_TRUE(fs::exists(result));
    ExpectNoLeftovers();
}

TEST_F(ExecuteTest, StopsAfterTheNamedScript) {
    const auto run = demo.Run(demo.Build(), {"-execute", result, "Upd1.0.0.1\\010_customers.sql"});

    EXPECT_EQ(run.exitCode, kFailed) << run.out << run.err;
    const auto captions = Captions(run.out);
    EXPECT_TRUE(Contains(captions, "Upd1.0.0.1\\010_customers.sql")) << run.out;
    for (const char* later : {"Upd1.0.0.1\\020_documents.sql", "UPD1.0.0.2", "UPD1.0.0.3"})
        EXPECT_FALSE(Contains(captions, later)) << later;
    EXPECT_FALSE(demo.HasTable("customer_doc"));
    EXPECT_NE(demo.Version(), "1.0.0.3");
    EXPECT_TRUE(fs::exists(result));
}

TEST_F(ExecuteTest, WithoutTheErrorFileNothingRuns) {
    const auto run = demo.Run(demo.Build(), {"-execute"});

    EXPECT_EQ(run.exitCode, kFailed);
    EXPECT_EQ(run.out, kBanner + "Невказано обов'язковий параметр \"iм'я файлу помилок\"!\n"
                                 "Для завершення натиснiть [Enter]\n");
    EXPECT_EQ(demo.Version(), "1.0.0.0");
    EXPECT_FALSE(demo.HasTable("customer"));
}

struct UnableCase {
    const char* name;
    std::string sql;    // run by the administrator before the patch; %U is the schema user
    std::string reason;     // the log printed between the two lines
    std::string serverSaid; // a part of the server's reason printed after it
};

void PrintTo(const UnableCase& c, std::ostream* os) {
    *os << c.name;
}

class UnableTest : public ExecuteTest, public testing::WithParamInterface<UnableCase> {};

// The log is printed as one text: its last line ends, and the printed text ends again.
TEST_P(UnableTest, TellsWhyAndChangesNothing) {
    std::string sql = GetParam().sql;
    if (const auto at = sql.find("%U"); at != std::string::npos)
        sql.replace(at, 2, db.User());
    db.Admin().Exec(sql);
    const auto run = demo.Run(demo.Build(), {"-execute", result});

    EXPECT_EQ(run.exitCode, kFailed); // not applied, which the exit code says
    const std::string head = kBanner + "Виконання апдейту неможливе.\n" + GetParam().reason;
    const std::string tail = "\nДля завершення натиснiть [Enter]\n";
    ASSERT_GE(run.out.size(), head.size() + tail.size()) << run.out;
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    EXPECT_TRUE(run.out.ends_with(tail)) << run.out;
    // Then the server's own reason where there is one; never the password.
    const std::string serverSaid =
        run.out.substr(head.size(), run.out.size() - head.size() - tail.size());
    if (GetParam().serverSaid.empty())
        EXPECT_EQ(serverSaid, "");
    else
        EXPECT_NE(serverSaid.find(GetParam().serverSaid), std::string::npos) << serverSaid;
    EXPECT_EQ(run.out.find(db.Password()), std::string::npos);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(demo.HasTable("customer"));
    EXPECT_FALSE(fs::exists(result));
    ExpectNoLeftovers();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnableTest,
    testing::Values(
        UnableCase{"VersionOutOfRange", "update dict_setting set setting_value = '1.0.0.3'",
                   "Поточна версiя \"1.0.0.3\" продукту не потрапляє \n"
                   "в дiапазон модифiкацiї \"1.0.0.0 - 1.0.0.3\"\n",
                   {}},
        UnableCase{"ConnectionRefused", "alter role %U password 'changed-meanwhile'",
                   "Неможливо встановити з'єднання з БД звернiться до адмiнiстратора.\n\n"
                   "Можливi причини проблеми: \n  - сервiс БД призупинено або вiн працює "
                   "некоректно\n  - cервер БД не використовується для обслуговування ДЕМО.\n",
                   "password authentication failed for user"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExecuteTest, AnotherSessionOfTheSchemaUserRefusesTheRun) {
    pr::db::Session other;
    other.SetLogon(db.User(), db.Password());
    other.Connect();
    const auto run = demo.Run(demo.Build(), {"-execute", result});

    // Refused before anything ran: the patch is not applied, which the exit code says.
    EXPECT_EQ(run.exitCode, kFailed) << run.out;
    EXPECT_EQ(run.err, "Помилка: До сервера існує з'єднання з іншої програми.\n"
                       "Закрийте усі програми, що під'єднані доданого сервера.\n  [ОК] -> ОК\n");
    EXPECT_FALSE(demo.HasTable("customer"));
    EXPECT_EQ(demo.Version(), "1.0.0.0");
    ExpectNoLeftovers();
}

TEST_F(ExecuteTest, APluginVetoRefusesTheRunAndThePasswordStaysWithThePlugin) {
    const std::string log = (demo.Dir() / "plugin.log").string();
    const auto patch = demo.Build("IsNeedVerify=1\n", PR_TEST_UPDATE_HANDLER);
    const auto run = demo.Run(patch, {"-execute", result}, {{"UH_LOG", log}, {"UH_VETO", "0"}});

    EXPECT_EQ(run.exitCode, kFailed) << run.out << run.err;
    EXPECT_EQ(testsupport::ReadFile(log),
              "connect " + db.User() + "/" + db.Password() + "@\nevent 0 0 -1\n");
    EXPECT_EQ(run.out.find(db.Password()), std::string::npos);
    EXPECT_EQ(run.err.find(db.Password()), std::string::npos);
    EXPECT_FALSE(demo.HasTable("customer"));
    ExpectNoLeftovers();
}

struct ExtractCase {
    const char* name;
    std::string argument; // %D stands for the test folder
    std::string target;   // where the package is expected
    bool written;
};

void PrintTo(const ExtractCase& c, std::ostream* os) {
    *os << c.name;
}

class ExtractTest : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractTest, WritesThePackageByteForByte) {
    const ExtractCase& c = GetParam();
    testsupport::PgDatabase db;
    DemoPatch demo(db);
    fs::create_directories(demo.Dir() / "bin");
    const auto patch = demo.Build({}, {}, "bin/patch");
    auto fill = [&](std::string text) {
        if (const auto at = text.find("%D"); at != std::string::npos)
            text.replace(at, 2, demo.Dir().string());
        return text;
    };
    const std::string target = fill(c.target);
    std::vector<std::string> args{"-extract"};
    if (!c.argument.empty())
        args.push_back(fill(c.argument));

    const auto run = demo.Run(patch, args);

    EXPECT_EQ(run.exitCode, c.written ? 0 : kFailed);
    EXPECT_EQ(run.out, kBanner + "Видубуток файлу апдейту \n\nДемонстрацiйна модифiкацiя\n\n" +
                           (c.written ? "Патч збережено в файл " + target
                                      : "Неможливо записати файл " + target +
                                            "\nCannot create file " + target +
                                            ": No such file or directory") +
                           "\n");
    if (c.written) {
        EXPECT_EQ(testsupport::ReadFile(target), pr::resources::ResourceFile(patch).Read("Patch"));
    } else {
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST(ExtractSafely, NeverWritesThroughAnotherUsersLink) {
    testsupport::PgDatabase db;
    DemoPatch demo(db);
    testsupport::WriteFile(demo.Dir() / "victim", "precious");
    if (!testsupport::PlantForeignLink(demo.Dir() / "shared", "patch.zip", demo.Dir() / "victim"))
        GTEST_SKIP() << "only root can plant a link of another user";
    const std::string target = (demo.Dir() / "shared" / "patch.zip").string();
    const auto run = demo.Run(demo.Build(), {"-extract", target});

    EXPECT_EQ(run.exitCode, kFailed);
    EXPECT_TRUE(run.out.ends_with("Неможливо записати файл " + target + "\nCannot create file " +
                                  target + ": it is a link of another user in a shared folder\n"))
        << run.out;
    EXPECT_EQ(testsupport::ReadFile(demo.Dir() / "victim"), "precious");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractTest,
    testing::Values(ExtractCase{"ToTheNamedFile", "%D/package.zip", "%D/package.zip", true},
                    ExtractCase{"BesideTheExecutable", "", "%D/bin/patch.pdt", true},
                    ExtractCase{"IntoAMissingFolder", "%D/none/p.zip", "%D/none/p.zip", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// Damaged or unsuitable input: the run says why in Ukrainian, exits with -1, changes nothing,
// leaves no run folder behind and names none, and never shows a secret.
struct BadInputCase {
    const char* name;
    std::function<void(DemoPatch&)> beforeBuild;        // changes the package folder
    std::function<void(const std::string&)> afterBuild; // changes the patch executable
    std::vector<std::pair<std::string, std::string>> env;
    std::string said; // a part of what the console shows, as written in the program
};

void PrintTo(const BadInputCase& c, std::ostream* os) {
    *os << c.name;
}

// Rewrites one resource of a patch executable.
void ChangeResource(const std::string& patch, const std::string& name,
                    const std::function<std::string(std::string)>& change) {
    const pr::resources::ResourceFile file(patch);
    std::vector<pr::resources::ResourceSource> sources;
    for (const std::string& resource : file.Names()) {
        std::string bytes = file.Read(resource);
        if (resource == name)
            bytes = change(std::move(bytes));
        sources.push_back(pr::resources::ResourceSource::FromBytes(resource, std::move(bytes)));
    }
    pr::resources::WriteExecutable(patch, sources, patch);
}

class ExecuteBadInputTest : public testing::TestWithParam<BadInputCase> {};

TEST_P(ExecuteBadInputTest, FailsClearlyAndChangesNothing) {
    const BadInputCase& c = GetParam();
    testsupport::PgDatabase db;
    DemoPatch demo(db);
    if (c.beforeBuild)
        c.beforeBuild(demo);
    const auto patch = demo.Build();
    if (c.afterBuild)
        c.afterBuild(patch);
    const std::string result = (demo.Dir() / "result.out").string();

    const auto run = demo.Run(patch, {"-execute", result}, c.env);

    EXPECT_EQ(run.exitCode, kFailed) << run.out << run.err;
    EXPECT_NE(run.out.find(runtest::AsConsoleShows(c.said)), std::string::npos)
        << run.out << run.err;
    EXPECT_EQ((run.out + run.err).find(demo.Temp().string()), std::string::npos) << run.out;
    for (const std::string& secret : {db.Password(), std::string("TESTPACKAGESECRET42")}) {
        EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    }
    EXPECT_EQ(demo.Version(), "1.0.0.0");
    EXPECT_FALSE(demo.HasTable("customer"));
    EXPECT_TRUE(fs::is_empty(demo.Temp()));
}

// Not applicable at all: the reason between the two lines of a refused run.
std::string NotPossible(const std::string& reason) {
    return "Виконання апдейту неможливе.\n" + reason + "\n\nДля завершення натисніть [Enter]\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecuteBadInputTest,
    testing::Values(
        BadInputCase{"WronglyEncryptedPackage",
                     {},
                     [](const std::string& patch) {
                         ChangeResource(patch, "PatchParams", [](std::string ini) {
                             return pr::text::ReplaceAll(ini, "TESTPACKAGESECRET42",
                                                         "OTHERSECRET");
                         });
                     },
                     {},
                     NotPossible("Пакет модифікації не розшифровується паролем, заданим у "
                                 "параметрах модифікації.")},
        BadInputCase{"DamagedZipDirectory",
                     {},
                     [](const std::string& patch) {
                         ChangeResource(patch, "Patch", [](std::string zip) {
                             // The central directory, from the offset its end record gives.
                             const std::size_t end = zip.rfind("PK\x05\x06");
                             std::size_t start = 0;
                             for (int b = 3; b >= 0; --b)
                                 start = start * 256 +
                                         static_cast<unsigned char>(zip[end + 16 + b]);
                             for (std::size_t i = start; i < end; ++i)
                                 zip[i] = static_cast<char>(~zip[i]);
                             return zip;
                         });
                     },
                     {},
                     NotPossible("Пакет модифікації пошкоджено: його зміст не читається.")},
        BadInputCase{"PayloadNotAZip",
                     {},
                     [](const std::string& patch) {
                         ChangeResource(patch, "Patch",
                                        [](std::string) { return std::string(4000, 'x'); });
                     },
                     {},
                     NotPossible("Пакет модифікації пошкоджено: його зміст не читається.")},
        // Found before anything is applied, not after the first folders are.
        BadInputCase{"DamagedStepInTheLastFolder",
                     {},
                     [](const std::string& patch) {
                         ChangeResource(patch, "Patch", [](std::string zip) {
                             const std::string name = "Upd1.0.0.3/020_rename.sql";
                             const std::size_t at = zip.find(name); // in its local header
                             const auto extra = static_cast<unsigned char>(zip[at - 2]) +
                                                256 * static_cast<unsigned char>(zip[at - 1]);
                             // past the encryption header, inside the packed data
                             zip[at + name.size() + extra + 14] ^= 0x5A;
                             return zip;
                         });
                     },
                     {},
                     "Файл \"Upd1.0.0.3\\020_rename.sql\" пакету модифікації не читається: пакет "
                     "пошкоджено.\n"},
        BadInputCase{
            "TruncatedExecutable",
            {},
            [](const std::string& patch) { fs::resize_file(patch, fs::file_size(patch) - 7); },
            {},
            NotPossible("Файл модифікації пошкоджено: пакет, доданий до програми, не "
                        "читається.")},
        BadInputCase{"ParamsWithoutTheirSection",
                     {},
                     [](const std::string& patch) {
                         ChangeResource(patch, "PatchParams", [](std::string ini) {
                             return pr::text::ReplaceAll(ini, "[Form]", "[Other]");
                         });
                     },
                     {{"PGUSER", "no_such_role"}},
                     "Неможливо встановити з'єднання з БД"},
        BadInputCase{"SettingsNotXml",
                     [](DemoPatch& demo) {
                         testsupport::WriteFile(demo.Package() / "Init.ini", "<settings><broken");
                     },
                     {},
                     {},
                     "Виконання апдейту неможливе.\nФайл налаштувань пакету \"Init.ini\" "
                     "пошкоджено:\nXML error at line 1"},
        BadInputCase{"SettingsUpdateModeNotANumber",
                     [](DemoPatch& demo) {
                         const auto file = demo.Package() / "Init.ini";
                         testsupport::WriteFile(
                             file, pr::text::ReplaceAll(testsupport::ReadFile(file),
                                                        "<TYPE>3</TYPE>", "<TYPE></TYPE>"));
                     },
                     {},
                     {},
                     NotPossible("Файл налаштувань пакету \"Init.ini\" пошкоджено: тип оновлення "
                                 "\"\" не є цілим числом.")},
        // The server's folder is asked for when the free space is checked, before the package.
        BadInputCase{"NoRegistryFile",
                     {},
                     {},
                     {{"PATCHRUNNER_REGISTRY", "/nonexistent.ini"}},
                     "SERVER_PLT\\PATH = NULL"},
        BadInputCase{"ServerNotRunning",
                     {},
                     {},
                     {{"PGHOST", "/nonexistent"}},
                     "Неможливо встановити з'єднання з БД зверніться до адміністратора.\n\n"
                     "Можливі причини проблеми: \n  - сервіс БД призупинено або він працює "
                     "некоректно\n  - cервер БД не використовується для обслуговування ДЕМО.\n"
                     "connection to server on socket \"/nonexistent/.s.PGSQL."}),
    [](const auto& info) { return std::string(info.param.name); });
