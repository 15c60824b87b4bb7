/*
 * Builds the run's temporary folder from the patch executable's resources, and removes it again.
 * The constructor creates the folder and extracts the package and the parameter file with
 * owner-only permissions. It reads the parameters from section Form and deletes their file. Any
 * failure along the way deletes the folder before rethrowing. Module picks the running executable
 * or the given path, and SaveResource reuses it for later extractions.
 */
#include "runner/host/cRunFolder.h"

#include "platform/core/Error.h"
#include "platform/resources/Resources.h"
#include "runner/steps/cUpdateUtils.h"

#include <optional>
#include <unistd.h>

namespace {

const char* const kDamagedExecutable =
    "Файл модифікації пошкоджено: пакет, доданий до програми, не читається.";

// The run's files carry the package and the run parameters with their secrets.
constexpr mode_t kPrivate = 0600;

} // namespace

TcRunFolder::TcRunFolder(std::string modulePath)
    : modulePath_(std::move(modulePath)), path_(TUpdateUtils::CreateTempDir()) {
    try {
        std::optional<pr::resources::ResourceFile> module;
        try {
            module.emplace(Module());
            // A pr::Error raised while opening the module and a missing resource both become the
            // same damaged-executable error.
            if (!module->Has("Patch") || !module->Has("PatchParams"))
                throw pr::Error(kDamagedExecutable);
        } catch (const pr::Error&) {
            throw pr::Error(kDamagedExecutable);
        }
        TUpdateUtils::SaveResourceToFile(*module, "Patch", PackageFile(), kPrivate);
        const std::string paramsFile = path_ + "PatchParams.ini";
        TUpdateUtils::SaveResourceToFile(*module, "PatchParams", paramsFile, kPrivate);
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

pr::resources::ResourceFile TcRunFolder::Module() const {
    return modulePath_.empty() ? pr::resources::ResourceFile::Self()
                               : pr::resources::ResourceFile(modulePath_);
}

void TcRunFolder::SaveResource(const std::string& name, const std::string& file) const {
    TUpdateUtils::SaveResourceToFile(Module(), name, file, kPrivate);
}
