#pragma once
#include <string>
#include <utility>

namespace testsupport {

// Runs a command line through the shell; answers its exit code and standard output.
std::pair<int, std::string> Shell(const std::string& command);

} // namespace testsupport
