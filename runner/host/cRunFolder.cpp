#include "runner/host/cRunFolder.h"

#include "platform/resources/Resources.h"
#include "runner/steps/cUpdateUtils.h"

#include <unistd.h>

TcRunFolder::TcRunFolder(std::string modulePath)
    : modulePath_(std::move(modulePath)), path_(TUpdateUtils::CreateTempDir()) {
    try {
        SaveResource("Patch", PackageFile());
        const std::string paramsFile = path_ + "PatchParams.ini";
        SaveResource("PatchParams", paramsFile);
        params_.LoadFromFile(paramsFile, "Form");
        ::unlink(paramsFile.c_str());
    } catch (...) {
        TUpdateUtils::DeleteTempDir(path_);
        throw;
    }
}

TcRunFolder::~TcRunFolder() {
    TUpdateUtils::DeleteTempDir(path_);
}

void TcRunFolder::SaveResource(const std::string& name, const std::string& file) const {
    if (modulePath_.empty())
        TUpdateUtils::SaveResourceToFile(name, file);
    else
        TUpdateUtils::SaveResourceToFile(pr::resources::ResourceFile(modulePath_), name, file);
}
