#include "runner/console/cCMDExtractPatch.h"

#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/Error.h"
#include "platform/core/ScopeExit.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Case.h"
#include "runner/host/uProcessState.h"
#include "runner/package/cIniSectionContainer.h"
#include "runner/steps/cUpdateUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// "видубуток файлу апдейту " -> "Видубуток файлу апдейту ".
std::string Capitalized(const std::string& text) {
    std::size_t first = 1;
    while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80)
        ++first;
    return pr::text::Upper(text.substr(0, first)) + pr::text::Lower(text.substr(first));
}

// The decoded FormCaption, read through a copy of the parameters that is deleted at once.
std::string PatchCaption() {
    const std::string file = pr::fs::TempBase() + "/" + TUpdateUtils::NewGuidString() + ".ini";
    TPatchExecutorParams params;
    // The parameters carry the schema password and the package secret, and TEMP may be shared:
    // the copy is made readable by its owner only before anything is written into it.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw pr::Error(pr::fs::FileError("Cannot create file", file, errno));
    ::close(fd);
    const pr::ScopeExit remove([&file] { ::unlink(file.c_str()); });
    TUpdateUtils::SaveResourceToFile("PatchParams", file);
    params.LoadFromFile(file, "Form");
    return TUpdateUtils::DecodeLineBreaks(params.FormCaption);
}

} // namespace

std::string TCMDExtractPatch::GetName() {
    return "extract";
}

std::string TCMDExtractPatch::GetDescription() {
    return "видубуток файлу апдейту ";
}

void TCMDExtractPatch::PrintHelp() {
    TCustomCMDCommand::PrintHelp();
    WriteConsoleLines({"", "Команда видобутку файлу апдейту.", "",
                       "Параметр \"назва файлу апдейту\":",
                       " видобуток буде виконано у заданий параметром файл."});
}

// Without a target the package goes beside the executable, under the name it has in a run
// folder.
void TCMDExtractPatch::Execute() {
    std::string target = ParamStr(2);
    if (target.empty())
        target = ExecutableFolder() + "patch.pdt";
    WriteConsoleLine(Capitalized(GetDescription()));
    WriteConsoleLine();
    WriteConsoleLine(PatchCaption());
    WriteConsoleLine();
    bool written = false;
    std::string reason;
    try {
        TUpdateUtils::SaveResourceToFile("Patch", target);
        written = pr::fs::FileExists(target);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    // Only a write that succeeded counts: a file left from before is not this package.
    if (written) {
        WriteConsoleLine("Патч збережено в файл " + target);
    } else {
        WriteConsoleLine("Неможливо записати файл " + target);
        if (!reason.empty())
            WriteConsoleLine(reason);
        ExitCode = -1; // a caller that reads only the exit code must not take the file
    }
}
