/*
 * Gates the run's events through the update-handler plug-in. On first use it writes the plug-in
 * from a resource into the temp folder, loads it and gives it a connection string built from the
 * session. Each event is then forwarded to it. Any load or handler failure is shown as a dialog
 * and answered as false. When the parameters ask for no verification, every event passes as true
 * and nothing is loaded.
 */
#include "runner/host/fMainPatchExecute.h"

#include "SharedCode6/Lib/uDialogs.h"
#include "platform/text/Format.h"
#include "runner/host/cUpdateHandlerMethodMapper.h"
#include "runner/host/dataMain.h"
#include "runner/package/cIniSectionContainer.h"

using pr::text::Format;

namespace {

const char* const kPluginFailure =
    "Встановлена версія програми не задовольняє вимогам модифікації.%s";
const char* const kPluginRaised = "\r\nВалідація викликала неочікувану помилку:\r\n";
const char* const kUnknownError = "an exception of an unknown kind";

} // namespace

// The update-handler plug-in at the run's events.

bool TcPatchExecutor::LoadPlugin(std::string& error) {
    const std::string file = tempDir_ + "uh.so";
    try {
        // On first use the plug-in is extracted, loaded and given the connection string. Later
        // calls only reload the same file into the existing mapper.
        if (!plugin_) {
            SaveResource("PatchVerifier", file);
            auto mapper = std::make_unique<TUpdateHandlerMethodMapper>();
            mapper->Load(file);
            TOracleSessionEx& session = GetSession();
            mapper->SetConnectionStr(
                Format("%s/%s@%s", {session.UserName(), session.Password(), session.Database()}));
            // The mapper is stored only after every step succeeds. A failed first load therefore
            // extracts the file again on the next event.
            plugin_ = std::move(mapper);
        } else {
            plugin_->Load(file);
        }
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool TcPatchExecutor::HandlePluginEvent(uint8_t event, bool flag) {
    if (!params_->IsNeedVerify)
        return true;
    std::string error;
    if (!LoadPlugin(error)) {
        ShowErrorDialog(Format(kPluginFailure, {error}));
        return false;
    }
    try {
        // The bool flag is passed to the plug-in as 1 or 0.
        return plugin_->HandleEvent(event, flag ? 1 : 0, -1);
    } catch (const std::exception& e) {
        ShowErrorDialog(Format(kPluginFailure, {kPluginRaised + std::string(e.what())}));
        return false;
    } catch (...) {
        // Whatever else a plug-in throws must not end the program either.
        ShowErrorDialog(Format(kPluginFailure, {kPluginRaised + std::string(kUnknownError)}));
        return false;
    }
}

bool TcPatchExecutor::VerifyData() {
    return params_->IsNeedVerify ? HandlePluginEvent(heVersionCheck, true) : true;
}
