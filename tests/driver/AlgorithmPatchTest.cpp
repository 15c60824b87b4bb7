// The algorithm driver against a real database with real encrypted packages.
#include "runner/driver/cAlgorithmPatch.h"

#include "SharedCode6/Lib/libDOA.h"

#include "platform/text/Cp1251.h"
#include "tests/driver/EngineSupport.h"
#include "tests/support/PgDatabase.h"
#include "tools/package/PatchPackage.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using enginetest::Package;
using enginetest::ParamProvider;
using enginetest::RecordingSink;
using enginetest::SettingsFile;
using Files = std::map<std::string, std::string>;
using Texts = std::vector<std::string>;

// Folders matching Upd* get priority 10 and their DATA subfolder 20, which puts DATA files after
// the folder's other files.
const std::string Algorithm =
    "<ALGORITHM><VER_DIR MASK=\"Upd*\">10<DATA>20</DATA></VER_DIR></ALGORITHM>";
// Failed is the line that closes ErrantScripts.txt after a run with errors; Stopped is that log's
// whole content after a stop.
const std::string Failed = "Модифікація пройшла з помилками ";
const std::string Stopped = "Модифікація припинена користувачем";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class Engine : public ::testing::Test {
  protected:
    void SetUp() override {
        ReleaseOraScript();
        testsupport::InsertDictSetting(db_.Admin(), "PROGRAM_VERSION_QLAV", "1.0.0.0");
        session_.SetLogon(db_.User(), db_.Password());
        session_.Connect();
        GetOraScript().SetSession(&session_);
    }
    // Releases the global script object before disconnecting the session it was given.
    void TearDown() override {
        ReleaseOraScript();
        session_.Disconnect();
    }

    // Runs the package (its settings file added) from the installed version to END 1.0.0.4.
    std::shared_ptr<TcAlgorithmPatch> Run(Files files, std::shared_ptr<RecordingSink> sink,
                                          const std::string& installed = "1.0.0.0",
                                          const std::string& programName = "qlav") {
        // emplace leaves a caller's own Init.ini in place. package_ keeps the package, so a test
        // can build parameters again for a second run.
        files.emplace("Init.ini", SettingsFile("1.0.0.0", "1.0.0.4", Algorithm));
        package_.emplace(files);
        const TParamStruct params = package_->Params(installed, "1.0.0.4", programName);
        auto driver = std::make_shared<TcAlgorithmPatch>(params, std::move(sink));
        ParamProvider provider(params);
        driver->Execute(provider);
        return driver;
    }

    // Reads a dictionary setting through the admin connection; the tests expect nullopt when there
    // is no such record.
    std::optional<std::string> Setting(const std::string& name) {
        return testsupport::DictSetting(db_.Admin(), name);
    }

    // First column of each row, with a NULL cell turned into the text NULL.
    Texts Column(const std::string& sql) {
        Texts values;
        for (const auto& row : db_.Admin().Rows(sql))
            values.push_back(row[0].value_or("NULL"));
        return values;
    }

    bool TableExists(const std::string& name) {
        return *db_.Admin().Scalar("select to_regclass('" + name + "') is not null") == "t";
    }

    testsupport::PgDatabase db_;
    TOracleSessionEx session_;
    std::optional<Package> package_;
};

