// The backup's archive: the size estimate, the information file, packing and testing, and the
// texts that describe it.
#include "SharedCode6/Class/cDBBackup.h"

#include "SharedCode6/Lib/uDialogs.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"
#include "platform/text/Time.h"
#include "platform/zip/PackWriter.h"

#include <array>
#include <ctime>

namespace {

// Deflate level of the backup's entries (libdeflate's scale): as small as zip's default level
// makes them, several times faster.
constexpr int kDeflateLevel = 4;

// An entry's name is the file's absolute path without its leading "/".
std::string EntryName(const std::string& path) {
    return path.substr(path.find_first_not_of('/'));
}

} // namespace

uint64_t EstimateArchiveSizeMB(const std::vector<std::string>& paths) {
    pr::InternalCheck(!paths.empty());
    uint64_t size = 0;
    // A running cluster removes files at any time (temporary files, dropped relations, recycled
    // WAL): one gone since the walk counts nothing; the list is taken again once it has stopped.
    for (const std::string& path : paths)
        size += BytesToMB(GetFileSizeByName(path));
    return size;
}

uint64_t ArchiveSizeMB(uint64_t sizeMB) {
    return sizeMB / 6 + 1;
}

bool IsEnoughSpaceForArchive(uint64_t sizeMB, uint64_t freeMB, std::string& message) {
    pr::InternalCheck(sizeMB > 0, "TcDBBackup.IsCheckNeedFreeSpace: Размер архива <= 0\r\n");
    const uint64_t need = ArchiveSizeMB(sizeMB);
    if (freeMB >= need)
        return true;
    message = "Не вистачає місця на диску для створення файлу копії\r\nНеобхідно: " +
              std::to_string(need) + "Mb\r\n" + "Доступно: " + std::to_string(freeMB) + "Mb";
    return false;
}

std::optional<uint64_t> TcDBBackup::ArchiveEstimateMB() const {
    return freeMB_ ? std::optional<uint64_t>(ArchiveSizeMB(size_)) : std::nullopt;
}

void TcDBBackup::SetArchiveAttributes(const std::string& comment) {
    const std::tm now = pr::text::LocalTime(std::time(nullptr));
    date_ = pr::text::ShortDate(now);
    time_ = pr::text::LongTime(now);
    programVersion_ = PR_FILE_VERSION;
    comment_ = comment;
}

std::string TcDBBackup::Drive() const {
    return "/";
}

std::string TcDBBackup::InformationFileName() const {
    return GetTempFolder(true) + "backup.inf";
}

// Written afresh for every backup: a key of an earlier one would name a file the archive lacks.
void TcDBBackup::SaveArchivInformation() {
    pr::InternalCheck(!serverFolder_.empty(),
                      "TcDBBackup.SaveArchivInformation: не указан путь к серверу\r\n");
    std::string text = "[BackUpInfo]\n";
    const std::pair<const char*, std::string> info[] = {
        {"Date", date_},
        {"Time", time_},
        {"Drive", Drive()},
        {"Size(MByte)", std::to_string(size_)},
        {"Comment", comment_},
        {"Localhost", inventory_->Host()},
        {"Version", programVersion_},
        {"OraVersion", inventory_->Version()},
        {"IsOraXE", inventory_->IsExpress() ? "-1" : "0"},
        {"OracleHome", inventory_->OracleHome()},
        {"OracleSID", inventory_->SID()}};
    for (const auto& [key, value] : info)
        text += std::string(key) + "=" + value + "\n";
    // One section per group; a name met again in its group keeps the folder written last.
    std::array<std::vector<std::pair<std::string, std::string>>, 5> groups;
    std::string name, folder;
    int32_t group = 0;
    for (const std::string& line : inventory_->FileMap()) {
        pr::InternalCheck(ParseFileMapLine(line, name, folder, group) && group >= 0 && group < 5);
        auto& keys = groups[static_cast<std::size_t>(group)];
        auto same = std::find_if(keys.begin(), keys.end(),
                                 [&](const auto& key) { return key.first == name; });
        if (same != keys.end())
            same->second = folder;
        else
            keys.emplace_back(name, folder);
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].empty())
            continue;
        text += "[" + std::to_string(g) + "]\n";
        for (const auto& [key, value] : groups[g])
            text += key + "=" + value + "\n";
    }
    pr::fs::WriteFile(InformationFileName(), text);
}

bool TcDBBackup::ArchiveFiles() {
    BeginArchiverRun();
    pr::zip::PackWriter writer(archiveName_, pr::zip::PackOptions{kDeflateLevel});
    // The cluster's folders themselves come first, for their modes (the server refuses a data
    // directory others may read).
    for (const std::string& folder : inventory_->ClusterFolders())
        writer.AddPath(EntryName(folder) + "/", folder);
    for (const std::string& path : inventory_->FullPaths())
        writer.AddPath(EntryName(path), path);
    writer.AddPath("backup.inf", InformationFileName());
    try {
        writer.Close([this](double done) { DoTotalPercentDone(static_cast<int32_t>(done * 100)); },
                     [this] { return IsArchiverStopRequested(); });
    } catch (const pr::zip::UnreadableFile& e) {
        errors_.DoSkippingFile(e.Path(), e.What() == pr::zip::UnreadableFile::Failure::Open
                                             ? TSkipReason::Open
                                             : TSkipReason::Other);
        return false;
    } catch (const pr::zip::Cancelled&) {
        return false;
    }
    TDialogs::ProcessMessages();
    return true;
}

bool TcDBBackup::IsArchiveCorrect() {
    damagedEntries_.clear();
    return CheckArchiveFile(
        [this](uint64_t index, const std::string& name) { damagedEntries_[index] = name; });
}

void TcDBBackup::GetArchivFileName(uint64_t index, std::string& name) {
    const auto found = damagedEntries_.find(index);
    name = found != damagedEntries_.end() ? found->second : TcBadArchivHandler::IndexText(index);
}

std::string TcDBBackup::GetArchiveSummary() const {
    const std::pair<const char*, std::string> lines[] = {
        {"Назва архіву: ", archiveName_},
        {"Сервер: ", inventory_ ? inventory_->Host() : std::string()},
        {"Диск: ", Drive()},
        {"Розмір: ", std::to_string(ArchiveSizeMB(size_)) + " (Mb)"},
        {"Дата створення копії: ", date_},
        {"Час створення копії: ", time_},
        {"Версія програми: ", programVersion_},
        {"Коментар: ", comment_}};
    std::string text;
    for (const auto& [label, value] : lines)
        text += (text.empty() ? "" : "\r\n") + std::string(5, ' ') + label + value;
    return text;
}

std::string TcDBBackup::GetServerInfoText() const {
    pr::InternalCheck(inventory_ != nullptr);
    const TcParentDBInformation& db = *inventory_;
    return pr::text::Format("Версія oracle: %s (%s)\r\nOracle sid: %s\r\nOracle home: "
                            "%s\r\nLocalhost: %s\r\nInit.ora файл: %s\r\nФайл паролів: "
                            "%s\r\nФайли БД: %s",
                            {db.Version(), db.IsExpress() ? "XE" : "SE", db.SID(), db.OracleHome(),
                             db.Host(), db.GetInitFileName(), db.GetPasswordFileName(),
                             pr::text::CommaText(db.FullPaths())});
}
