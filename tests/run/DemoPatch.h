#pragma once
// The demo package made ready for one test database, and the patch executables built from it
// with the patch builder, as a user would build them.
#include "platform/process/Process.h"
#include "tests/support/PgDatabase.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace runtest {

// The PackagePassword of the patches Build makes.
inline const std::string kPackageSecret = "TESTPACKAGESECRET42";

class DemoPatch {
  public:
    // Loads the demo schema into the database as its role, copies the demo package with the
    // role as its database user and writes a registry file naming an installed server.
    explicit DemoPatch(testsupport::PgDatabase& db);

    // The package folder; a test may change it before Build.
    std::filesystem::path Package() const { return dir_ / "package"; }
    const std::filesystem::path& Dir() const { return dir_.path(); }
    const std::string& Registry() const { return registry_; }
    testsupport::PgDatabase& Db() { return db_; }

    // Run parameters with the role's login; `extra` lines are appended to section Form.
    // Answers the path of the new patch executable.
    std::string Build(const std::string& extra = {}, const std::string& verifier = {},
                      const std::string& name = "patch");

    // Runs a patch executable with the registry, an empty input, TEMP in the test folder and
    // the given extra environment (which may name another registry or TEMP).
    pr::process::Result Run(const std::string& patch, const std::vector<std::string>& args,
                            std::vector<std::pair<std::string, std::string>> env = {}) const;
    // How Run starts it.
    pr::process::Options
    RunOptions(const std::string& patch, const std::vector<std::string>& args,
               std::vector<std::pair<std::string, std::string>> env = {}) const;

    // PROGRAM_VERSION_QLAV of the database.
    std::string Version();
    // The whole database as pg_dump writes it (schema and data): equal dumps, equal databases.
    std::string Dump();
    // Whether the role's schema holds the table.
    bool HasTable(const std::string& table);
    // The folder patch runs use as TEMP; empty again once a run has cleaned up.
    std::filesystem::path Temp() const { return dir_ / "tmp"; }

  private:
    testsupport::PgDatabase& db_;
    testsupport::TempDir dir_;
    std::string registry_;
};

// A run's exit code -1 as the parent sees it.
inline constexpr int kFailed = 255;

// The text as the console shows it: Ukrainian І and і as Latin letters.
std::string AsConsoleShows(const std::string& text);

// The captions printed for a run, without their times; checks the time stamps on the way.
std::vector<std::string> Captions(const std::string& out);
bool Contains(const std::vector<std::string>& items, const std::string& item);

// The entries of a result archive: (name without its date and time, text).
std::vector<std::pair<std::string, std::string>> ResultEntries(const std::string& archive);

} // namespace runtest