TEST_F(Engine, ThreeFoldersRunInOrderToTheEnd) {
    auto sink = std::make_shared<RecordingSink>();
    const auto driver =
        Run({{"Upd1.0.0.1/010_tables.sql",
              "create table item (id int primary key, name varchar(100));\n"
              "insert into item values (1, 'one');\n"},
             // DATA has a later priority than the folder itself, whatever the names say.
             {"Upd1.0.0.2/DATA/005_rows.sql", "insert into item values (2, 'two', 'noted');\n"},
             {"Upd1.0.0.2/050_alter.sql", "alter table item add column note text;\n"},
             {"Upd1.0.0.2/020_loader.pck",
              "create or replace function item_count() returns bigint language sql as $$\n"
              "  select count(*) from item;\n$$;\n"},
             {"Upd1.0.0.3/010_cp1251.sql",
              pr::text::ToCp1251("insert into item (id, name) values (3, 'Привіт');\n")},
             // Carries a built-in script's name: skipped, so its failure never happens.
             {"Upd1.0.0.3/930_obj_recompile.sql", "select * from no_such_table;\n"}},
            sink);

    EXPECT_FALSE(driver->HasErrors()) << driver->RunError();
    EXPECT_EQ(Setting("PROGRAM_VERSION_QLAV"), "1.0.0.4");
    EXPECT_EQ(Setting("UPDATE_VERSION_QLAV"), std::nullopt);
    // Row 2 needs the note column, so it only goes in because 050_alter.sql ran before the DATA
    // file. Row 3 shows the cp1251 file read back as the same text.
    EXPECT_EQ(Column("select id || ':' || name || ':' || coalesce(note, '') from item order by id"),
              (Texts{"1:one:", "2:two:noted", "3:Привіт:"}));
    EXPECT_EQ(Column("select item_count()"), Texts{"3"});

    // One log per folder, named from the upper-cased folder, then the service and error logs.
    EXPECT_EQ(sink->LogNames(), (Texts{"UPD1.0.0.1.txt", "UPD1.0.0.2.txt", "UPD1.0.0.3.txt",
                                       "ServiceScripts.txt", "ErrantScripts.txt"}));
    EXPECT_EQ(sink->Log("ErrantScripts.txt"), "");
    EXPECT_TRUE(Contains(sink->Log("UPD1.0.0.2.txt"), "/* Upd1.0.0.2\\020_loader.pck */"));
    EXPECT_TRUE(Contains(sink->Log("UPD1.0.0.2.txt"), "/* Оновлення довідника */"));
    EXPECT_TRUE(Contains(sink->Log("ServiceScripts.txt"), "Модифікація успішно виконана"));
    EXPECT_TRUE(Contains(sink->Log("ServiceScripts.txt"), "/* 960_purge_recyclebin.sql */"));

    // After the five package files come the service scripts, ending with 960_purge_recyclebin.sql.
    // The skipped 930 file gets no caption.
    EXPECT_EQ(sink->Captions(false), (Texts{"UPD1.0.0.1", "UPD1.0.0.2", "UPD1.0.0.3"}));
    const Texts files = sink->Captions(true);
    ASSERT_GE(files.size(), 5u);
    EXPECT_EQ(Texts(files.begin(), files.begin() + 5),
              (Texts{"Upd1.0.0.1\\010_tables.sql", "Upd1.0.0.2\\020_loader.pck",
                     "Upd1.0.0.2\\050_alter.sql", "Upd1.0.0.2\\DATA\\005_rows.sql",
                     "Upd1.0.0.3\\010_cp1251.sql"}));
    EXPECT_EQ(files.back(), "960_purge_recyclebin.sql");
    ASSERT_EQ(sink->Starts.size(), 1u);
    EXPECT_EQ(sink->Starts[0].Value, 4);
    EXPECT_EQ(sink->Finished, std::vector<int32_t>{2});
    // The only message is the skip notice for the file named like a built-in script, with its path
    // upper-cased.
    EXPECT_EQ(sink->Messages,
              Texts{"Файл \"UPD1.0.0.3\\930_OBJ_RECOMPILE.SQL\" является системным скриптом, "
                    "которые встроены в программу-апдейтер"});
}

