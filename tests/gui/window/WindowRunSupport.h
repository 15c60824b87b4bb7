#pragma once
// A real patch run inside the test process: a fresh database, a package built from scripts, a
// patch executable carrying it, the run host and the Qt window as its view.
#include "runner/gui/fMainPatchExecute.h"
#include "runner/host/fMainPatchExecute.h"
#include "tests/support/PatchFixtures.h"
#include "tests/support/PgDatabase.h"
#include "tests/support/TempDir.h"

#include <map>
#include <memory>
#include <string>

namespace windowtest {

// Version folder entries ("Upd1.0.0.1/010_tables.sql" -> script) of a package for QLAV from
// 1.0.0.0 to 1.0.0.2.
using TScripts = std::map<std::string, std::string>;
// Creates a table in 1.0.0.1 and a view over it in 1.0.0.2.
TScripts GoodScripts();
// As GoodScripts, but 1.0.0.2 selects from a table that does not exist.
TScripts FailingScripts();

inline constexpr const char* kTargetVersion = "1.0.0.2";
inline constexpr const char* kProgName = "КРТ";

struct TRunOptions {
    // Recorded in the database as the installed version.
    std::string Installed = "1.0.0.0";
    // The schema password the run parameters carry; empty: the right one.
    std::string SchemePassword;
    // A window of the test's own (a subclass that watches the run); null: the plain window.
    std::unique_ptr<TfrmPatchExecutor> Window;
    // false: only the patch executable and its surroundings, for start-up to make the window
    // and the run host itself.
    bool WithHost = true;
    // A cluster of the test's own: the database lives there, the installed-server key names
    // its service commands, and the window is started without -fast, so the run takes the
    // silent backup (which stops that cluster's server). Null: the shared cluster and -fast.
    const testsupport::ScratchPgCluster* BackupCluster = nullptr;
};

class TWindowRun {
  public:
    // The run takes the silent backup only on a cluster of the test's own.
    explicit TWindowRun(const TScripts& scripts, TRunOptions options = {});
    ~TWindowRun();
    TWindowRun(const TWindowRun&) = delete;
    TWindowRun& operator=(const TWindowRun&) = delete;

    testsupport::PgDatabase& Db() { return db_; }
    TfrmPatchExecutor& Window() { return *window_; }
    TcPatchExecutor& Executor() { return *executor_; }
    const std::filesystem::path& Dir() const { return dir_.path(); }
    // The version the database records as installed.
    std::string InstalledVersion();
    std::string ResultArchive();

  private:
    testsupport::TempDir dir_;
    testsupport::ScopedEnv registry_;
    testsupport::ScopedEnv temp_;
    testsupport::PgDatabase db_;
    std::unique_ptr<TfrmPatchExecutor> window_;
    std::unique_ptr<TcPatchExecutor> executor_; // talks to the window: goes first
};

} // namespace windowtest
