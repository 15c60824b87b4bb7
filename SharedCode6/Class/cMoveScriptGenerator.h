#pragma once
// Decides where each file of a database archive is unpacked when the current cluster keeps its
// files in other folders than the archived one, and lists those relocations for the restore's
// check script. Plain data: file maps in, lists out.
//
// A file-map line is "name=folder,group": the path relative to its folder (the data directory,
// a tablespace location, the configuration folder), the folder, and the group (0 data, 1 WAL,
// 2 control file, 3 temporary files, 4 configuration files). Directories may be lines too.
#include "SharedCode6/Class/cProgressControler.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class EDoesntLikeCntrFile : public pr::Error {
  public:
    static constexpr const char* kMessage =
        "Неспівпадання найменування контрольних файлів \r\nбази даних та архіву\r\n";
    explicit EDoesntLikeCntrFile(const std::string& message = kMessage) : pr::Error(message) {}
};

// The folders that the files of one group of the current cluster lie in, with how many each
// holds (the group is the key it is kept under).
class TcGroupPath {
  public:
    // The folder must not be empty (internal check).
    explicit TcGroupPath(const std::string& firstFolder);

    // Counts one more file in the folder (internal check: not empty).
    void AddPath(const std::string& folder);
    // The folder holding most of the group's files; of folders holding equally many, the one
    // counted first.
    const std::string& GetPriorPath() const;

  private:
    struct TrFolder {
        std::string path;
        int count;
    };
    std::vector<TrFolder> folders_;
};

// One parsed file-map line.
struct TrMapLine {
    std::string text; // the line as given
    std::string name;
    std::string folder;
    std::string group; // as text: groups are compared as text
    std::string FullPath() const;
};

// Archived full path (folder + "/" + name of the archive's map line, that is the archive entry's
// name with a leading "/") -> full path the file is unpacked to. Keyed by the full path, not the
// name: every tablespace holds a folder of the same name.
using TcTargetMap = std::map<std::string, std::string>;

class TcScriptGenerator {
  public:
    // Copies both maps (sorted, exact duplicates once) and checks that every entry of the
    // current map exists: a missing one raises pr::EInternalCheck "Некорректный размер файла
    // ...". Empty files and directories are normal in a cluster.
    TcScriptGenerator(const std::vector<std::string>& archiveMap,
                      const std::vector<std::string>& currentMap);

    // Decides the targets and the relocations.
    // Raises EDoesntLikeCntrFile for an archived control file the current cluster does not
    // have, ENotEnableFileGroup for an archived file of an unknown group.
    void GenerateScripts();

    // The script holds at least one relocation.
    bool IsScriptExists() const { return !script_.empty(); }

    // The three below raise ENotScriptMaked unless a generation found work to do.
    // Every archived file (full path) with the full path to unpack it to.
    TcTargetMap GetTargetMap() const;
    // One psql comment line per relocation.
    std::vector<std::string> GetRenameScript() const;
    // Files and folders of the current cluster that the archive does not replace, children
    // before their folders; none of them is a target or holds one. A leftover control file
    // raises EDoesntLikeCntrFile.
    std::vector<std::string> GetReplacedFiles() const;

    // The relocation line of the script.
    static std::string FormatRename(const std::string& from, const std::string& to);

  private:
    using TrRename = std::pair<std::string, std::string>;
    struct TrMatching;

    void CheckCurrentFiles() const;
    void RequireGenerated() const;
    void BuildGroupPaths();
    void FillTargets();
    void MatchArchiveFiles(TrMatching& matching);
    bool MatchLine(TrMatching& matching, std::size_t archived, bool pickAmongSeveral);
    void Match(TrMatching& matching, std::size_t archived, std::size_t current);
    std::vector<std::pair<int, std::size_t>> MakeMoveList(const TrMatching& matching) const;
    void RelocateMovedFiles(TrMatching& matching,
                            const std::vector<std::pair<int, std::size_t>>& moves) const;

    std::vector<std::string> script_;
    TcTargetMap targets_;
    std::map<int, TcGroupPath> groups_;
    bool generated_ = false;
    bool mapsEqual_ = false;
    std::vector<TrMapLine> archive_;
    std::vector<TrMapLine> current_;
    // Current lines the archive does not replace, found by the last generation.
    std::vector<std::size_t> replaced_;
};
