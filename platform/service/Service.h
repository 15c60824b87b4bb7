#pragma once
// The database server's service, run through the command templates of the installed-server
// registry key: SERVICE_STATUS, SERVICE_START, SERVICE_STOP, "%s" standing for the service name.
#include <string>
#include <string_view>
#include <vector>

namespace pr::registry {
class RegistryFile;
}

namespace pr::service {

enum class State {
    Running, // the status command answered 0
    Stopped, // it answered 3
    Unknown, // anything else, or it could not be run
};

// The status command's exit code as a state, the way pg_ctl status and pg_ctlcluster answer.
State StateOfStatusCode(int exitCode);

struct Commands {
    std::string status;
    std::string start;
    std::string stop;
};

// The key's templates; a value the key lacks is the default, which manages the packaged
// server's own cluster through pg_ctlcluster.
Commands ReadCommands(const registry::RegistryFile& registry, const std::string& key);

// A command line split into words as a shell splits a simple command: blanks separate words,
// single quotes keep everything literally, double quotes keep blanks and let a backslash escape
// \ " $ and `, and a backslash outside quotes escapes the next character. Nothing is expanded.
// An unterminated quote raises pr::Error.
std::vector<std::string> SplitWords(std::string_view commandLine);

// The template's words with every "%s" replaced by the name; the name is never split.
std::vector<std::string> CommandWords(std::string_view commandTemplate, std::string_view name);

} // namespace pr::service
