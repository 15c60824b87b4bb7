// The built-in service scripts run as the driver runs them, on a database with and without
// the application's tablespaces.
#include "runner/driver/cServiceScripts.h"

#include "StepsDbTest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// Tablespaces belong to the whole cluster: they are made once, beside the data directory,
// and left for the cluster's life. Only a role granted CREATE on them uses them.
void EnsureTablespaces(testsupport::PgAdmin& admin) {
    // Tablespace folders go beside the data directory, so the server must run on the test's own
    // machine.
    const fs::path base = fs::path(*admin.Scalar("show data_directory")).parent_path();
    const fs::path lockFile = base / "krt_tablespaces.lock";
    // The lock file makes parallel test processes wait for one another instead of racing to create
    // the same tablespace.
    const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock " + lockFile.string());
    try {
        for (const std::string name : {"krt_index", "krt_blob"}) {
            // A tablespace that already exists is reused, so repeated runs leave the cluster as it
            // is.
            if (admin.Scalar("select count(*) from pg_tablespace where spcname = '" + name + "'") ==
                "1")
                continue;
            const fs::path folder = base / name;
            fs::create_directories(folder);
            // The server's user must own the folder.
            if (::geteuid() == 0) {
                const passwd* pw = ::getpwnam("postgres");
                if (!pw || ::chown(folder.c_str(), pw->pw_uid, pw->pw_gid) != 0)
                    throw std::runtime_error("cannot hand " + folder.string() + " to postgres");
            }
            admin.Exec("create tablespace " + name + " location '" + folder.string() + "'");
        }
    } catch (...) {
        ::close(lock);
        // The lock's descriptor is closed before rethrowing; closing it releases the flock.
        throw;
    }
    ::close(lock);
}

class ServiceScriptsRun : public StepsDbTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        StepsDbTest::SetUp();
        // True grants the two tablespaces to the application role, and false leaves them out of
        // reach.
        if (GetParam()) {
            EnsureTablespaces(db.Admin());
            db.Admin().Exec("grant create on tablespace krt_index, krt_blob to " + db.User());
        }
        // pic has a bytea column and a second index. plain has neither. The temporary scratch
        // table checks that temporary relations are never moved.
        for (const char* sql :
             {"create table pic (id integer primary key, data bytea, name text)",
              "create index pic_name on pic (name)",
              "insert into pic select g, 'x', 'n' || g from generate_series(1, 3) g",
              "create table plain (id integer primary key)",
              "create temporary table scratch (id integer primary key, data bytea)"})
            session().Execute(sql);
        // Committed so that the admin connection sees the tables.
        session().Commit();
    }
    void TearDown() override {
        StepsDbTest::TearDown();
        // Revoked after StepsDbTest::TearDown has released the runner and disconnected the
        // session.
        if (GetParam())
            db.Admin().Exec("revoke create on tablespace krt_index, krt_blob from " + db.User());
    }

    std::string Tablespace(const std::string& relation) {
        // Gives '-' for the default tablespace, and "" when there is no non-temporary relation of
        // that name.
        return db.Admin()
            .Scalar("select coalesce(t.spcname, '-') from pg_class c left join pg_tablespace t"
                    " on t.oid = c.reltablespace where c.relname = '" +
                    relation + "' and c.relpersistence <> 't'")
            .value_or("");
    }
    std::string FileNode(const std::string& relation) {
        // relfilenode changes when an index is rebuilt, which is how the rebuild is detected.
        return *db.Admin().Scalar("select relfilenode from pg_class where relname = '" + relation +
                                  "'");
    }
};

TEST_P(ServiceScriptsRun, RunCleanlyOnTheApplicationSchema) {
    const std::string fileNode = FileNode("pic_pkey");

    TcServiceScripts scripts;
    auto executor = CreateExecutor<TcScriptExecutor>();
    TStringStream stream;
    std::string log;
    auto it = scripts.GetIterator();
    it->First();
    // Every script runs in list order through the same executor, as the driver runs them.
    for (;;) {
        stream.DataString = it->GetScript();
        EXPECT_TRUE(executor->Execute({&stream, it->GetName()})) << it->GetName();
        if (!it->HasNext())
            break;
        it->Next();
    }
    EXPECT_EQ(ErrLogText(), "");
    GetExecLogText(log);
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    // Seen from another connection: every script committed its work.
    const std::string index = GetParam() ? "krt_index" : "-";
    // Indexes go to krt_index only when it is granted, including the application's own
    // dict_setting_pkey.
    for (const char* name : {"pic_pkey", "pic_name", "plain_pkey", "dict_setting_pkey"})
        EXPECT_EQ(Tablespace(name), index) << name;
    // Only the table with a bytea column moves, and only to krt_blob.
    EXPECT_EQ(Tablespace("pic"), GetParam() ? "krt_blob" : "-");
    EXPECT_EQ(Tablespace("plain"), "-");
    EXPECT_EQ(Tablespace("dict_setting"), "-");
    EXPECT_EQ(db.Admin().Scalar("select count(*) from pg_class c join pg_tablespace t on t.oid ="
                                " c.reltablespace where c.relpersistence = 't'"),
              "0");
    // The log names pic_name only when indexes were moved.
    EXPECT_EQ(GetParam(), log.find("pic_name") != std::string::npos);
    // Rebuilt and analysed.
    EXPECT_NE(FileNode("pic_pkey"), fileNode);
    // Analysed: the statistics now count the three rows.
    EXPECT_EQ(db.Admin().Scalar("select reltuples from pg_class where relname = 'pic'"), "3");
}

INSTANTIATE_TEST_SUITE_P(Tablespaces, ServiceScriptsRun, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "with" : "without");
});

} // namespace
