#pragma once
// One version folder of the package: its files by directory, walked in priority order.
#include "runner/driver/cPatchExecIntf.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// One step file of a directory: its upper-cased name and its index in the archive.
struct TcVersionFile {
    std::string Name;
    std::uint64_t Index = 0;
};
using TcFileList = std::vector<TcVersionFile>;

// Walks the directories of one folder by priority. A key names one directory's place in
// the walk; the caller treats it as opaque and takes a non-empty key as "found".
class IPriorIterator {
  public:
    virtual ~IPriorIterator() = default;
    // The directory of the lowest priority, with its file list sorted by name.
    virtual void First(std::string& directory, const TcFileList*& files, std::string& key) = 0;
    // The directory after currentKey; false leaves the outputs unchanged.
    virtual bool Next(const std::string& currentKey, std::string& directory,
                      const TcFileList*& files, std::string& nextKey) = 0;
};

class TcVersionFileContainer {
  public:
    // The checker answers the directories' priorities; it must outlive the container.
    explicit TcVersionFileContainer(IPriorityChecker& checker);
    TcVersionFileContainer(const TcVersionFileContainer&) = delete;
    TcVersionFileContainer& operator=(const TcVersionFileContainer&) = delete;

    void SetName(const std::string& name);
    const std::string& GetName() const { return name_; }

    // Files the entry under its directory: the path's folder part, or the folder itself for
    // a file lying directly in it. A second file of the same name in one directory raises.
    void AddFile(const std::string& path, std::uint64_t index);

    // The same iterator on every call; it lives as long as the container.
    std::shared_ptr<IPriorIterator> GetIterator();

  private:
    friend class TcIPriorIterator;

    struct Directory {
        std::string Name;
        TcFileList Files;
        std::unordered_set<std::string> Names;
    };
    // One place in the walk, ordered by priority, then directory name.
    struct Place {
        std::int32_t Priority = 0;
        std::string Key;
        std::size_t Position = 0;
    };

    const TcFileList* SortedFiles(std::size_t position);

    std::string name_;
    std::vector<Directory> directories_;
    std::vector<Place> index_;
    IPriorityChecker& checker_;
    std::shared_ptr<IPriorIterator> iterator_;
};

class TcIPriorIterator : public IPriorIterator {
  public:
    explicit TcIPriorIterator(TcVersionFileContainer& container) : container_(container) {}
    void First(std::string& directory, const TcFileList*& files, std::string& key) override;
    bool Next(const std::string& currentKey, std::string& directory, const TcFileList*& files,
              std::string& nextKey) override;

  private:
    TcVersionFileContainer& container_;
};

// The priority's part of a walk key: decimal, padded on the left with "0" to seven characters.
std::string PriorityKey(std::int32_t priority);
