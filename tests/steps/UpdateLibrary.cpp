// An update library for the library step tests. The variant is chosen when it is built:
// PR_ANSWER (true or false), PR_THROWS, or PR_NO_EXPORT (exports another name). The arguments
// it is called with are written to the file named by PR_UPDATE_RECORD, when set.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

void Record(const char* user, const char* password, const char* database) {
    const char* path = std::getenv("PR_UPDATE_RECORD");
    if (!path)
        return;
    if (std::FILE* file = std::fopen(path, "w")) {
        for (const char* text : {user, password, database})
            std::fprintf(file, "%s\n", text ? text : "(null)");
        std::fclose(file);
    }
}

} // namespace

#ifdef PR_NO_EXPORT
extern "C" bool IsUpdateDone(const char* user, const char* password, const char* database) {
#else
extern "C" bool IsUpdateComplete(const char* user, const char* password, const char* database) {
#endif
    Record(user, password, database);
#ifdef PR_THROWS
    throw std::runtime_error("the update library failed");
#else
    return PR_ANSWER;
#endif
}
