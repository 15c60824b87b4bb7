/*
 * Loads the plug-in library once, looks up its two exports and keeps them as function pointers.
 * SetConnectionStr and HandleEvent call through them and fail an internal check when used before a
 * successful Load.
 */
#include "runner/host/cUpdateHandlerMethodMapper.h"

#include "platform/core/InternalCheck.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Format.h"

bool TUpdateHandlerMethodMapper::Load(const std::string& fileName) {
    // A later Load returns true without looking at fileName, even one naming another library.
    if (library_.IsLoaded())
        return true;
    if (!pr::fs::FileExists(fileName))
        throw pr::Error(pr::text::Format("Не знайдено файл %s", {fileName}));
    try {
        library_ = pr::dynlib::Library(fileName);
    } catch (const pr::Error&) {
        throw pr::Error(pr::text::Format("Невдалось завантажити бiблiотеку %s", {fileName}));
    }
    try {
        BindMethods();
    } catch (...) {
        library_.Close();
        throw;
    }
    return true;
}

void TUpdateHandlerMethodMapper::BindMethods() {
    setConnectionStr_ = library_.Function<TSetConnectionStr>("SetConnectionStr");
    if (!setConnectionStr_)
        throw pr::Error(
            pr::text::Format("Невдалося отримати адресу метода %s", {"SetConnectionStr"}));
    handleEvent_ = library_.Function<THandleEvent>("HandleEvent");
    if (!handleEvent_)
        throw pr::Error(pr::text::Format("Невдалося отримати адресу метода %s", {"HandleEvent"}));
}

void TUpdateHandlerMethodMapper::SetConnectionStr(const std::string& text) {
    pr::InternalCheck(library_.IsLoaded() && setConnectionStr_);
    setConnectionStr_(text.c_str());
}

bool TUpdateHandlerMethodMapper::HandleEvent(uint8_t event, uint8_t flag, int32_t value) {
    pr::InternalCheck(library_.IsLoaded() && handleEvent_);
    return handleEvent_(event, flag, value);
}
