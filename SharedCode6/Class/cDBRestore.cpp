// The restore's preparation: the archive, its information file, the cluster present now, and
// where each entry goes.
#include "SharedCode6/Class/cDBRestore.h"

#include "SharedCode6/Class/cDBRestoreImp.h"
#include "SharedCode6/Class/cMoveScriptGenerator.h"
#include "SharedCode6/Lib/libDOA.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "platform/db/LogonDefaults.h"
#include "platform/registry/RegistryFile.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "platform/zip/Reader.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shared by every TcDBRestore of the process; each constructor takes the next value as serial_,
// and being atomic, two objects built at once never get the same number.
std::atomic<int> restoreObjects{0};

} // namespace

TcDBRestore::TcDBRestore(std::shared_ptr<IShowProgress> progress,
                         std::shared_ptr<IApplicationParams> params,
                         std::shared_ptr<IManageBaseConnect> connect)
    : TcBaseBackupRestore(std::move(progress), std::move(params), std::move(connect)),
      serial_(++restoreObjects) {}

TcDBRestore::~TcDBRestore() = default;

// Any existing regular file passes; a missing path, a folder or a failed check gives false, the
// error code being swallowed.
bool TcDBRestore::IsCorrectArchiveName(const std::string& fileName) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(fileName, ignored);
}

void TcDBRestore::GetArchivFileName(uint64_t index, std::string& name) {
    pr::InternalCheck(reader_ != nullptr && index < reader_->Entries().size());
    // EntryPath adds a leading "/", which substr(1) drops again: an entry "base\1\123" is named
    // "base/1/123".
    name = EntryPath(reader_->Entries()[index]).substr(1);
}

int32_t TcDBRestore::GetTotalPercent(int32_t stage, int32_t percent) {
    // imp_ exists only after a preparation that reached InstanceDBRestoreImplementator; before
    // that the check fails.
    pr::InternalCheck(imp_ != nullptr);
    return imp_->GetTotalPercent(stage, percent);
}

int32_t TcDBRestore::GetDetailPercent(int32_t stage, int32_t percent) {
    pr::InternalCheck(imp_ != nullptr);
    return imp_->GetDetailPercent(stage, percent);
}

bool TcDBRestore::IsArchiveCorrect() {
    return CheckArchiveFile({});
}

std::string TcDBRestore::ServerDataFolder() const {
    // Empty until GetCurrentInventory has built the current inventory.
    return current_ ? current_->OracleHome() : std::string();
}

bool TcDBRestore::IsInformationEntry(const pr::zip::Entry& entry) {
    const std::string name = pr::text::Lower(entry.fileName);
    // Case-insensitive: "BACKUP.INF" and "old.Inf" match, while ".inf" alone does not, because the
    // name must be longer than the extension.
    return name == "backup.inf" || (name.size() > 4 && name.ends_with(".inf"));
}

