/*
 * Routes every dialog call of TDialogs to one process-wide backend held in a function-local
 * static, which starts as the console backend. Each static method forwards through Backend().
 * SetBackend swaps a new backend in and hands the old one back, so a caller such as the test hook
 * can reinstall it later.
 */
#include "SharedCode6/Lib/uDialogs.h"

#include "SharedCode6/Lib/uConsoleDialogs.h"

namespace {

// The static is built on the first call, so no dialog call can reach a backend that was never set,
// whatever order static objects are initialised in.
std::shared_ptr<IDialogBackend>& Current() {
    static std::shared_ptr<IDialogBackend> backend = std::make_shared<TConsoleDialogBackend>();
    return backend;
}

} // namespace

int32_t TDialogs::MessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                const std::string& title) {
    return MessageDialogButtons(text, type, MsgButtonsOf(buttons), title);
}

int32_t TDialogs::MessageDialogButtons(const std::string& text, TMsgDlgType type,
                                       const std::vector<TMsgButtonInfo>& buttons,
                                       const std::string& title) {
    // MsgDlgTitle resolves the title here, before the backend sees the request; the text passes on
    // unchanged.
    return Backend().ShowMessage({type, MsgDlgTitle(type, title), text, buttons});
}

bool TDialogs::AskCredentials(std::string& login, std::string& password) {
    return Backend().AskCredentials(login, password);
}

bool TDialogs::AskSaveFile(const std::string& title, const std::string& folder,
                           const std::string& fileName, std::string& path) {
    return AskSaveFile(TSaveFileRequest{title, folder, fileName}, path);
}

bool TDialogs::AskSaveFile(const TSaveFileRequest& request, std::string& path) {
    return Backend().AskSaveFile(request, path);
}

void TDialogs::ShowWait(const std::string& caption) {
    Backend().ShowWait(caption);
}

void TDialogs::SetWaitText(const std::string& caption) {
    Backend().SetWaitText(caption);
}

void TDialogs::HideWait() {
    Backend().HideWait();
}

void TDialogs::ProcessMessages() {
    Backend().ProcessMessages();
}

// An empty pointer is replaced before the swap, so Current never holds null. After the swap the
// parameter holds the previous backend, which is returned.
std::shared_ptr<IDialogBackend> TDialogs::SetBackend(std::shared_ptr<IDialogBackend> backend) {
    if (!backend)
        backend = std::make_shared<TConsoleDialogBackend>();
    Current().swap(backend);
    return backend;
}

IDialogBackend& TDialogs::Backend() {
    return *Current();
}
