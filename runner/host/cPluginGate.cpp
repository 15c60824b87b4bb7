/*
 * Gates the run's events on the update-handler plug-in. When verification is off, HandleEvent lets
 * every event pass. Otherwise it loads the plug-in through Load and asks it about the event. Load
 * writes the library from the executable's resource, creates the mapper and gives it the session's
 * logon only on first use; later calls just reload the file. Each refusal leaves its text in
 * lastRefusal_. Load failures and exceptions also show an error dialog, while a plain false from
 * the plug-in does not.
 */
#include "runner/host/cPluginGate.h"

#include "SharedCode6/Lib/libDOA.h"
#include "SharedCode6/Lib/uDialogs.h"
#include "platform/text/Format.h"
#include "runner/host/cRunFolder.h"

using pr::text::Format;

namespace {

const char* const kPluginFailure =
    "Встановлена версія програми не задовольняє вимогам модифікації.%s";
const char* const kPluginRaised = "\r\nВалідація викликала неочікувану помилку:\r\n";
const char* const kUnknownError = "an exception of an unknown kind";

// Shows the failure; answers its text.
std::string ShowFailure(const std::string& reason) {
    std::string text = Format(kPluginFailure, {reason});
    TDialogs::MessageDialog(text, TMsgDlgType::Error, {TMsgDlgBtn::OK});
    return text;
}

} // namespace

bool TcPluginGate::Load(std::string& error) {
    const std::string file = folder_.Path() + "uh.so";
    try {
        if (!plugin_) {
            folder_.SaveResource("PatchVerifier", file);
            auto mapper = std::make_unique<TUpdateHandlerMethodMapper>();
            mapper->Load(file);
            mapper->SetConnectionStr(Format(
                "%s/%s@%s", {session_.UserName(), session_.Password(), session_.Database()}));
            // The mapper is stored only after it has loaded and received its connection string. A
            // failure before this point leaves plugin_ empty, so the next event repeats the whole
            // setup.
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

bool TcPluginGate::HandleEvent(uint8_t event, bool flag) {
    if (!folder_.Params().IsNeedVerify)
        return true;
    std::string error;
    if (!Load(error)) {
        lastRefusal_ = ShowFailure(error);
        return false;
    }
    try {
        if (plugin_->HandleEvent(event, flag ? 1 : 0, -1))
            return true;
        lastRefusal_ = Format(kPluginFailure, {""});
        return false;
    } catch (const std::exception& e) {
        lastRefusal_ = ShowFailure(kPluginRaised + std::string(e.what()));
        return false;
    } catch (...) {
        // Whatever else a plug-in throws must not end the program either.
        lastRefusal_ = ShowFailure(kPluginRaised + std::string(kUnknownError));
        return false;
    }
}
