/*
 * Provides the server-side steps shared by backup and restore: it finds the installed server
 * through the registry, keeps the own database session with its logon retry, detaches and
 * reattaches the application's connection, and stops and starts the server's service.
 * GetOwnSession loops on refused logons, asking TcDataConnect for new credentials until it
 * connects or the asking raises. IsCanConnect and AskCanConnect turn that loop into plain answers.
 * DisconnectApplication records whether the application was connected, so ReconnectApplication
 * restores only that state. StopServer confirms a stop both by the service status and by the
 * server's pid file.
 */
#include "SharedCode6/Class/cBackupRestoreNew.h"

#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "platform/db/Error.h"
#include "platform/db/Session.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/RegistryFile.h"
#include "platform/text/Strings.h"

#include <cerrno>
#include <signal.h>

namespace {

const char* const kNotStopped = "Операцію перервано. Сервер не вдалося зупинити";
const char* const kNotStarted = "Не вдалося запустити сервер БД";

// The process postmaster.pid names still runs (a process that ended but was not yet reaped
// does not).
bool IsServerProcessAlive(const std::string& dataFolder) {
    std::string text;
    try {
        text = pr::fs::ReadFile(dataFolder + "/postmaster.pid");
    } catch (const pr::Error&) {
        // A pid file that exists but cannot be read counts as a running server, so a stop is never
        // confirmed while in doubt. A missing file means the server has ended.
        return pr::fs::FileExists(dataFolder + "/postmaster.pid"); // unreadable: taken as alive
    }
    // The first line holds the pid: for text "1234\n..." the pid is 1234. A missing or
    // non-positive value answers alive.
    const auto pid = pr::text::TryStrToInt(text.substr(0, text.find('\n')));
    if (!pid || *pid <= 0)
        return true;
    // Signal 0 only probes for the process. Success, or EPERM (the process exists but belongs to
    // another user), means it exists; any other failure means there is no such process.
    if (::kill(*pid, 0) != 0 && errno != EPERM)
        return false;
    std::string stat;
    try {
        stat = pr::fs::ReadFile("/proc/" + std::to_string(*pid) + "/stat");
    } catch (const pr::Error&) {
        return true;
    }
    // The state field follows the last ") " in the stat line, because the command name in
    // parentheses may itself hold spaces or parentheses. State Z (zombie) counts as ended, and a
    // line without the mark counts as alive.
    const auto state = stat.rfind(") ");
    return state == std::string::npos || stat.compare(state + 2, 1, "Z") != 0;
}

} // namespace

bool TcBaseBackupRestore::IsServerInstalled() {
    // Cleared first, so a failed lookup leaves no folder from an earlier call. A PATH that is
    // found is kept trimmed even when it names no folder.
    serverFolder_.clear();
    const pr::registry::RegistryFile registry;
    if (!registry.KeyExists(serverKey_))
        return false;
    const auto path = registry.ReadString(serverKey_, "PATH");
    if (!path)
        return false;
    serverFolder_ = pr::text::Trim(*path);
    return IsFolder(serverFolder_);
}

pr::db::Session& TcBaseBackupRestore::GetOwnSession(bool connect) {
    pr::InternalCheck(connect_ != nullptr);
    // The session object is created on first use and kept across calls; CloseOwnSession only
    // disconnects it.
    if (!session_)
        session_ = std::make_unique<pr::db::Session>();
    // Without connect, or when already connected, the session is handed back as it is, without a
    // logon.
    if (!connect || session_->Connected())
        return *session_;
    for (;;) {
        // The local default database, with the credentials as they stand now (a password
        // differing only in letter case is another password).
        session_->SetLogon(credentials_.Login(), credentials_.Password(), {});
        try {
            session_->Connect();
            return *session_;
        } catch (const pr::db::Error& e) {
            // Only a refused logon is retried. Any other database error is shown with the server's
            // message and rethrown.
            if (e.Kind() != pr::db::ErrorKind::LogonRejected) {
                ShowError(std::string("Помилка при спробі підключитись до серверу\r\n") + e.what());
                throw;
            }
        }
        // After a refusal new credentials are asked for. The third refusal, or a declined
        // question, raises out of the loop, so the loop ends either connected or by an exception.
        credentials_.AskConnectParams();
    }
}

void TcBaseBackupRestore::CloseOwnSession() {
    if (session_)
        session_->Disconnect();
}

bool TcBaseBackupRestore::IsCanConnect() {
    try {
        GetOwnSession(true);
    } catch (const pr::db::Error&) {
        return false;
    }
    CloseOwnSession();
    return true;
}

bool TcBaseBackupRestore::AskCanConnect(bool& connected) {
    // connected is written only when IsCanConnect returns. When a credential exception is caught,
    // it keeps its earlier value and the answer is false.
    try {
        connected = IsCanConnect();
        return true;
    } catch (const EMustntQuest& e) {
        ShowError(e.what());
    } catch (const EManyWrongAnswers& e) {
        ShowError(e.what());
    } catch (const EUserRejectQuest& e) {
        ShowError(e.what());
    }
    return false;
}

void TcBaseBackupRestore::DisconnectApplication() {
    // The state is recorded before disconnecting, so ReconnectApplication reconnects only an
    // application that was connected.
    appWasConnected_ = connect_->IsConnected();
    if (appWasConnected_) {
        connect_->Disconnect();
        pr::InternalCheck(!connect_->IsConnected());
    }
}

void TcBaseBackupRestore::ReconnectApplication() {
    const bool reconnect = appWasConnected_;
    // The flag is cleared before Connect, so a second call does nothing, even when the first
    // Connect raised.
    appWasConnected_ = false;
    if (reconnect)
        connect_->Connect();
}

std::string TcBaseBackupRestore::ServerDataFolder() const {
    // The inventory's OracleHome value serves as the data folder. Without an inventory the folder
    // is empty, and StopServer then skips the pid-file check.
    return inventory_ ? inventory_->OracleHome() : std::string();
}

bool TcBaseBackupRestore::StopServer() {
    const std::string name = GetServiceName();
    // The stop is sent only to a service that reports it can stop. Afterwards the service must
    // report it can start, otherwise the stop counts as failed.
    if (IsServiceInState(serverKey_, name, kServiceCanStop)) {
        StopServiceByNet(serverKey_, name);
        if (!IsServiceInState(serverKey_, name, kServiceCanStart)) {
            ShowError(kNotStopped);
            return false;
        }
    }
    // The pid file goes only when the server has ended, whatever the status command says; one
    // that names no living process was left by a server that died.
    const std::string folder = ServerDataFolder();
    if (!folder.empty() && IsServerProcessAlive(folder)) {
        ShowError(kNotStopped);
        return false;
    }
    return true;
}

bool TcBaseBackupRestore::StartServer() {
    const std::string name = GetServiceName();
    int32_t code = 0;
    // code receives the status query's result. A service that is not startable but answered with a
    // nonzero code is reported as not started. Code 0 with no startable state is taken as success
    // without a start.
    if (IsServiceInState(serverKey_, name, kServiceCanStart, &code)) {
        if (!StartServiceByNet(serverKey_, name)) {
            ShowError(kNotStarted);
            return false;
        }
    } else if (code != 0) {
        // The service cannot even be asked: it is not known to run, which the user must hear.
        ShowError(kNotStarted);
        return false;
    }
    // Success is logged both after a start and when no start was needed.
    AddLog("Запуск серверу БД виконано успішно");
    return true;
}
