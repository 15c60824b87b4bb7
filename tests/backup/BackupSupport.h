#pragma once
// What the backup tests stand the backup on: recording stand-ins for the host's channels, and a
// cluster of the test's own with its service commands in a registry file (the backup stops its
// server, which the shared test cluster's other users need).
#include "SharedCode6/Class/cHostIntf.h"
#include "SharedCode6/Class/cProgressControler.h"
#include "SharedCode6/Lib/libDOA.h"
#include "tests/support/PgCluster.h"
#include "tests/support/PgDatabase.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace backuptest {

inline constexpr const char* kServerKey = "SOFTWARE\\Mirelta\\InstalledComponents\\SERVER";
inline constexpr const char* kServerFolder = "/usr/lib/postgresql/15";

// The host's message channel: errors and log lines kept in order.
class TRecordingParams : public IApplicationParams {
  public:
    void ShowError(const std::string& text) override;
    int32_t AddLog(const std::string& text) override;
    int32_t AskYesNo(const std::string& text) override;
    void GetServerRegistryKey(std::string& key) override { key = kServerKey; }

    std::vector<std::string> Errors;
    std::vector<std::string> Logs;
    std::vector<std::string> Questions;
    int32_t Answer = 6;
    // Every line in order, errors marked "E: ".
    std::vector<std::string> Lines;
};

// The progress display: captions and positions kept; the test may stop the operation or act
// when the overall bar moves.
class TRecordingProgress : public IShowProgress {
  public:
    void BeginProgress(const std::string& total, const std::string&) override;
    void SetTotalRange(int32_t, int32_t, int32_t position) override;
    void SetDetailRange(int32_t, int32_t, int32_t) override {}
    void SetTotalCaption(const std::string& text) override { Notices.push_back(text); }
    void SetDetailCaption(const std::string& text) override;
    void SetTotalPosition(int32_t position) override;
    void SetDetailPosition(int32_t) override {}
    bool IsCancelled() override { return CancelWhen && CancelWhen(LastTotal); }
    void EndProgress() override { Ended = true; }

    std::vector<std::string> Captions; // the detail (step) captions
    std::vector<std::string> Notices;
    std::vector<int32_t> Totals;
    int32_t LastTotal = 0;
    bool Ended = false;
    std::function<bool(int32_t total)> CancelWhen;
    std::function<void(const std::string& caption)> OnCaption;
    std::function<void(int32_t total)> OnTotal;
};

// The application's connection: a session of its own, the credentials dialog answered from a
// queue (refused once it is empty, or EMustntQuest when no dialog may be asked).
class TTestConnect : public IManageBaseConnect {
  public:
    TTestConnect(std::string login, std::string password);

    bool IsConnected() override { return session_.Connected(); }
    void Disconnect() override { session_.Disconnect(); }
    void Connect() override { session_.Connect(); }
    TOracleSessionEx& GetSession() override { return session_; }
    std::string GetLogin() override { return session_.UserName(); }
    std::string GetPassword() override { return session_.Password(); }
    bool AskCredentials(std::string& login, std::string& password) override;

    std::deque<std::pair<std::string, std::string>> Answers;
    bool CanAsk = true;
    int Asked = 0;

  private:
    TOracleSessionEx session_;
};

// A cluster of the test's own with a database and its application role, the installed-server
// key naming the cluster's service commands, TEMP in a folder of the test, and the host's
// channels for a backup.
class TBackupCluster {
  public:
    explicit TBackupCluster(const std::string& tag);
    ~TBackupCluster();

    testsupport::ScratchPgCluster& Cluster() { return cluster_; }
    testsupport::PgDatabase& Db() { return *db_; }
    const testsupport::TempDir& Dir() const { return dir_; }
    // Rewrites the registry file with these values in place of the cluster's own.
    void SetRegistryValues(const std::vector<std::pair<std::string, std::string>>& values);
    // A server of the cluster answers.
    bool IsRunning();

    std::shared_ptr<TRecordingParams> Params = std::make_shared<TRecordingParams>();
    std::shared_ptr<TRecordingProgress> Progress = std::make_shared<TRecordingProgress>();
    std::shared_ptr<TTestConnect> Connect;

  private:
    testsupport::TempDir dir_;
    testsupport::ScratchPgCluster cluster_;
    std::unique_ptr<testsupport::PgDatabase> db_;
    testsupport::ScopedEnv registry_;
    testsupport::ScopedEnv temp_;
};

using testsupport::Shell;

// A tablespace location for the server: the folder name below parent, given to the server's
// user when the tests run as root; parent is made reachable to others.
std::filesystem::path TablespaceLocation(const std::filesystem::path& parent,
                                         const std::string& name);

// Every folder, file and link under the folder (not the folder itself), as paths relative to
// the root "/" ("srv/data/base/", "srv/data/PG_VERSION"), folders with a trailing "/".
std::vector<std::string> WalkBelow(const std::string& folder);

} // namespace backuptest
