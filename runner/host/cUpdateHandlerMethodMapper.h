#pragma once
// Binds the update-handler plug-in: a shared library exporting
//   extern "C" void SetConnectionStr(const char*);
//   extern "C" bool HandleEvent(uint8_t event, uint8_t flag, int32_t value);
// and forwards the run's events to it. It shows nothing; failures are pr::Error.
#include "platform/dynlib/Library.h"

#include <cstdint>
#include <string>

// The run events sent to the plug-in.
enum THandlerEvent : uint8_t {
    heRunStart = 0,
    heBackupDone = 1,
    heVersionCheck = 2,
    heFailedBeforeRestore = 3,
    heFailedAfterRestore = 4,
    heRunSucceeded = 5
};

class TUpdateHandlerMethodMapper {
  public:
    TUpdateHandlerMethodMapper() = default;
    TUpdateHandlerMethodMapper(const TUpdateHandlerMethodMapper&) = delete;
    TUpdateHandlerMethodMapper& operator=(const TUpdateHandlerMethodMapper&) = delete;

    // Loads and binds the library once; later calls only confirm it is loaded. Raises
    // "Не знайдено файл %s", "Невдалось завантажити бiблiотеку %s" or, for a missing export,
    // "Невдалося отримати адресу метода %s"; a library that cannot be bound is not kept.
    bool Load(const std::string& fileName);
    bool IsLoaded() const { return library_.IsLoaded(); }

    // The text is handed over as it is and never written anywhere: it carries a password.
    void SetConnectionStr(const std::string& text);
    bool HandleEvent(uint8_t event, uint8_t flag, int32_t value);

  private:
    void BindMethods();

    using TSetConnectionStr = void (*)(const char*);
    using THandleEvent = bool (*)(uint8_t, uint8_t, int32_t);

    pr::dynlib::Library library_;
    TSetConnectionStr setConnectionStr_ = nullptr;
    THandleEvent handleEvent_ = nullptr;
};
