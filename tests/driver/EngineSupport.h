#pragma once
// Real encrypted packages and a progress sink that records what the engine reports.
#include "runner/cPatchExecIntf.h"
#include "runner/cPatchParamProvider.h"

#include "platform/zip/Reader.h"
#include "tests/support/PatchFixtures.h"
#include "tests/support/TempDir.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace enginetest {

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

// Hands out fixed parameters, as the package reader would.
class ParamProvider final : public IPatchParamProvider {
  public:
    explicit ParamProvider(TParamStruct params, int filled = 6)
        : params_(std::move(params)), filled_(filled) {}
    int GetParams(const TParamItems& items, TParamStruct& params) override;

  private:
    TParamStruct params_;
    int filled_;
};

using testsupport::SettingsFile;

// A package folder (entry path with "/" -> content) built into a real encrypted package and
// opened with its password.
class Package {
  public:
    explicit Package(const std::map<std::string, std::string>& files);

    pr::zip::Reader& Reader() { return reader_; }
    // The parameters the package reader would hand over.
    TParamStruct Params(const std::string& installed, const std::string& target,
                        const std::string& programName = "qlav");

  private:
    testsupport::TempDir dir_;
    pr::zip::Reader reader_;
};

} // namespace enginetest
