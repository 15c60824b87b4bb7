#pragma once
// The package reader: opens the encrypted package, reads and checks its settings file, answers
// the readiness conditions and starts the algorithm driver.
#include "platform/mask/Mask.h"
#include "platform/xml/Document.h"
#include "platform/zip/Reader.h"
#include "runner/driver/cPatchExecIntf.h"
#include "runner/driver/cPatchParamProvider.h"
#include "runner/driver/cRunPlan.h"
#include "runner/package/cVerConditionChecker.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TcRunnerPath final : public IPatchParamProvider {
  public:
    // Update modes the settings file may name.
    static constexpr std::int32_t ExtModuleMode = 2;
    static constexpr std::int32_t MainProgramMode = 3;

    // Opens AArchivName into *AzpExtract (the caller's zip reader, replaced only when the
    // package opens and its settings are sound) under the archive password formed from
    // APasswod, then reads and checks the settings. Raises pr::EInternalCheck with the
    // message of the failed check, pr::zip::Error (pr::zip::WrongPassword) for a damaged
    // archive (a wrong password), pr::xml::Error for a settings file that is not XML and
    // pr::Error for an update mode that is no number; their messages tell the user, in
    // Ukrainian, what is wrong without naming the package's file.
    TcRunnerPath(std::optional<pr::zip::Reader>* AzpExtract,
                 std::shared_ptr<IProgressUpdater> progress,
                 std::shared_ptr<IParamServerConnection> AIParamServerConnection,
                 const std::string& APasswod, const std::string& AArchivName);
    ~TcRunnerPath(); // releases the algorithm executor through the factory
    TcRunnerPath(const TcRunnerPath&) = delete;
    TcRunnerPath& operator=(const TcRunnerPath&) = delete;

    // The trimmed text of the element reached from the root by the tag names in turn;
    // missing elements read as empty.
    std::string GetSettingText(std::initializer_list<std::string_view> tags);

    // Installed version from dict_setting; when there is none "0.0.0.0" in mode 2, an
    // internal check in mode 3.
    std::string GetCurrentVersion();
    // Connection, user, installed version against the package's conditions; on false the
    // reason is the last message.
    bool CheckConditions();
    // No other session is logged on as USER.
    bool IsSingleSession();

    std::string GetLastMessage() const;
    std::string GetTargetVersion() const { return conditions_.End; }
    void AddConditionMessage(const std::string& text) { messages_.push_back(text); }

    // Runs the patch through the algorithm executor, created on first use. The whole package
    // is read first: a damaged entry raises pr::Error naming it before any step runs.
    void Execute();
    bool HasErrors() const;
    // What Execute would run now, computed by the algorithm executor as it orders a run; changes
    // nothing. Raises what would end the run before its first step.
    TRunPlan Plan();
    // The last run's own error, and the message its open work was rolled back with (see
    // TcAlgorithmPatch); empty before a run.
    std::string RunError() const;
    std::string ClosingMessage() const;

    int GetParams(const TParamItems& items, TParamStruct& params) override;

    // What the settings file says.
    const std::string& ProgramName() const { return conditions_.ProgramName; }
    std::int32_t UpdateMode() const { return updateMode_; }
    const std::string& Module() const { return module_; }
    const std::string& MainModule() const { return conditions_.MainModule; } // blanks removed
    const std::string& User() const { return user_; }
    const std::string& Begin() const { return conditions_.Begin; }
    const std::string& End() const { return conditions_.End; }
    const std::string& ProgVerParamName() const { return progVerParamName_; }
    const std::string& SettingsFileName() const { return settingsFileName_; }
    // Installed version read by the last CheckConditions.
    const std::string& InstalledVersion() const { return conditions_.Installed; }
    // The version of the folder an earlier run was interrupted in and that this run applies
    // again from its start, as the last CheckConditions found it; empty when there is none.
    const std::string& InterruptedVersion() const { return interruptedVersion_; }
    const std::vector<std::string>& Messages() const { return messages_; }
    // The trimmed dict_setting value of that name (letter case ignored); empty when absent.
    std::string ReadDictSetting(const std::string& settingName);

  private:
    void ReadIniFile();
    // The program name the versions are recorded under: MODULE in mode 2, else PROGRAM_NAME.
    const std::string& VersionProgramName() const;
    // Reads the package once in full and creates the algorithm executor when there is none.
    void PrepareAlgorithm();
    void ParseSettings();
    std::string VersionSetting(std::initializer_list<std::string_view> tags);

    pr::zip::Reader* archive_ = nullptr;
    std::optional<pr::xml::Document> settings_;
    std::int32_t updateMode_ = ExtModuleMode;
    std::string module_, user_, progVerParamName_;
    std::shared_ptr<IAlgorithmExecutor> algorithm_;
    pr::mask::Mask versionPattern_;
    TVersionConditions conditions_;
    std::unique_ptr<TBaseVerConditionChecker> checker_;
    std::shared_ptr<IParamServerConnection> connection_;
    std::shared_ptr<IProgressUpdater> progress_;
    std::vector<std::string> messages_;
    std::string settingsFileName_;
    std::string interruptedVersion_;
};
