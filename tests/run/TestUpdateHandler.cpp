// An update-handler plug-in for the tests. It appends every call to the file named by
// $UH_LOG ("connect <text>" or "event <event> <flag> <value>") and answers false to the event
// named by $UH_VETO. Built a second time without HandleEvent.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
    const char* veto = std::getenv("UH_VETO");
    return !(veto && *veto && std::atoi(veto) == event);
}
#endif
