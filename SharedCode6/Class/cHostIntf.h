#pragma once
// What the backup and restore components know of their host: its database connection and its
// message and log channel with the installed-server key.
#include <cstdint>
#include <string>

class TOracleSessionEx;

namespace intf_id {
inline constexpr const char* IStartManageBaseConnect = "{57844387-81E9-43BF-9CD9-26A79930E63F}";
inline constexpr const char* IManageBaseConnect = "{F737C738-44B7-49D0-9A9B-8BFC66CD5268}";
inline constexpr const char* IApplicationParams = "{011AE964-EC5B-4377-A46A-A61F7501297E}";
} // namespace intf_id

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
