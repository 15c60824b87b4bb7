#pragma once
// What the engine, package, run and window tests all set up around a patch: the package's
// settings file and encrypted bytes, the installed-server registry file, the installed version
// in the database and an environment variable for a test's lifetime.
#include "tests/support/PgDatabase.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using Files = std::vector<std::pair<std::string, std::string>>; // relative path, bytes

// The settings file of a main-program package of QLAV from BEGIN to END for the database user.
std::string SettingsFile(const std::string& begin, const std::string& end,
                         const std::string& algorithm, const std::string& user = "app");

// Writes the files into the folder and answers the encrypted package built from it with the
// patch builder's library.
std::string BuildPackageBytes(const std::filesystem::path& folder, const Files& files,
                              const std::string& secret);

// A registry file naming an installed server whose folder is `path`.
std::string ServerRegistry(const std::string& path);

// The application setting (dict_setting) of that id; none without its row.
std::optional<std::string> DictSetting(PgAdmin& admin, const std::string& id);
void InsertDictSetting(PgAdmin& admin, const std::string& id, const std::string& value);

// Sets an environment variable (unsets it for a null value) until the object goes.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

} // namespace testsupport
