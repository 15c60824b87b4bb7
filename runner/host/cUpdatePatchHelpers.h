#pragma once
// Host-side contracts of a run: the window's executor, the connection manager and the
// application's parameters as the backup and restore see them.
#include "runner/driver/cPatchExecIntf.h"

#include <cstdint>
#include <functional>
#include <string>

namespace intf_id {
inline constexpr const char* IStartManageBaseConnect = "{57844387-81E9-43BF-9CD9-26A79930E63F}";
inline constexpr const char* IManageBaseConnect = "{F737C738-44B7-49D0-9A9B-8BFC66CD5268}";
inline constexpr const char* IApplicationParams = "{011AE964-EC5B-4377-A46A-A61F7501297E}";
} // namespace intf_id

class IPatchExecutor {
  public:
    virtual ~IPatchExecutor() = default;
    virtual void SetBackupWanted(bool wanted) = 0;
    virtual bool IsBackupWanted() = 0;
    virtual void GetResultFileName(std::string& path) = 0;
    virtual void GetLogText(std::string& text) = 0;
    virtual bool HasErrors() = 0;
    virtual bool Prepare(bool silent) = 0;
    virtual void Execute() = 0;
};

class IStartManageBaseConnect {
  public:
    virtual ~IStartManageBaseConnect() = default;
    virtual bool IsConnected() = 0;
    virtual void Disconnect() = 0;
    // A failure to connect raises the database error.
    virtual void Connect() = 0;
};

class IManageBaseConnect : public IStartManageBaseConnect {
  public:
    virtual TOracleSessionEx& GetSession() = 0;
    virtual std::string GetLogin() = 0;
    virtual std::string GetPassword() = 0;
    // Asks for a new login and password; false when the user refuses.
    virtual bool AskCredentials(std::string& login, std::string& password) = 0;
};

class ILogMessageManager {
  public:
    virtual ~ILogMessageManager() = default;
    virtual void ShowError(const std::string& text) = 0;
    // Answers the index of the log line.
    virtual int32_t AddLog(const std::string& text) = 0;
    // Answers the dialog's result code: 6 yes, 7 no.
    virtual int32_t AskYesNo(const std::string& text) = 0;
};

class IApplicationParams : public ILogMessageManager {
  public:
    virtual void GetServerRegistryKey(std::string& key) = 0;
};

// The connection manager the backup and restore components act through.
class TManageBaseConnect : public IManageBaseConnect {
  public:
    using TCredentialsCallback = std::function<bool(std::string& login, std::string& password)>;

    // The session is required (an internal check otherwise).
    explicit TManageBaseConnect(TOracleSessionEx* session);

    // Empty at creation; set by the owner.
    void SetCredentialsCallback(TCredentialsCallback callback);

    bool IsConnected() override;
    void Disconnect() override;
    void Connect() override;
    TOracleSessionEx& GetSession() override;
    // The managed session's user name and password.
    std::string GetLogin() override;
    std::string GetPassword() override;
    // The callback's answer; without a callback EMustntQuest.
    bool AskCredentials(std::string& login, std::string& password) override;

  private:
    TOracleSessionEx* session_;
    TCredentialsCallback credentials_;
};
