#pragma once
// Real encrypted packages opened as the package reader hands them to the driver.
#include "runner/driver/cPatchExecIntf.h"
#include "runner/driver/cPatchParamProvider.h"

#include "platform/zip/Reader.h"
#include "tests/support/PatchFixtures.h"
#include "tests/support/TempDir.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace enginetest {

using testsupport::RecordingSink;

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
