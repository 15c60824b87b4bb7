#pragma once
// The window's side of the database session, free of any widget: connecting quietly or asking
// again while the server refuses the password, handing the credentials just confirmed once to
// the next requester, and the window's answers to IParamServerConnection and
// IApplicationParams. Dialogs go through TDialogs; the run log is the host's.
#include "runner/driver/cPatchExecIntf.h"
#include "runner/host/cUpdatePatchHelpers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TcPatchExecutorConnection : public IParamServerConnection, public IApplicationParams {
  public:
    // Opens filled with login and password; on accept hands both back and answers true.
    using TCredentialsDialog = std::function<bool(std::string& login, std::string& password)>;
    // Appends a line to the run log and answers its index.
    using TLogLine = std::function<int32_t(const std::string& text)>;

    static constexpr const char* kWrongPassword =
        "Введено невірний пароль. Будь ласка, спробуйте ще раз.";
    static constexpr const char* kAbortedPrefix = "Операцію перервано. \r\n";

    // The session is normally dmMain().ossnMain; the credentials dialog is TDialogs' until
    // another is set.
    TcPatchExecutorConnection(TOracleSessionEx& session, TLogLine addLog);

    void SetCredentialsDialog(TCredentialsDialog dialog);

    // Connects; any error is swallowed, its text kept for LastConnectError. Answers whether
    // the session is connected.
    bool ConnectQuietly();
    // Why the last quiet connect failed, as the server or the client library said it (the
    // password is never part of it); empty after a success.
    const std::string& LastConnectError() const { return lastConnectError_; }
    // Connects; while the server rejects the logon, asks for the password again (the user name
    // stays the session's) until it connects, the user cancels or the server fails otherwise.
    // A failure other than a database error reaches the caller.
    bool ConnectInteractively(bool& cancelled);
    // The credentials just confirmed by ConnectInteractively, once and without a dialog;
    // otherwise the dialog. False (texts unchanged) when the user cancels.
    bool RequestCredentials(std::string& login, std::string& password);
    bool CredentialsConfirmed() const { return credentialsConfirmed_; }

    // A connection manager over the session that asks through RequestCredentials.
    std::shared_ptr<TManageBaseConnect> MakeManageBaseConnect();

    // IParamServerConnection
    TOracleSessionEx& GetSession() override;
    bool Connect() override; // ConnectQuietly
    bool IsConnectedAs(const std::string& userName) override;

    // IApplicationParams
    void ShowError(const std::string& text) override;
    int32_t AddLog(const std::string& text) override;
    int32_t AskYesNo(const std::string& text) override;
    void GetServerRegistryKey(std::string& key) override;

  private:
    TOracleSessionEx& session_;
    TLogLine addLog_;
    TCredentialsDialog dialog_;
    bool credentialsConfirmed_ = false;
    std::string lastConnectError_;
};
