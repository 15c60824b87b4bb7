#include "tests/support/PatchFixtures.h"

#include "tests/support/TempDir.h"
#include "tools/package/PatchPackage.h"

#include <cstdlib>
#include <stdexcept>

namespace testsupport {

std::string SettingsFile(const std::string& begin, const std::string& end,
                         const std::string& algorithm, const std::string& user) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PATCH>\n"
           "  <PROGRAM_NAME>QLAV</PROGRAM_NAME>\n  <TYPE>3</TYPE>\n"
           "  <DATABASE><USER>" +
           user + "</USER></DATABASE>\n  <VERSION><RANGE><BEGIN>" + begin + "</BEGIN><END>" +
           end +
           "</END></RANGE></VERSION>\n"
           "  <PROG_VER_PARAM_NAME>PROGRAM_VERSION_QLAV</PROG_VER_PARAM_NAME>\n"
           "  " +
           algorithm + "\n</PATCH>\n";
}

std::string BuildPackageBytes(const std::filesystem::path& folder, const Files& files,
                              const std::string& secret) {
    for (const auto& [name, bytes] : files)
        WriteFile(folder / name, bytes);
    return patchpackage::BuildPackage(folder, secret);
}

std::string ServerRegistry(const std::string& path) {
    return "[SOFTWARE\\Mirelta\\InstalledComponents\\SERVER]\nPATH=" + path + "\n";
}

std::optional<std::string> DictSetting(PgAdmin& admin, const std::string& id) {
    const auto rows =
        admin.Rows("select setting_value from dict_setting where setting_id = '" + id + "'");
    return rows.empty() ? std::nullopt : rows[0][0];
}

void InsertDictSetting(PgAdmin& admin, const std::string& id, const std::string& value) {
    admin.Exec("insert into dict_setting (setting_id, setting_value) values ('" + id + "', '" +
               value + "')");
}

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

} // namespace testsupport