TEST_F(Engine, AFailingStatementLetsEveryFolderRunButEndIsNotRecorded) {
    auto sink = std::make_shared<RecordingSink>();
    const auto driver = Run({{"Upd1.0.0.1/010_a.sql", "create table t (n int);\n"
                                                      "insert into t values (1);\n"},
                             {"Upd1.0.0.2/010_a.sql", "insert into t values (2);\n"
                                                      "insert into no_such values (0);\n"
                                                      "insert into t values (3);\n"},
                             {"Upd1.0.0.2/020_b.sql", "insert into t values (4);\n"},
                             {"Upd1.0.0.3/010_a.sql", "insert into t values (5);\n"}},
                            sink);

    EXPECT_TRUE(driver->HasErrors());
    // A failing statement is logged but does not end the run, so RunError stays empty.
    EXPECT_EQ(driver->RunError(), "");
    // Folders 1 to 3 are recorded one by one, but END is not recorded because the run had errors.
    EXPECT_EQ(Setting("PROGRAM_VERSION_QLAV"), "1.0.0.3");
    EXPECT_EQ(Setting("UPDATE_VERSION_QLAV"), std::nullopt);
    // Every folder boundary committed; the failing statement undid only itself.
    EXPECT_EQ(Column("select n from t order by n"), (Texts{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(sink->LogNames(), (Texts{"UPD1.0.0.1.txt", "UPD1.0.0.2.txt", "UPD1.0.0.3.txt",
                                       "ServiceScripts.txt", "ErrantScripts.txt"}));
    const std::string errors = sink->Log("ErrantScripts.txt");
    // The error log names the failing file and carries the server's error, with the Failed line
    // last.
    EXPECT_TRUE(Contains(errors, "/* Upd1.0.0.2\\010_a.sql */")) << errors;
    EXPECT_TRUE(Contains(errors, "no_such")) << errors;
    EXPECT_TRUE(errors.ends_with(Failed + "\r\n")) << errors;
    // Service scripts still run after a failed statement.
    EXPECT_TRUE(Contains(sink->Log("ServiceScripts.txt"), "/* 850_move_index.sql */"));
}

TEST_F(Engine, EachStepTypeRunsWithItsExecutor) {
    const testsupport::TempDir dir;
    const auto record = dir / "library-call.txt";
    // Sets the variable for the test's duration; the library step's record is read from that path
    // below.
    const testsupport::ScopedEnv recordTo("PR_UPDATE_RECORD", record.c_str());
    // A plain zip whose descr.xml fills column data of table pic, key id 1, from picture.vbv.
    const std::string blobs = patchpackage::BuildPlainZip(
        {{"descr.xml", "<blobs><table table_name=\"pic\"><key_field field=\"id\">1</key_field>"
                       "<blob_field field=\"data\">picture</blob_field></table></blobs>"},
         {"picture.vbv", std::string("\0\x01\xff'&", 5)}});
    auto sink = std::make_shared<RecordingSink>();
    const auto driver = Run({{"Upd1.0.0.1/010_table.sql", "create table pic (id int, data bytea);\n"
                                                          "insert into pic values (1, null);\n"},
                             {"Upd1.0.0.1/020_pictures.BFB", blobs},
                             {"Upd1.0.0.1/030_update.dll", testsupport::ReadFile(PR_UPDATE_TRUE)},
                             {"Upd1.0.0.1/040_other.xyz", "insert into pic values (2, null);\n"}},
                            sink);

    EXPECT_FALSE(driver->HasErrors()) << sink->Log("ErrantScripts.txt");
    // Row 1's data is the five bytes of picture.vbv in hex.
    EXPECT_EQ(Column("select id || ':' || coalesce(encode(data, 'hex'), '') from pic order by id"),
              (Texts{"1:0001ff2726", "2:"}));
    // The record begins with the database user and a newline.
    EXPECT_EQ(testsupport::ReadFile(record).substr(0, db_.User().size() + 1), db_.User() + "\n");
    EXPECT_EQ(Setting("PROGRAM_VERSION_QLAV"), "1.0.0.4");
}

TEST_F(Engine, ASecondRunOfTheSameDriverAppliesNoFolderAgain) {
    auto sink = std::make_shared<RecordingSink>();
    const auto driver = Run({{"Upd1.0.0.1/010_a.sql", "create table t (n int);\n"
                                                      "insert into t values (1);\n"},
                             {"Upd1.0.0.2/010_a.sql", "insert into t values (2);\n"}},
                            sink);
    ASSERT_FALSE(driver->HasErrors()) << sink->Log("ErrantScripts.txt");
    // The folders of the next parse are the ones above the version just recorded.
    std::string installed;
    driver->PriorityChecker().GetCurrentVersion(installed);
    EXPECT_EQ(installed, "1.0.0.4");

    ParamProvider provider(package_->Params("1.0.0.0", "1.0.0.4"));
    driver->Execute(provider);
    EXPECT_FALSE(driver->HasErrors()) << sink->Log("ErrantScripts.txt");
    EXPECT_EQ(Column("select n from t order by n"), (Texts{"1", "2"}));
    EXPECT_EQ(Setting("PROGRAM_VERSION_QLAV"), "1.0.0.4");
    // The sink is shared by both runs, so no new folder caption means no folder ran again.
    EXPECT_EQ(sink->Captions(false), (Texts{"UPD1.0.0.1", "UPD1.0.0.2"}));
}

// The stop request itself is no error: only the roll-back it causes is. A stop noticed once
// the run has been committed (the stop-after names a service script) leaves the run
// successful; the remaining service scripts do not start.
TEST_F(Engine, AStopAfterTheCommitIsNoError) {
    auto sink = std::make_shared<RecordingSink>();
    sink->StopAfter = "851_move_blobfiled_into_other_tablespace.sql";
    const auto driver = Run({{"Upd1.0.0.1/010_a.sql", "create table t (n int);\n"}}, sink);

    EXPECT_FALSE(driver->HasErrors()) << sink->Log("ErrantScripts.txt");
    EXPECT_EQ(Setting("PROGRAM_VERSION_QLAV"), "1.0.0.4");
    EXPECT_TRUE(TableExists("t"));
    // The run ends on the named service script: it is the last file caption.
    EXPECT_EQ(sink->Captions(true).back(), sink->StopAfter);
    EXPECT_EQ(sink->Log("ErrantScripts.txt"), "");
}

// Expected rows, PROGRAM_VERSION and optional UPDATE_VERSION after a stop requested at the named
// file.
struct StopCase {
    const char* title;
    std::string stopAfter;
    Texts rows;
    std::string programVersion;
    std::optional<std::string> updateVersion;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.title;
}

class EngineStop : public Engine, public ::testing::WithParamInterface<StopCase> {};

TEST_P(EngineStop, StopsCleanlyAfterTheNamedFile) {
    const StopCase& c = GetParam();
    auto sink = std::make_shared<RecordingSink>();
    sink->StopAfter = c.stopAfter;
    const auto driver = Run({{"Upd1.0.0.1/010_a.sql", "create table t (n int);\n"
                                                      "insert into t values (1);\n"},
                             {"Upd1.0.0.2/010_a.sql", "insert into t values (2);\n"},
                             {"Upd1.0.0.2/020_b.sql", "insert into t values (3);\n"},
                             {"Upd1.0.0.2/030_c.sql", "insert into t values (4);\n"},
                             {"Upd1.0.0.3/010_a.sql", "insert into t values (5);\n"}},
                            sink);

    EXPECT_EQ(driver->RunError(), "");
    EXPECT_TRUE(driver->HasErrors()); // a stop ends the run like a failure
    EXPECT_EQ(Column("select n from t order by n"), c.rows);
    EXPECT_EQ(Setting("PROGRAM_VERSION_QLAV"), c.programVersion);
    EXPECT_EQ(Setting("UPDATE_VERSION_QLAV"), c.updateVersion);
    EXPECT_EQ(sink->Captions(true).back(), c.stopAfter); // no further file, no service script
    // Folder 3 never starts, so it has no log.
    EXPECT_EQ(sink->LogNames(), (Texts{"UPD1.0.0.1.txt", "UPD1.0.0.2.txt", "ServiceScripts.txt",
                                       "ErrantScripts.txt"}));
    EXPECT_EQ(sink->Log("ErrantScripts.txt"), Stopped + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineStop,
    ::testing::Values(
        // The folder's first file is rolled back and the folder is not recorded as installed;
        // its in-progress record names it.
        StopCase{"InsideAFolder", "Upd1.0.0.2\\010_a.sql", {"1"}, "1.0.0.1", "1.0.0.2"},
        StopCase{"AfterAFolderLastFile",
                 "Upd1.0.0.2\\030_c.sql",
                 {"1", "2", "3", "4"},
                 "1.0.0.2",
                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.title); });

struct RefusalCase {
    const char* title;
    Files files;
    std::string message;
    bool internalCheck = true; // the message carries its source location
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.title;
}

class EngineRefusal : public Engine, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EngineRefusal, EndsTheRunWithItsMessageAndAppliesNothing) {
    const RefusalCase& c = GetParam();
    // Each case also gets a first-folder file that creates t, so TableExists shows whether any
    // step's work survived.
    Files files = c.files;
    files.emplace("Upd1.0.0.1/010_a.sql", "create table t (n int);\n");
    auto sink = std::make_shared<RecordingSink>();
    const auto driver = Run(files, sink);

    EXPECT_TRUE(driver->HasErrors());
    EXPECT_TRUE(driver->RunError().starts_with(c.message)) << driver->RunError();
    // Internal checks add a runner source location to the text; other refusals do not.
    EXPECT_EQ(Contains(driver->RunError(), " (runner\\c"), c.internalCheck) << driver->RunError();
    // The refusal reaches the sink as its only message and is also written to the error log.
    EXPECT_EQ(sink->Messages, Texts{driver->RunError()});
    EXPECT_TRUE(Contains(sink->Log("ErrantScripts.txt"), driver->RunError()));
    EXPECT_FALSE(TableExists("t"));
    EXPECT_EQ(Setting("PROGRAM_VERSION_QLAV"), "1.0.0.0");
    // Only the service and error logs exist in every case, with no folder log.
    EXPECT_EQ(sink->LogNames(), (Texts{"ServiceScripts.txt", "ErrantScripts.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineRefusal,
    ::testing::Values(
        RefusalCase{"DuplicateNames",
                    {{"Upd1.0.0.1/x.sql", "select 1;"}, {"Upd1.0.0.1/X.SQL", "select 1;"}},
                    "в патче присутствуют два файла с одинаковым названием!\r\n"},
        RefusalCase{"EntryOutsideFolders", {{"readme.txt", "read me"}}, "Assertion failure"},
        RefusalCase{"UnlistedDirectory",
                    {{"Upd1.0.0.1/OTHER/x.sql", "select 1;"}},
                    "Директория \"OTHER\", входящая в патч, не указана в настроечном файле\r\n"},
        RefusalCase{"FileWithoutExtension",
                    {{"Upd1.0.0.1/DATA/noext", "select 1;"}},
                    "Assertion failure: \"Upd1.0.0.1\\DATA\\noext\""},
        // Found before the first folder runs, not after the folders before it were committed.
        RefusalCase{"FileWithoutExtensionInTheLastFolder",
                    {{"Upd1.0.0.2/010_b.sql", "insert into t values (2);\n"},
                     {"Upd1.0.0.3/noext", "select 1;"}},
                    "Assertion failure: \"Upd1.0.0.3\\noext\""},
        // A report package goes to the report loader, never to the server as SQL text; one
        // that is no zip archive ends the run and the folder's earlier work is rolled back.
        RefusalCase{"BrokenReportPackage",
                    {{"Upd1.0.0.1/050_report.rbz", "PK"}},
                    "Пакет звітів \"Upd1.0.0.1\\050_report.rbz\" не є zip-архівом або "
                    "пошкоджений: ",
                    false}),
    [](const auto& info) { return std::string(info.param.title); });

// The server ends the session in folder 2: the run ends there with one error, and nothing
// reports folders, files or service scripts that did not run.
TEST_F(Engine, ALostConnectionEndsTheRunAtTheStepThatFindsIt) {
    auto sink = std::make_shared<RecordingSink>();
    const auto driver =
        Run({{"Upd1.0.0.1/010_a.sql", "create table t (n int);\n"},
             {"Upd1.0.0.2/010_a.sql", "insert into t values (2);\n"
                                      "select pg_terminate_backend(pg_backend_pid());\n"},
             {"Upd1.0.0.2/020_b.sql", "insert into t values (3);\n"},
             {"Upd1.0.0.3/010_a.sql", "insert into t values (4);\n"}},
            sink);

    EXPECT_EQ(driver->RunError(), "Втрачено з'єднання з базою даних під час кроку "
                                  "\"Upd1.0.0.2\\010_a.sql\"; модифікацію перервано.");
    EXPECT_EQ(sink->Messages, Texts{driver->RunError()});
    EXPECT_EQ(sink->Captions(false), (Texts{"UPD1.0.0.1", "UPD1.0.0.2"}));
    EXPECT_EQ(sink->Captions(true), (Texts{"Upd1.0.0.1\\010_a.sql", "Upd1.0.0.2\\010_a.sql"}));
    const std::string errors = sink->Log("ErrantScripts.txt");
    // No follow-up error from a step run on the lost connection appears.
    EXPECT_FALSE(Contains(errors, "not connected")) << errors;
    EXPECT_TRUE(errors.ends_with(driver->RunError() + "\r\n" + Failed + "\r\n")) << errors;
    // Folder 1 stays recorded and folder 2 stays in progress, its insert lost with the connection.
    EXPECT_EQ(Setting("PROGRAM_VERSION_QLAV"), "1.0.0.1");
    EXPECT_EQ(Setting("UPDATE_VERSION_QLAV"), "1.0.0.2");
    // t exists from folder 1 but holds no row.
    EXPECT_TRUE(Column("select n from t").empty());
}

// The server ends the idle session just before a library step: the commit of the open work that
// step makes first finds the loss, and the run ends there with the same one error.
TEST_F(Engine, AConnectionLostWhileIdleEndsTheRunAtTheNextStep) {
    // Ends the sessions when progress for the library step is reported.
    class KillingSink : public RecordingSink {
      public:
        explicit KillingSink(testsupport::PgAdmin& admin) : admin_(admin) {}
        void StepProgress(const TProgressParam& param) override {
            RecordingSink::StepProgress(param);
            // The caption uses backslashes as path separators.
            if (param.Text == "Upd1.0.0.2\\010_update.dll")
                admin_.Exec("select pg_terminate_backend(pid) from pg_stat_activity "
                            "where usename = current_database()");
        }

      private:
        testsupport::PgAdmin& admin_;
    };
    auto sink = std::make_shared<KillingSink>(db_.Admin());
    const auto driver = Run({{"Upd1.0.0.1/010_a.sql", "create table t (n int);\n"},
                             {"Upd1.0.0.2/005_a.sql", "insert into t values (2);\n"},
                             {"Upd1.0.0.2/010_update.dll", testsupport::ReadFile(PR_UPDATE_TRUE)},
                             {"Upd1.0.0.3/010_a.sql", "insert into t values (3);\n"}},
                            sink);

    EXPECT_EQ(driver->RunError(), "Втрачено з'єднання з базою даних під час кроку "
                                  "\"Upd1.0.0.2\\010_update.dll\"; модифікацію перервано.");
    EXPECT_EQ(sink->Captions(false), (Texts{"UPD1.0.0.1", "UPD1.0.0.2"}));
    EXPECT_EQ(Setting("PROGRAM_VERSION_QLAV"), "1.0.0.1");
    // Row 2 was pending in the lost session, so it is gone.
    EXPECT_TRUE(Column("select n from t").empty());
}

// A script's own search path is its own business: the version records still find their table.
TEST_F(Engine, VersionRecordsDoNotDependOnTheScriptsSearchPath) {
    auto sink = std::make_shared<RecordingSink>();
    const auto driver = Run({{"Upd1.0.0.1/010_a.sql", "create table t (n int);\n"
                                                      "set search_path = public;\n"},
                             {"Upd1.0.0.2/010_a.sql", "select 1;\n"}},
                            sink);

    EXPECT_FALSE(driver->HasErrors()) << sink->Log("ErrantScripts.txt");
    // END is recorded and the in-progress record removed even with the script's path in force.
    EXPECT_EQ(Setting("PROGRAM_VERSION_QLAV"), "1.0.0.4");
    EXPECT_EQ(Setting("UPDATE_VERSION_QLAV"), std::nullopt);
    // The script's setting is left as it made it.
    EXPECT_EQ(session_.Execute("show search_path").Text(0, 0), "public");
}

// Asks to stop once a session holds the advisory lock 42: a stop that arrives while a step
// runs, as a signal does.
class LockStopSink : public RecordingSink {
  public:
    explicit LockStopSink(testsupport::PgAdmin& admin) : admin_(admin) {}
    // Queries the admin connection on each call, so the request turns on once 020_b.sql has taken
    // the lock.
    bool IsCancelled() override {
        return admin_.Scalar("select count(*) from pg_locks "
                             "where locktype = 'advisory' and objid = 42") != "0";
    }

  private:
    testsupport::PgAdmin& admin_;
};

// The stop came during the folder's last step, so the folder did not run in full: it is not
// recorded as installed and its work is rolled back; the next run applies it again.
TEST_F(Engine, AStopDuringAFoldersLastStepLeavesTheFolderUnrecorded) {
    auto sink = std::make_shared<LockStopSink>(db_.Admin());
    const auto driver = Run({{"Upd1.0.0.1/010_a.sql", "create table t (n int);\n"},
                             {"Upd1.0.0.2/010_a.sql", "insert into t values (2);\n"},
                             {"Upd1.0.0.2/020_b.sql", "select pg_advisory_lock(42);\n"
                                                      "insert into t values (3);\n"},
                             {"Upd1.0.0.3/010_a.sql", "insert into t values (4);\n"}},
                            sink);

    EXPECT_TRUE(driver->HasErrors());
    // Folder 1 recorded, folder 2 left in progress.
    EXPECT_EQ(Setting("PROGRAM_VERSION_QLAV"), "1.0.0.1");
    EXPECT_EQ(Setting("UPDATE_VERSION_QLAV"), "1.0.0.2");
    // Folder 2's rows 2 and 3 are both rolled back.
    EXPECT_TRUE(Column("select n from t").empty());
    EXPECT_EQ(sink->Captions(false), (Texts{"UPD1.0.0.1", "UPD1.0.0.2"}));
    EXPECT_EQ(sink->Log("ErrantScripts.txt"), Stopped + "\r\n");
}

// A stop asked before the first step (a signal during the run's checks): nothing to roll back,
// but nothing applied either, and the run says so.
TEST_F(Engine, AStopBeforeTheFirstStepLeavesTheRunStopped) {
    class StoppedSink : public RecordingSink {
        // Asks to stop at every check.
        bool IsCancelled() override { return true; }
    };
    auto sink = std::make_shared<StoppedSink>();
    const auto driver = Run({{"Upd1.0.0.1/010_a.sql", "create table t (n int);\n"}}, sink);

    EXPECT_TRUE(driver->HasErrors());
    EXPECT_EQ(Setting("PROGRAM_VERSION_QLAV"), "1.0.0.0");
    EXPECT_FALSE(TableExists("t"));
    // No folder started.
    EXPECT_TRUE(sink->Captions(false).empty());
    EXPECT_EQ(sink->Log("ErrantScripts.txt"), Stopped + "\r\n");
}

// Answers the data check: true for the first folder, false afterwards.
class VerifyingSink : public RecordingSink, public IDataVerifier {
  public:
    // checks_ counts calls from zero, so only the first call sees 1 and returns true.
    bool VerifyData() override { return ++checks_ == 1; }
    bool AskKeepInstalledVersion() override { return false; }

  private:
    int checks_ = 0;
};

TEST_F(Engine, AFailedDataCheckStopsBeforeTheNextFolder) {
    auto sink = std::make_shared<VerifyingSink>();
    const auto driver = Run({{"Upd1.0.0.1/010_a.sql", "create table t (n int);\n"},
                             {"Upd1.0.0.2/010_a.sql", "insert into t values (2);\n"}},
                            sink);

    EXPECT_EQ(driver->RunError(), "Помилки перевiрки даних");
    EXPECT_EQ(Setting("PROGRAM_VERSION_QLAV"), "1.0.0.1");
    EXPECT_TRUE(Column("select n from t").empty());
    EXPECT_EQ(sink->Captions(false), Texts{"UPD1.0.0.1"});
    EXPECT_EQ(sink->Finished, std::vector<int32_t>{1});
    EXPECT_TRUE(sink->Log("ErrantScripts.txt").ends_with(Failed + "\r\n"));
}

TEST_F(Engine, WithNothingNewerEndIsRecordedUnderAnyProgramNameWrittenSafely) {
    auto sink = std::make_shared<RecordingSink>();
    // The name mixes a quote, an ampersand, a dollar-quote marker and SQL comment openers, which
    // must reach the setting unchanged.
    const std::string name = "Mod'ule&x$$ -- /*y";
    const auto driver =
        Run({{"Upd1.0.0.1/010_a.sql", "create table t (n int);\n"}}, sink, "1.0.0.1", name);

    EXPECT_FALSE(driver->HasErrors()) << sink->Log("ErrantScripts.txt");
    // The setting name is PROGRAM_VERSION_ followed by the program name upper-cased.
    EXPECT_EQ(driver->ProgramVersionSetting(), "PROGRAM_VERSION_MOD'ULE&X$$ -- /*Y");
    // The lookup text passed to Setting doubles the quote.
    EXPECT_EQ(Setting("PROGRAM_VERSION_MOD''ULE&X$$ -- /*Y"), "1.0.0.4");
    // t is absent because the only folder was not above the installed version.
    EXPECT_FALSE(TableExists("t"));
    EXPECT_EQ(sink->LogNames(), (Texts{"ServiceScripts.txt", "ErrantScripts.txt"}));
}

} // namespace
