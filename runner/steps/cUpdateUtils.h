#pragma once
// Class-level helpers of a run: its temporary folder, GUIDs, encoded line breaks, resources.
#include <string>
#include <sys/types.h>

namespace pr::resources {
class ResourceFile;
}

class TUpdateUtils {
  public:
    TUpdateUtils() = delete;

    // A new folder TEMP (else TMPDIR, else /tmp) + "/" + braced GUID + "/", mode 0700, its
    // missing parents created; answered with the trailing "/". It records the process that made
    // it (file "run.pid"), so that a later start can tell the folder of a killed run from one
    // in use. Raises pr::Error when it cannot be made, also when the name is taken already.
    static std::string CreateTempDir();
    // Removes the folders of CreateTempDir in the temporary base whose process is gone: only
    // real folders (never a link) of the current user, named by a braced GUID and holding the
    // record of a process of this system that no longer runs. Answers how many it removed.
    // Never raises.
    static int RemoveLeftoverTempDirs();
    static std::string NewGuidString();
    // Every "#13#10" (exactly, case-sensitive) becomes CR LF.
    static std::string DecodeLineBreaks(const std::string& text);
    // Copies the whole resource of the running executable (or of module) into a newly created
    // or truncated file; a new file gets `mode` less the umask. Raises
    // pr::resources::ENotFound for a resource the module lacks.
    static void SaveResourceToFile(const std::string& resourceName, const std::string& fileName,
                                   mode_t mode = 0644);
    static void SaveResourceToFile(const pr::resources::ResourceFile& module,
                                   const std::string& resourceName, const std::string& fileName,
                                   mode_t mode = 0644);
    // Deletes the files in the folder and in its immediate subfolders, then the folder;
    // answers whether the folder is gone. Links are removed, never followed. Never raises.
    static bool DeleteTempDir(const std::string& folder);
};
