/*
 * Supplies driver tests with a real encrypted package and fixed parameters. Build turns a map of
 * entry paths to contents into package bytes under a temporary directory, opens them from memory
 * and sets the password derived from the same secret. Package keeps that reader alive, and Params
 * returns a TParamStruct whose Archive points at it, so the Package must outlive those parameters.
 * ParamProvider passes such parameters on, up to a cap.
 */
#include "tests/driver/EngineSupport.h"

#include "SharedCode6/Util/uUtilites.h"
#include "platform/xml/Document.h"
#include "tests/support/PatchFixtures.h"

#include <stdexcept>

namespace enginetest {

namespace {
// Used both to build the package bytes and to derive the reader's password, so the two always
// match.
constexpr const char* Secret = "Пароль пакета";

pr::zip::Reader Build(const std::filesystem::path& root,
                      const std::map<std::string, std::string>& files) {
    pr::zip::Reader reader = pr::zip::Reader::OpenMemory(
        testsupport::BuildPackageBytes(root, {files.begin(), files.end()}, Secret));
    reader.SetPassword(MakeArchivePassword(Secret));
    return reader;
}
} // namespace

std::vector<std::string> RecordingSink::LogNames() const {
    std::vector<std::string> names;
    for (const auto& log : Logs)
        names.push_back(log.first);
    return names;
}

std::string RecordingSink::Log(const std::string& name) const {
    for (const auto& log : Logs)
        if (log.first == name)
            return log.second;
    throw std::runtime_error("no log " + name);
}

std::vector<std::string> RecordingSink::Captions(bool detail) const {
    std::vector<std::string> captions;
    for (const auto& step : Steps)
        if (step.IsDetail == detail)
            captions.push_back(step.Text);
    return captions;
}

int ParamProvider::GetParams(const TParamItems& items, TParamStruct& params) {
    int filled = 0;
    // Copies a field only if the caller asked for it and the cap is not yet reached; fields are
    // tried in the order below, so with filled_ 1 and a request for Archive and ProgramName only
    // Archive is copied and 1 is returned.
    const auto fill = [&](TParamItem item, auto& to, const auto& from) {
        if (items.Has(item) && filled < filled_) {
            to = from;
            ++filled;
        }
    };
    fill(TParamItem::Settings, params.Settings, params_.Settings);
    fill(TParamItem::Archive, params.Archive, params_.Archive);
    fill(TParamItem::CurrentVersion, params.CurrentVersion, params_.CurrentVersion);
    fill(TParamItem::SettingsFileName, params.SettingsFileName, params_.SettingsFileName);
    fill(TParamItem::ProgramName, params.ProgramName, params_.ProgramName);
    fill(TParamItem::TargetVersion, params.TargetVersion, params_.TargetVersion);
    return filled;
}

// dir_ is declared before reader_, so the temporary directory exists before Build uses its path.
Package::Package(const std::map<std::string, std::string>& files)
    : reader_(Build(dir_.path(), files)) {}

TParamStruct Package::Params(const std::string& installed, const std::string& target,
                             const std::string& programName) {
    TParamStruct params;
    // The name must match exactly; with no such entry Settings stays default-constructed.
    for (const auto& entry : reader_.Entries())
        if (entry.name == "Init.ini")
            params.Settings = pr::xml::Document::Parse(reader_.Read(entry.index));
    params.Archive = &reader_;
    params.CurrentVersion = installed;
    params.TargetVersion = target;
    params.SettingsFileName = "Init.ini";
    params.ProgramName = programName;
    return params;
}

} // namespace enginetest
