#pragma once
// The run's temporary folder: TEMP/{GUID}/ holding the package ("patch.pdt"), the plug-in and the
// result archive. The run parameters are read from it on creation and their file deleted at once.
#include "runner/package/cIniSectionContainer.h"

namespace pr::resources {
class ResourceFile;
}

#include <string>

class TcRunFolder {
  public:
    // Creates the folder, writes the resources "Patch" and "PatchParams" of the patch executable
    // at modulePath (empty: the running one) into it and reads the parameters (section "Form").
    // A failure leaves no folder behind; an executable whose resources cannot be read raises
    // pr::Error saying it is damaged.
    explicit TcRunFolder(std::string modulePath);
    // Removes the folder with everything in it. Never throws.
    ~TcRunFolder();
    TcRunFolder(const TcRunFolder&) = delete;
    TcRunFolder& operator=(const TcRunFolder&) = delete;

    // With a trailing "/".
    const std::string& Path() const { return path_; }
    std::string PackageFile() const { return path_ + "patch.pdt"; }
    std::string ResultFile() const { return path_ + "patch.pdt.out"; }
    const TPatchExecutorParams& Params() const { return params_; }

    // Writes a resource of the patch executable to the file, readable by its owner only.
    void SaveResource(const std::string& name, const std::string& file) const;

  private:
    pr::resources::ResourceFile Module() const;

    std::string modulePath_;
    std::string path_;
    TPatchExecutorParams params_;
};
