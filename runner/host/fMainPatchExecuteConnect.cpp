/*
 * Connects the shared database session for the run host in two ways. A quiet connect keeps the
 * error text. An interactive connect retries while the server rejects the logon and asks only for
 * a new password. credentialsConfirmed_ is the state the methods share: ConnectInteractively sets
 * it when a retry connects, and the next RequestCredentials call, such as the callback of a
 * manager from MakeManageBaseConnect, returns those credentials without a dialog and clears it.
 * Dialogs go through the injected function and TDialogs, and log lines go through the host's
 * callback.
 */
#include "runner/host/fMainPatchExecuteConnect.h"

#include "SharedCode6/Lib/libDOA.h"
#include "SharedCode6/Lib/uDialogs.h"
#include "platform/db/Error.h"
#include "platform/text/Case.h"
#include "runner/host/uServerKey.h"

#include <utility>

TcPatchExecutorConnection::TcPatchExecutorConnection(TOracleSessionEx& session, TLogLine addLog)
    : session_(session), addLog_(std::move(addLog)), dialog_(&TDialogs::AskCredentials) {}

void TcPatchExecutorConnection::SetCredentialsDialog(TCredentialsDialog dialog) {
    dialog_ = std::move(dialog);
}

bool TcPatchExecutorConnection::ConnectQuietly() {
    // Cleared first, so a connect that succeeds leaves LastConnectError empty.
    lastConnectError_.clear();
    try {
        session_.SetConnected(true);
    } catch (const std::exception& e) {
        // The caller asks the state below.
        lastConnectError_ = e.what();
    }
    // The answer comes from the session's own state, not from whether an error was caught.
    return session_.Connected();
}

bool TcPatchExecutorConnection::ConnectInteractively(bool& cancelled) {
    cancelled = false;
    std::string login = session_.UserName();
    std::string password;
    // Connects; answers whether the server refused the logon. Other database errors end the
    // attempt without a message.
    const auto refused = [this] {
        try {
            session_.SetConnected(true);
            return false;
        } catch (const pr::db::Error& e) {
            return e.Kind() == pr::db::ErrorKind::LogonRejected;
        }
    };
    // The first attempt uses the login and password the session already holds. Only a
    // LogonRejected error enters the loop. Any other database error skips it, and the result comes
    // from Connected(). A non-database error from this first call reaches the caller.
    bool rejected = refused();
    while (rejected) {
        if (!RequestCredentials(login, password)) {
            cancelled = true;
            break;
        }
        // Only the typed password is applied. The login the dialog hands back is dropped, so a
        // retry always uses the session's user name.
        session_.SetPassword(password); // the typed user name is not taken
        try {
            rejected = refused();
        } catch (const std::exception&) {
            // Inside the loop even a non-database error is caught. This differs from the first
            // attempt.
            rejected = false; // as a quiet connect: the state below tells
        }
        if (session_.Connected()) {
            // Set only when a retry connects, never when the first attempt succeeds. The next
            // requester then gets these credentials without a dialog.
            credentialsConfirmed_ = true;
            break;
        }
        // The wrong-password message is shown only after another rejection. The loop then asks
        // again.
        if (rejected)
            TDialogs::MessageDialog(kWrongPassword, TMsgDlgType::Error, {TMsgDlgBtn::OK});
    }
    return session_.Connected();
}

bool TcPatchExecutorConnection::RequestCredentials(std::string& login, std::string& password) {
    if (credentialsConfirmed_) {
        login = session_.UserName();
        password = session_.Password();
        // The hand-off works once: a second request opens the dialog.
        credentialsConfirmed_ = false;
        return true;
    }
    // Works on copies, so a cancelled dialog leaves the caller's texts unchanged.
    std::string newLogin = login, newPassword = password;
    // A missing dialog counts as a cancel.
    if (!dialog_ || !dialog_(newLogin, newPassword))
        return false;
    login = std::move(newLogin);
    password = std::move(newPassword);
    return true;
}

std::shared_ptr<TManageBaseConnect> TcPatchExecutorConnection::MakeManageBaseConnect() {
    // The manager keeps a pointer to session_, and its callback captures this. This connection
    // must therefore outlive the manager.
    auto manager = std::make_shared<TManageBaseConnect>(&session_);
    manager->SetCredentialsCallback([this](std::string& login, std::string& password) {
        return RequestCredentials(login, password);
    });
    return manager;
}

TOracleSessionEx& TcPatchExecutorConnection::GetSession() {
    return session_;
}

bool TcPatchExecutorConnection::Connect() {
    return ConnectQuietly();
}

bool TcPatchExecutorConnection::IsConnectedAs(const std::string& userName) {
    return session_.Connected() && pr::text::SameText(session_.UserName(), userName);
}

void TcPatchExecutorConnection::ShowError(const std::string& text) {
    // The dialog gets the abort prefix, but the log gets only the bare text.
    TDialogs::MessageDialog(kAbortedPrefix + text, TMsgDlgType::Error, {TMsgDlgBtn::OK});
    AddLog(text);
}

int32_t TcPatchExecutorConnection::AddLog(const std::string& text) {
    // Answers -1 when no log callback was given.
    return addLog_ ? addLog_(text) : -1;
}

int32_t TcPatchExecutorConnection::AskYesNo(const std::string& text) {
    return TDialogs::MessageDialog(text, TMsgDlgType::Confirmation,
                                   {TMsgDlgBtn::Yes, TMsgDlgBtn::No});
}

void TcPatchExecutorConnection::GetServerRegistryKey(std::string& key) {
    key = ::GetServerRegistryKey();
}