std::string TcDBRestore::EntryPath(const pr::zip::Entry& entry) {
    // Backslashes become "/" so archives written with either separator give the same path:
    // "base\1\123" gives "/base/1/123".
    std::string path = "/" + entry.name;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::optional<std::pair<uint32_t, uint32_t>> TcDBRestore::RestoredOwner() const {
    struct stat st {};
    // Nothing when the process is not effectively root, when no current inventory exists, or when
    // the data directory cannot be stat'ed.
    if (::geteuid() != 0 || !current_ || ::stat(current_->OracleHome().c_str(), &st) != 0)
        return std::nullopt;
    return std::pair<uint32_t, uint32_t>(st.st_uid, st.st_gid);
}

void TcDBRestore::UnpackProgress(double share) {
    // share runs from 0 to 1 and is truncated: 0.507 gives 50.
    DoTotalPercentDone(static_cast<int32_t>(share * 100));
}

std::string TcDBRestore::TemporaryName(const std::string& pattern) const {
    // The process and the object: two restores alive at once never share a file.
    return GetTempFolder(true) +
           pr::text::Format(pattern, {static_cast<int64_t>(::getpid()) * 1000 + serial_});
}

std::string TcDBRestore::PsqlProgram() const {
    const std::string own = serverFolder_ + "/bin/psql";
    // The server folder's own psql is taken only when the folder is known and the file is
    // executable; otherwise the name is left to the search path.
    return !serverFolder_.empty() && ::access(own.c_str(), X_OK) == 0 ? own : "psql";
}

// ---- preparation

bool TcDBRestore::IsPrepare(const std::string& archiveName) {
    // Reset first, so a preparation that fails or throws leaves the object unprepared.
    prepared_ = false;
    return Conclude(
        [&] {
            AddLog("Підготовка до процессу відновлення з резервної копії розпочата");
            AddLog("Перевірка коректності імені архіву");
            if (!IsCorrectArchiveName(archiveName)) {
                ShowError("Вказаного файлу не існує");
                return false;
            }
            AddLog("Перевірка коректності імені архіву успішно пройдена");
            archiveName_ = archiveName;
            // archiveName_ is set before Prepare, which opens and reads the archive by that name.
            return Prepare();
        },
        [] { return std::string("Підготовка до відновлення з резервної копії успішно завершена"); },
        "Підготовка до відновлення з резервної копії закінчилась з помилками");
}

// Each step needs the one before: the archive must open before its information file is read, the
// archive inventory must exist before it is compared with the current cluster, and the restore
// mode decided there chooses the implementor that checks the entries.
bool TcDBRestore::Prepare() {
    AddLog("Перевірка наявності серверу БД");
    if (!IsServerInstalled()) {
        ShowError("На даному комп'ютері не встановлений сервер Oracle");
        return false;
    }
    AddLog("Сервер знайдено за шляхом: " + serverFolder_);
    AddLog("Ініціалізація архіву");
    try {
        // Only zip errors are turned into a message and false; anything else propagates to
        // Conclude.
        OpenArchive();
    } catch (const pr::zip::Error& e) {
        ShowError(std::string("Файл архіву неповний або має не zip-формат\r\n") + e.what());
        return false;
    }
    AddLog("Ініціалізіція параметрів розархівування");
    if (!LoadArchiveInformation()) {
        ShowError("Не вдалося завантажити параметри розархівування");
        return false;
    }
    AddLog("Ініціалізація параметрів розархівування успішна");
    if (!CheckRestorePossible())
        return false;
    InstanceDBRestoreImplementator();
    if (!imp_->CheckArchiveEntries())
        return false;
    prepared_ = true;
    // The session is released once preparation succeeds, so nothing stays connected between
    // IsPrepare and IsExecute.
    CloseOwnSession();
    return true;
}

void TcDBRestore::OpenArchive() {
    // Reset before opening, so a failed open leaves reader_ empty rather than still pointing at an
    // earlier archive.
    reader_.reset();
    reader_ = std::make_unique<pr::zip::Reader>(pr::zip::Reader::OpenFile(archiveName_));
}

bool TcDBRestore::LoadArchiveInformation() {
    pr::InternalCheck(!archiveName_.empty(), "Розробнику. Hе визначено ім'я файлу бекапу");
    fileGroups_.clear();
    try {
        const TrArchiveInformation information = ReadArchiveInformation(ReadInformationFile());
        size_ = information.sizeMB;
        comment_ = information.comment;
        date_ = information.date;
        time_ = information.time;
        programVersion_ = information.programVersion;
        fileGroups_ = information.fileGroups;
        // An archive from a server that is not the express kind must list its file groups; only
        // express archives may fall back to DefaultFileMap.
        pr::InternalCheck(information.express || !fileGroups_.empty());
        CreateArchiveInventory(information);
        // Checked after the inventory exists, because the version is read from it.
        if (!IsSameMajorVersion(inventory_->Version(), kSupportedServerMajor))
            throw EBadArchivIniFile(EBadArchivIniFile::kBadServerVersion);
    } catch (const EBadArchivIniFile& e) {
        ShowError(e.what());
        return false;
    } catch (const std::exception& e) {
        ShowError(e.what());
        throw;
    }
    return true;
}

pr::ini::IniFile TcDBRestore::ReadInformationFile() const {
    const pr::zip::Entry* found = nullptr;
    for (const pr::zip::Entry& entry : reader_->Entries()) {
        if (!IsInformationEntry(entry))
            continue;
        // Exactly one information entry is allowed: none or a second one raises
        // EBadBackupStructure.
        if (found)
            throw EBadBackupStructure(EBadBackupStructure::kSeveralInformation);
        found = &entry;
    }
    if (!found)
        throw EBadBackupStructure(EBadBackupStructure::kNoInformation);
    const std::string text = reader_->Read(found->index);
    // An information entry with no text is treated as an internal error, not as a bad archive.
    pr::InternalCheck(!text.empty());
    return pr::ini::IniFile::Parse(text);
}

void TcDBRestore::CreateArchiveInventory(const TrArchiveInformation& information) {
    // An information file without file groups gets the default map built from the archive's
    // entries below the archived data directory; if that is still empty, the sections are
    // malformed.
    if (fileGroups_.empty())
        fileGroups_ = DefaultFileMap(information.home, *reader_);
    if (fileGroups_.empty())
        throw EBadArchivIniFile(EBadArchivIniFile::kMalformedSections);
    inventory_.reset();
    inventory_ = std::make_unique<TcStaticDBInformation>(
        params_.get(), fileGroups_, information.express, information.host, information.version,
        information.home, information.sid);
}

bool TcDBRestore::CheckRestorePossible() {
    bool connected = false;
    // The answer to the connection question comes back in connected; false from AskCanConnect ends
    // the preparation without an error of its own.
    if (!AskCanConnect(connected))
        return false;
    // Without a connection the current cluster can only be read from its data directory, which
    // this code does only for express archives.
    if (!connected && !inventory_->IsExpress()) {
        ShowError("Для архіву з серверу, відмінного від Oracle XE, \r\nнемає можливості відновити "
                  "базу, до якої неможливо підключитися");
        return false;
    }
    try {
        GetCurrentInventory(connected);
    } catch (const pr::EInternalCheck&) {
        // Internal checks and structural errors, including the one BuildOfflineXEInventory raises,
        // are not shown here but rethrown to the caller.
        throw;
    } catch (const EBadBackupStructure&) {
        throw;
    } catch (const pr::Error& e) {
        // A server that does not let the role read where its files are, or files that cannot
        // be listed: the reason ends the preparation.
        CloseOwnSession();
        ShowError(e.what());
        return false;
    }
    // GetRestoreMode may also set generator_; an in-place restore must come back without one. Only
    // the in-place and relocated modes let the preparation continue.
    restoreMode_ = inventory_->GetRestoreMode(*current_, generator_);
    pr::InternalCheck(restoreMode_ != kRestoreInPlace || generator_ == nullptr);
    return restoreMode_ == kRestoreInPlace || restoreMode_ == kRestoreRelocated;
}

void TcDBRestore::GetCurrentInventory(bool connected) {
    // Cleared first, so a failed build leaves no inventory, no generator and the impossible mode.
    current_.reset();
    restoreMode_ = kRestoreImpossible;
    generator_.reset();
    if (connected)
        current_ = std::make_unique<TcLiveDBInformation>(params_.get(), &GetOwnSession(true));
    else
        BuildOfflineXEInventory();
}

// The cluster the installed-server key names, as its data directory holds it; the database is
// the one the application logs on to.
void TcDBRestore::BuildOfflineXEInventory() {
    // The data directory is the DATA value of the server key; a missing value and an empty one
    // both fall back to kDefaultDataDirectory.
    const std::string data =
        pr::registry::RegistryFile().ReadString(serverKey_, "DATA").value_or(kDefaultDataDirectory);
    const std::string sid =
        pr::db::LogonDatabaseName(connect_->GetSession().Database(), credentials_.Login());
    try {
        current_ = std::make_unique<TcOfflineDBInformation>(
            params_.get(), data.empty() ? kDefaultDataDirectory : data, sid);
    } catch (const pr::EInternalCheck&) {
        throw;
    } catch (const pr::Error& e) {
        throw EBadBackupStructure("Відновлення неможливе - відновлення, без підключення, \r\n"
                                  "можливе лише для кластера, тека даних якого вказана "
                                  "значенням DATA ключа серверу.\r\n" +
                                  std::string(e.what()));
    }
}

void TcDBRestore::InstanceDBRestoreImplementator() {
    imp_.reset();
    // Only the two modes CheckRestorePossible accepts can reach this point; any other mode is an
    // internal error.
    if (restoreMode_ == kRestoreInPlace)
        imp_ = std::make_unique<TcSimpleDBRestoreImp>(*this);
    else if (restoreMode_ == kRestoreRelocated)
        imp_ = std::make_unique<TcDBRestoreImp>(*this);
    else
        pr::RaiseInternalCheck("Розробнику. TcDBRestore.InstanceDBRestoreImplementator: \r\n"
                               "недопустимий режим для створення об'екту відновлення");
}
