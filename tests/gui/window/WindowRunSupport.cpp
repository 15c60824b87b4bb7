/*
 * Builds a real patch run inside a temporary folder for the window tests. The scripts and an
 * Init.ini are packed into an encrypted package, and that package and the run parameters become
 * resources of a patch.run file, which is then set as the program's own path. The constructor also
 * sets up the registry file and TEMP environment, the command line and the installed version in
 * the database, and, when asked, the window and the run host. The destructor undoes that state so
 * that the next run starts from nothing.
 */
#include "tests/gui/window/WindowRunSupport.h"

#include "SharedCode6/Class/cCMDCommands.h"
#include "platform/resources/Resources.h"
#include "runner/host/uProcessState.h"
#include "tests/support/PatchFixtures.h"

namespace windowtest {

namespace {

namespace fs = std::filesystem;

// The same string encrypts the package and goes into PackagePassword in the run parameters, so the
// run can open its own package.
const char* const kPackageSecret = "WINDOWTESTSECRET0123456789ABCD";

// The password is a parameter so that a test can pass a wrong schema password while SchemeLogin
// still names the database's real user.
std::string RunParameters(const testsupport::PgDatabase& db, const std::string& password) {
    return "[Form]\n"
           "FormCaption='Оновлення КРТ'\n"
           "VersionCaption='Комплекс КРТ#13#10версія " +
           std::string(kTargetVersion) +
           "'\n"
           "VersionDetail='- довідник клієнтів#13#10- огляд клієнтів'\n"
           "ProgName='" +
           std::string(kProgName) +
           "'\n"
           "SchemeLogin='" +
           db.User() + "'\nSchemePassword='" + password +
           "'\n"
           "PackagePassword='" +
           kPackageSecret + "'\nIsNeedVerify=0\n";
}

} // namespace

TScripts GoodScripts() {
    return {{"Upd1.0.0.1/010_tables.sql",
             "create table customer (customer_id integer primary key, name varchar(100));\n"
             "insert into customer values (1, 'ТОВ \"Ромашка\"');\n"},
            {"Upd1.0.0.2/010_views.sql",
             "create view customer_overview as select customer_id, name from customer;\n"}};
}

TScripts FailingScripts() {
    TScripts scripts = GoodScripts();
    scripts["Upd1.0.0.2/010_views.sql"] =
        "create view customer_overview as select customer_id, name from no_such_table;\n";
    return scripts;
}

// dir_ is declared before registry_ and temp_, so the temporary folder exists when their
// initializers use its path; db_ gets the private cluster's info when there is one, and nullptr
// otherwise.
TWindowRun::TWindowRun(const TScripts& scripts, TRunOptions options)
    : registry_("PATCHRUNNER_REGISTRY", (dir_ / "registry.ini").string()),
      temp_("TEMP", (dir_ / "temp").string()),
      db_(options.BackupCluster ? &options.BackupCluster->Info() : nullptr),
      window_(std::move(options.Window)) {
    testsupport::Files files(scripts.begin(), scripts.end());
    files.emplace_back("Init.ini",
                       testsupport::SettingsFile(
                           "1.0.0.0", kTargetVersion,
                           "<ALGORITHM><VER_DIR MASK=\"Upd?.?.?.?\">10</VER_DIR></ALGORITHM>",
                           db_.User()));
    // WriteExecutable combines this base file with the two resources to produce patch.run.
    const fs::path base = dir_ / "runner";
    testsupport::WriteFile(base, "runner");
    const fs::path exe = dir_ / "patch.run";
    pr::resources::WriteExecutable(
        base.string(),
        {pr::resources::ResourceSource::FromBytes(
             "Patch", testsupport::BuildPackageBytes(dir_ / "package", files, kPackageSecret)),
         pr::resources::ResourceSource::FromBytes(
             "PatchParams",
             RunParameters(db_, options.SchemePassword.empty() ? db_.Password()
                                                               : options.SchemePassword))},
        exe.string());
    // From here on, resource reads come from patch.run rather than from the test binary; the
    // destructor clears this.
    pr::resources::ResourceFile::SetSelfPath(exe.string());

    // The server's folder decides the drive of the free-space check.
    fs::create_directories(dir_ / "server");
    // This is the folder that the TEMP variable set in the initializer points to.
    fs::create_directories(dir_ / "temp");
    // The server entry names the server folder, and a private cluster adds its service lines after
    // it.
    testsupport::WriteFile(dir_ / "registry.ini",
                           testsupport::ServerRegistry((dir_ / "server").string()) +
                               (options.BackupCluster
                                    ? options.BackupCluster->ServiceRegistryLines()
                                    : std::string()));
    // The first argument is the executable's path; -fast is added only when there is no private
    // cluster.
    CMDConsole().Args = {exe.string()};
    if (!options.BackupCluster)
        CMDConsole().Args.push_back("-fast");

    // The installed version is recorded before any host exists, and InstalledVersion reads back
    // this same setting.
    testsupport::InsertDictSetting(db_.Admin(), "PROGRAM_VERSION_QLAV", options.Installed);

    // Without the host, construction stops after the surroundings are ready.
    if (!options.WithHost)
        return;
    if (!window_)
        window_ = std::make_unique<TfrmPatchExecutor>();
    // The executor gets a raw pointer; window_ keeps ownership of the window.
    executor_ = std::make_unique<TcPatchExecutor>(WindowRunMode(), window_.get());
}

TWindowRun::~TWindowRun() {
    // The executor refers to the window, so it must be destroyed first.
    executor_.reset();
    window_.reset();
    // The program's one session and script runner outlive the run; the next run logs on to
    // another database.
    ResetProcessState();
    // Clearing the self path and the arguments stops them from leaking into the next test.
    pr::resources::ResourceFile::SetSelfPath({});
    CMDConsole().Args.clear();
}

// A missing setting gives an empty string.
std::string TWindowRun::InstalledVersion() {
    return testsupport::DictSetting(db_.Admin(), "PROGRAM_VERSION_QLAV").value_or("");
}

// This needs a run built WithHost, because otherwise executor_ is null; the name comes back
// through an out-parameter.
std::string TWindowRun::ResultArchive() {
    std::string path;
    executor_->GetResultFileName(path);
    return path;
}

} // namespace windowtest
