#pragma once
// What the engine, package, run and window tests all set up around a patch: the console
// banner, the package's settings file and encrypted bytes, the installed-server registry file, the installed version
// in the database, a progress sink that records the engine's reports and an environment
// variable for a test's lifetime.
#include "runner/driver/cPatchExecIntf.h"
#include "tests/support/PgDatabase.h"
#include "tests/support/ScopedEnv.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The banner every console command prints first (Ukrainian і as a Latin letter).
inline const std::string kBanner =
    "Модифiкатор бази даних [Версiя 1.0.0.1]\nТОВ \"Мiрельта\"\n\n";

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

// Records reports; asks to stop once the caption StopAfter has been reported, as the
// console does.
class RecordingSink : public IProgressUpdater {
  public:
    void StartProgress(const TProgressParam& param) override { Starts.push_back(param); }
    void StepProgress(const TProgressParam& param) override {
        Steps.push_back(param);
        lastCaption_ = param.Text;
    }
    void AddMessage(const std::string& text) override { Messages.push_back(text); }
    bool IsCancelled() override { return !StopAfter.empty() && lastCaption_ == StopAfter; }
    void FinishProgress(int32_t position) override { Finished.push_back(position); }
    void SaveLog(const std::string& name, const std::string& text) override {
        Logs.emplace_back(name, text);
    }

    std::vector<std::string> LogNames() const;
    std::string Log(const std::string& name) const;
    std::vector<std::string> Captions(bool detail) const;

    std::string StopAfter;
    std::vector<TProgressParam> Starts, Steps;
    std::vector<std::string> Messages;
    std::vector<int32_t> Finished;
    std::vector<std::pair<std::string, std::string>> Logs;

  private:
    std::string lastCaption_;
};

} // namespace testsupport
