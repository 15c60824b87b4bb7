/*
 * Prepares one test database's copy of the demo package and schema, builds patch executables from
 * it with the patch builder, and starts them. It also gives helpers that read back what a run
 * printed and wrote. The constructor must run first: it loads the schema, copies the package into
 * the test folder with the role as its user, creates Temp() and writes the registry file.
 * RunOptions later passes that registry and Temp() to every run through the environment. Version,
 * Dump and HasTable read the database back over the admin connection or pg_dump.
 */
#include "tests/run/DemoPatch.h"

#include "platform/text/Strings.h"
#include "platform/zip/Reader.h"
#include "tests/support/PatchFixtures.h"
#include "tests/support/PgCluster.h"
#include "tools/PatchBuilder.h"

#include <algorithm>
#include <regex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace runtest {

DemoPatch::DemoPatch(testsupport::PgDatabase& db) : db_(db) {
    // The schema runs under the test role, so the objects it creates belong to that role, and the
    // admin session returns to its own role afterwards; the added ";\n" closes the file's last
    // statement even if it has no semicolon.
    db_.Admin().Exec("set role " + db_.User() + ";\n" +
                     testsupport::ReadFile(std::string(PR_TEST_SOURCE_DIR) + "/demo/schema.sql") +
                     ";\nreset role");
    // Tests edit this copy through Package(), never the shared demo package.
    fs::copy(PR_DEMO_PACKAGE, Package(), fs::copy_options::recursive);
    const auto settings = Package() / "Init.ini";
    // Only the exact text <USER>demo</USER> is rewritten; an Init.ini that spells the element
    // otherwise keeps the demo user.
    testsupport::WriteFile(settings, pr::text::ReplaceAll(testsupport::ReadFile(settings),
                                                          "<USER>demo</USER>",
                                                          "<USER>" + db_.User() + "</USER>"));
    // Temp() has to exist before any run, since RunOptions points TEMP at it and tests expect it
    // empty afterwards.
    fs::create_directories(Temp());
    registry_ = (dir_ / "registry.ini").string();
    testsupport::WriteFile(registry_, testsupport::ServerRegistry(dir_.path().string()));
}

std::string DemoPatch::Build(const std::string& extra, const std::string& verifier,
                             const std::string& name) {
    const auto params = dir_ / (name + ".ini");
    // The parameters file is named after `name`, so builds with different names keep their own
    // parameters; `extra` goes after the last key, still inside section Form.
    testsupport::WriteFile(params, "[Form]\nFormCaption='Демонстраційна модифікація'\n"
                                   "VersionCaption='Модифікація#13#10до версії 1.0.0.3'\n"
                                   "VersionDetail='- клієнти#13#10- документи'\n"
                                   "ProgName='ДЕМО'\nSchemeLogin='" +
                                       db_.User() + "'\nSchemePassword='" + db_.Password() +
                                       "'\nPackagePassword='" + kPackageSecret + "'\n" + extra);
    patchbuild::Options options;
    options.runner = PR_PATCHRUNNER;
    options.package = Package().string();
    options.params = params.string();
    options.verifier = verifier;
    options.output = (dir_ / name).string();
    // The executable is written to options.output, which is what Build answers, e.g. dir_/patch
    // for the default name.
    patchbuild::BuildPatch(options);
    return options.output;
}

pr::process::Result DemoPatch::Run(const std::string& patch, const std::vector<std::string>& args,
                                   std::vector<std::pair<std::string, std::string>> env) const {
    return pr::process::Run(RunOptions(patch, args, std::move(env)));
}

pr::process::Options
DemoPatch::RunOptions(const std::string& patch, const std::vector<std::string>& args,
                      std::vector<std::pair<std::string, std::string>> env) const {
    pr::process::Options options;
    // argv[0] is the patch path itself, followed by args in their order.
    options.argv.push_back(patch);
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    // The caller's own values win.
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"PATCHRUNNER_REGISTRY", registry_},
          {"TEMP", Temp().string()}})
        if (std::none_of(env.begin(), env.end(), [&](const auto& e) { return e.first == name; }))
            env.emplace_back(name, value);
    // The caller's entries come first, then a default only for names the caller left out; e.g. env
    // {{TEMP,/x}} ends as {{TEMP,/x},{PATCHRUNNER_REGISTRY,registry_}}.
    options.env = std::move(env);
    return options;
}

std::string DemoPatch::Version() {
    // A missing setting gives an empty string, so a version comparison fails instead of throwing.
    return testsupport::DictSetting(db_.Admin(), "PROGRAM_VERSION_QLAV").value_or("");
}

std::string DemoPatch::Dump() {
    pr::process::Options options;
    // Connects as the cluster's admin user over the database's socket folder and port;
    // --no-password makes pg_dump fail rather than prompt.
    options.argv = {"/usr/lib/postgresql/15/bin/pg_dump", "--no-password",
                    // the key is random otherwise
                    "--restrict-key=dump", "-h", db_.SocketDir(), "-p", std::to_string(db_.Port()),
                    "-U", testsupport::EnsurePgCluster().adminUser, "-d", db_.Name()};
    const pr::process::Result dump = pr::process::Run(options);
    // A failed dump throws with pg_dump's stderr, so two failed dumps never compare equal as empty
    // outputs.
    if (dump.exitCode != 0)
        throw std::runtime_error("pg_dump failed: " + dump.err);
    return dump.out;
}

bool DemoPatch::HasTable(const std::string& table) {
    // The names go into the SQL text as literals; the role's schema carries the user's name, and a
    // count of 1 means the table is there.
    return db_.Admin().Scalar("select count(*) from pg_tables where schemaname = '" + db_.User() +
                              "' and tablename = '" + table + "'") == "1";
}

std::string AsConsoleShows(const std::string& text) {
    // Only Cyrillic і and І change, e.g. "під" becomes "пiд"; every other character is kept.
    return pr::text::ReplaceAll(pr::text::ReplaceAll(text, "і", "i"), "І", "I");
}

std::vector<std::string> Captions(const std::string& out) {
    std::vector<std::string> captions;
    const std::regex line(R"((?:^|\n)\.?\d\d:\d\d:\d\d>> ([^\n]*))");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        captions.push_back((*it)[1]);
    return captions;
}

bool Contains(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

std::vector<std::pair<std::string, std::string>> ResultEntries(const std::string& archive) {
    std::vector<std::pair<std::string, std::string>> entries;
    const auto reader = pr::zip::Reader::OpenFile(archive);
    for (const auto& entry : reader.Entries())
        entries.emplace_back(entry.name.substr(14), reader.Read(entry.index)); // ddmmyyyyhhmmss
    return entries;
}

} // namespace runtest
