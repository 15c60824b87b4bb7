#pragma once
// How the restore puts the archive's entries in place: every entry back where it was
// (TcSimpleDBRestoreImp, restore mode 2), or each to the place the current cluster keeps it
// (TcDBRestoreImp, restore mode 3).
#include "platform/zip/Unpacker.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

class TcDBRestore;
namespace pr::zip {
struct Entry;
}

class IDBRestoreImp {
  public:
    virtual ~IDBRestoreImp() = default;
    // Decides where every entry goes. False, with the reason sent as an error, when an entry
    // would be written outside the current cluster's folders (a name with "..", a path or a link
    // that leads elsewhere, an entry below a link of the archive).
    virtual bool CheckArchiveEntries() = 0;
    // Overall and detail bar positions for a stage and the archiver's percent.
    virtual int32_t GetTotalPercent(int32_t stage, int32_t percent) = 0;
    virtual int32_t GetDetailPercent(int32_t stage, int32_t percent) = 0;
    // Unpacks (the server is stopped).
    virtual bool RestoreFiles() = 0;
    // What follows the unpacking.
    virtual bool RunScript() = 0;
    // The files of the cluster may be written: running as root or as the owner of every folder
    // of the cluster.
    virtual bool IsHaveRights() = 0;
};

class TcSimpleDBRestoreImp : public IDBRestoreImp {
  public:
    explicit TcSimpleDBRestoreImp(TcDBRestore& owner) : owner_(owner) {}

    // Every entry goes back to its own path.
    bool CheckArchiveEntries() override;
    int32_t GetTotalPercent(int32_t stage, int32_t percent) override;
    int32_t GetDetailPercent(int32_t stage, int32_t percent) override;
    // Unpacks every entry, then removes whatever else the cluster's folders hold: files of a
    // later state must not survive.
    bool RestoreFiles() override;
    bool RunScript() override { return true; }
    bool IsHaveRights() override;

  protected:
    // The text of a link entry; nothing for one too long to be a link.
    std::optional<std::string> LinkText(const pr::zip::Entry& entry) const;
    // Checks the plan's targets and link texts, remembering the targets that the removal keeps.
    bool CheckTargets(const std::vector<pr::zip::UnpackItem>& items);
    // Paths written elsewhere that the removal keeps as well.
    void Keep(const std::string& path);
    void Unpack(const std::vector<pr::zip::UnpackItem>& items);
    // Removes from the current cluster's folders everything the restore did not write.
    void RemoveOthers();

    TcDBRestore& owner_;
    std::vector<pr::zip::UnpackItem> items_;

  private:
    bool IsWithinCluster(const std::string& path) const;
    std::set<std::string> kept_; // targets and the folders above them
};

class TcDBRestoreImp : public TcSimpleDBRestoreImp {
  public:
    using TcSimpleDBRestoreImp::TcSimpleDBRestoreImp;

    // Each entry to the generator's target; an archived cluster folder, and an entry below one
    // that the information file does not list, to where that folder's files go; tablespace links
    // re-pointed there; the current cluster's configuration files kept; pg_hba.conf deferred.
    bool CheckArchiveEntries() override;
    // Unpacks, then deletes the files the archive replaces and whatever else the cluster's
    // folders hold.
    bool RestoreFiles() override;
    // Starts the server, runs the check script through psql, then unpacks pg_hba.conf.
    bool RunScript() override;

  private:
    std::string CheckScript() const;
    void UnpackDeferred();

    std::vector<pr::zip::UnpackItem> deferred_;
};
