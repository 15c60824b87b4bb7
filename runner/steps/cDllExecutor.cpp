#include "runner/steps/cDllExecutor.h"

#include "platform/core/Error.h"
#include "platform/core/InternalCheck.h"
#include "platform/db/Session.h"
#include "platform/dynlib/Library.h"
#include "platform/fs/Fd.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Format.h"
#include "runner/steps/cUpdateUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <optional>

namespace {

const char* TextOrNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

TcDllExecutor::TcDllExecutor() : workDir_(TUpdateUtils::CreateTempDir()) {}

TcDllExecutor::~TcDllExecutor() {
    TUpdateUtils::DeleteTempDir(workDir_);
}

std::string TcDllExecutor::GetLibraryPath() const {
    const std::size_t slash = Params.FileName.find_last_of("\\/");
    return workDir_ +
           (slash == std::string::npos ? Params.FileName : Params.FileName.substr(slash + 1));
}

bool TcDllExecutor::Execute(const TrExecutorParams& params) {
    const bool result = TcBaseExecutor::Execute(params);
    if (!Params.MemoryStream())
        return result;
    if (!SaveLibrary())
        return result;
    // The library works over a connection of its own and would wait for ever on the locks of
    // the run's open transaction (a table its folder's scripts altered): the run's work so far
    // is committed first, as data definition committed at once on the original platform.
    if (pr::db::Session* session = GetOraScript().GetSession(); session && session->Connected())
        session->Commit();
    if (!CallLibrary())
        return false;
    return DeleteLibrary();
}

// Answers false, with the reason in ErrLog, when the file cannot be created; a failure
// while writing raises.
bool TcDllExecutor::SaveLibrary() {
    const std::string path = GetLibraryPath();
    // A new file, not the old one rewritten: a library of this name that stayed loaded still
    // has the old one mapped.
    ::unlink(path.c_str());
    pr::fs::Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700));
    if (!file.IsOpen()) {
        GetOraScript().ErrLog.push_back(pr::fs::FileError("Cannot create file", path, errno));
        return false;
    }
    pr::fs::WriteAll(file.Get(), Params.MemoryStream()->Memory, path);
    if (::close(file.Release()) != 0)
        throw pr::Error(pr::fs::FileError("Cannot write", path, errno));
    return true;
}

bool TcDllExecutor::CallLibrary() {
    TcOraScript& script = GetOraScript();
    pr::dynlib::Library library;
    try {
        // An earlier library of this name that could not be unloaded would answer in place of
        // this one.
        if (pr::dynlib::Library::IsLoaded(GetLibraryPath()))
            throw pr::Error("loaded already");
        library = pr::dynlib::Library(GetLibraryPath());
    } catch (const pr::Error&) {
        script.ErrLog.push_back(
            pr::text::Format("Не вдалося завантажити бібліотеку \"%s\"", {Params.FileName}));
        return false;
    }
    const auto function = library.Function<TIsUpdateComplete>("IsUpdateComplete");
    if (!function) {
        script.ErrLog.push_back(pr::text::Format(
            "В бібліотеці \"%s\"\r\nнемає функції \"IsUpdateComplete\"", {Params.FileName}));
        return false;
    }

    const pr::db::Session* session = script.GetSession();
    pr::InternalCheck(session != nullptr);
    bool answer = false;
    // An exception thrown by the library must not outlive the library's code: only its text
    // is kept, and it is raised again once the library is unloaded.
    std::optional<std::string> failure;
    try {
        answer = function(TextOrNull(session->UserName()), TextOrNull(session->Password()),
                          TextOrNull(session->Database()));
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = pr::text::Format(
            "Функція \"IsUpdateComplete\" бібліотеки\r\n\"%s\" завершилась з помилкою",
            {Params.FileName});
    }
    library.Close();
    if (failure)
        throw pr::Error(*failure);
    if (!answer)
        script.ErrLog.push_back(pr::text::Format(
            "Функція \"IsUpdateComplete\" бібліотеки\r\n\"%s\" відпрацювала невірно",
            {Params.FileName}));
    return answer;
}

bool TcDllExecutor::DeleteLibrary() {
    const std::string path = GetLibraryPath();
    if (!pr::fs::FileExists(path))
        return false;
    if (::unlink(path.c_str()) != 0) {
        GetOraScript().ErrLog.push_back(
            pr::text::Format("Не вдалось видалити бібліотеку\r\n\"%s\"", {path}));
        return false;
    }
    return true;
}
