#pragma once
// The cold backup of the whole cluster into one zip archive with its information file
// "backup.inf": checked by IsPrepare without touching the server, taken by IsExecute with the
// server stopped.
#include "SharedCode6/Class/cBackupRestoreNew.h"

#include <map>
#include <optional>

// The size estimate of the files, in megabytes: the sum of BytesToMB of each file's size
// (about 4 MB more than the true size per file); a file that is gone counts nothing. The list
// must not be empty (developer check).
uint64_t EstimateArchiveSizeMB(const std::vector<std::string>& paths);
// The archive's size estimated from the files' estimate sizeMB: a sixth of it, rounded up.
uint64_t ArchiveSizeMB(uint64_t sizeMB);
// Whether freeMB is enough for the archive of files estimated at sizeMB (ArchiveSizeMB must be
// free); otherwise false with the refusal text.
bool IsEnoughSpaceForArchive(uint64_t sizeMB, uint64_t freeMB, std::string& message);

class TcDBBackup : public TcBaseBackupRestore {
  public:
    using TcBaseBackupRestore::TcBaseBackupRestore;

    // Every check: the server installed, the database reachable, its files listed, room on the
    // archive's volume. Prepares the object for IsExecute.
    bool IsPrepare(const std::string& archiveName, const std::string& comment);
    // The backup itself; the server is running again afterwards unless starting it failed.
    bool IsExecute();

    // Once IsPrepare has looked at the archive's volume: the archive's estimate and the space
    // free there, in megabytes.
    std::optional<uint64_t> ArchiveEstimateMB() const;
    std::optional<uint64_t> FreeSpaceMB() const { return freeMB_; }

    std::string GetArchiveSummary() const;
    std::string GetServerInfoText() const;
    // The volume of the data directory ("/": entries are paths from the root).
    std::string Drive() const;
    // The information file written by the last backup.
    std::string InformationFileName() const;

    // IArchivFileReference: the name of an entry the archive test found damaged.
    void GetArchivFileName(uint64_t index, std::string& name) override;

    bool IsCorrectArchiveName(const std::string& fileName) override;
    int32_t GetTotalPercent(int32_t stage, int32_t percent) override;
    int32_t GetDetailPercent(int32_t /*stage*/, int32_t percent) override { return percent; }
    bool IsArchiveCorrect() override;

  private:
    bool Prepare(const std::string& comment);
    bool Execute();
    bool CreateInventory();
    bool IsCheckNeedFreeSpace();
    void SetArchiveAttributes(const std::string& comment);
    void SaveArchivInformation();
    // False when the packing was stopped (cancelled, or a file could not be read).
    bool ArchiveFiles();

    TcLiveDBInformation* live_ = nullptr; // the inventory, as the server gave it
    std::optional<uint64_t> freeMB_;
    std::map<uint64_t, std::string> damagedEntries_;
};
