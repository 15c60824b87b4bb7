// An update-handler plug-in for the tests. It appends every call to the file named by
// $UH_LOG ("connect <text>" or "event <event> <flag> <value>"), answers false to the event
// named by $UH_VETO and raises an error at the event named by $UH_RAISE (a plain int when the
// value ends with "!"). Built a second time without HandleEvent.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

void Log(const std::string& line) {
    const char* path = std::getenv("UH_LOG");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

} // namespace

extern "C" void SetConnectionStr(const char* text) {
    Log(std::string("connect ") + (text ? text : "(null)"));
}

#ifndef UH_WITHOUT_HANDLE_EVENT
extern "C" bool HandleEvent(uint8_t event, uint8_t flag, int32_t value) {
    Log("event " + std::to_string(event) + " " + std::to_string(flag) + " " +
        std::to_string(value));
    const auto named = [event](const char* variable) {
        const char* value = std::getenv(variable);
        return value && *value && std::atoi(value) == event;
    };
    if (named("UH_RAISE")) {
        if (std::string(std::getenv("UH_RAISE")).ends_with('!'))
            throw 42; // not an exception class at all
        throw std::runtime_error("uh: the data do not fit");
    }
    return !named("UH_VETO");
}
#endif
