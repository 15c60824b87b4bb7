/*
 * Runs a command through popen and reads its whole standard output in 64 KiB reads; an abnormal
 * end or a failed popen gives exit code -1.
 */
#include "tests/support/Shell.h"

#include <cstdio>
#include <sys/wait.h>

namespace testsupport {

std::pair<int, std::string> Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, out};
    char buffer[65536];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

} // namespace testsupport
