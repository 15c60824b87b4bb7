#include "tests/backup/BackupSupport.h"

#include <libpq-fe.h>

#include <algorithm>
#include <filesystem>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace backuptest {

namespace fs = std::filesystem;

// The error also goes into Lines with an "E: " prefix, so Lines keeps errors and log lines
// interleaved in call order.
void TRecordingParams::ShowError(const std::string& text) {
    Errors.push_back(text);
    Lines.push_back("E: " + text);
}

int32_t TRecordingParams::AddLog(const std::string& text) {
    Logs.push_back(text);
    Lines.push_back(text);
    // Returns the index of the new entry in Lines, which also counts errors: after one ShowError
    // and one AddLog, the result is 1.
    return static_cast<int32_t>(Lines.size() - 1);
}

// No dialog is shown: the question is recorded and the preset Answer is returned unchanged,
// whatever the text.
int32_t TRecordingParams::AskYesNo(const std::string& text) {
    Questions.push_back(text);
    return Answer;
}

// Only the overall caption is kept, in Notices; the second caption is ignored.
void TRecordingProgress::BeginProgress(const std::string& total, const std::string&) {
    Notices.push_back(total);
}

// The range bounds are dropped and the position goes through SetTotalPosition, so Totals,
// LastTotal and OnTotal all see it.
void TRecordingProgress::SetTotalRange(int32_t, int32_t, int32_t position) {
    SetTotalPosition(position);
}

void TRecordingProgress::SetDetailCaption(const std::string& text) {
    Captions.push_back(text);
    if (OnCaption)
        OnCaption(text);
}

void TRecordingProgress::SetTotalPosition(int32_t position) {
    Totals.push_back(position);
    // LastTotal is the value IsCancelled hands to CancelWhen, so a test can cancel once the
    // overall bar reaches a chosen position.
    LastTotal = position;
    if (OnTotal)
        OnTotal(position);
}

TTestConnect::TTestConnect(std::string login, std::string password) {
    session_.SetLogon(std::move(login), std::move(password), {});
}

bool TTestConnect::AskCredentials(std::string& login, std::string& password) {
    // The throw comes before the counter, so Asked counts only prompts that were allowed; an empty
    // queue refuses with false.
    if (!CanAsk)
        throw EMustntQuest();
    ++Asked;
    if (Answers.empty())
        return false;
    login = Answers.front().first;
    password = Answers.front().second;
    Answers.pop_front();
    return true;
}

namespace {

std::string RegistryText(const std::string& lines) {
    // Builds an ini-style section: the key header, the server PATH, then the caller's lines, which
    // are expected to end in newlines.
    return std::string("[") + kServerKey + "]\nPATH=" + kServerFolder + "\n" + lines;
}

} // namespace

// Members initialise in declaration order (dir_, cluster_, db_, registry_, temp_), so dir_ exists
// before the environment variables are given paths inside it.
TBackupCluster::TBackupCluster(const std::string& tag)
    : cluster_(tag), db_(std::make_unique<testsupport::PgDatabase>(&cluster_.Info())),
      registry_("PATCHRUNNER_REGISTRY", (dir_ / "registry.ini").string()),
      temp_("TEMP", (dir_ / "temp").string()) {
    fs::create_directories(dir_ / "temp");
    testsupport::WriteFile(dir_ / "registry.ini", RegistryText(cluster_.ServiceRegistryLines()));
    Connect = std::make_shared<TTestConnect>(db_->User(), db_->Password());
    Connect->Connect();
}

TBackupCluster::~TBackupCluster() {
    // The connection is dropped first. The server is then started again if a test stopped it
    // (pg_ctl -w waits, with -t 60 as the limit in seconds), and only then is the database
    // released.
    Connect.reset();
    if (!IsRunning())
        cluster_.PgCtl({"-w", "-t", "60", "start"});
    db_.reset();
}

void TBackupCluster::SetRegistryValues(
    const std::vector<std::pair<std::string, std::string>>& values) {
    // Keeps each of the cluster's own lines whose name is not overridden and appends the given
    // pairs. For example, own "A=1\nB=2\n" with {{"B","9"}} gives "A=1\nB=9\n".
    std::string lines;
    const std::string own = cluster_.ServiceRegistryLines();
    for (std::size_t at = 0; at < own.size();) {
        const std::size_t end = own.find('\n', at);
        const std::string line = own.substr(at, end - at);
        at = end + 1;
        // The name is the text before the first '='; a line with no '=' counts as its whole text.
        const std::string name = line.substr(0, line.find('='));
        if (std::none_of(values.begin(), values.end(),
                         [&](const auto& v) { return v.first == name; }))
            lines += line + "\n";
    }
    for (const auto& [name, value] : values)
        lines += name + "=" + value + "\n";
    testsupport::WriteFile(dir_ / "registry.ini", RegistryText(lines));
}

bool TBackupCluster::IsRunning() {
    // An exit status of 0 from pg_ctl status means a server of this cluster is running.
    return cluster_.PgCtl({"status"}) == 0;
}

fs::path TablespaceLocation(const fs::path& parent, const std::string& name) {
    // The parent gets mode 0711 so another user, the server's, can pass through it to reach the
    // location.
    fs::permissions(parent, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path location = parent / name;
    fs::create_directory(location);
    if (geteuid() == 0) {
        const passwd* pw = getpwnam("postgres");
        if (!pw || chown(location.c_str(), pw->pw_uid, pw->pw_gid) != 0)
            throw std::runtime_error("cannot give " + location.string() + " to postgres");
    }
    return location;
}

std::vector<std::string> WalkBelow(const std::string& folder) {
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        // substr(1) drops the leading "/", so this relies on an absolute folder. Links are not
        // descended, and a link to a folder gets no trailing "/".
        std::string path = it->path().string().substr(1);
        if (it->is_directory() && !it->is_symlink())
            path += "/";
        paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace backuptest
