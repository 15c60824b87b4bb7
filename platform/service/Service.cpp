/*
 * Turns the installed-server registry key into service commands and splits a command template into
 * argument words. ReadCommands takes each template from the key or its built-in default.
 * CommandWords splits the template with SplitWords and only then substitutes the service name.
 * StateOfStatusCode reads the status command's exit code.
 */
#include "platform/service/Service.h"

#include "platform/core/Error.h"
#include "platform/registry/RegistryFile.h"
#include "platform/text/Strings.h"

namespace pr::service {
namespace {

const char* const kDefaultStatus = "pg_ctlcluster 15 main status";
const char* const kDefaultStart = "pg_ctlcluster 15 main start";
const char* const kDefaultStop = "pg_ctlcluster 15 main stop";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

State StateOfStatusCode(int exitCode) {
    switch (exitCode) {
    case 0:
        return State::Running;
    case 3:
        return State::Stopped;
    default:
        return State::Unknown;
    }
}

Commands ReadCommands(const registry::RegistryFile& registry, const std::string& key) {
    // A missing value and an empty one both fall back to the default.
    const auto value = [&](const char* name, const char* fallback) {
        const std::string text = registry.ReadString(key, name).value_or(std::string());
        return text.empty() ? std::string(fallback) : text;
    };
    return {value("SERVICE_STATUS", kDefaultStatus), value("SERVICE_START", kDefaultStart),
            value("SERVICE_STOP", kDefaultStop)};
}

std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (IsBlank(c)) {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        // A quote opens or continues a word, so '' alone yields an empty word and a'b c'd yields
        // the single word "ab cd".
        inWord = true;
        if (c == '\'') {
            const std::size_t end = line.find('\'', i + 1);
            if (end == std::string_view::npos)
                throw Error("Unterminated quote in the command: " + std::string(line));
            word.append(line.substr(i + 1, end - i - 1));
            // Leaves i on the closing quote; the loop's ++i then steps past it.
            i = end;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= line.size())
                    throw Error("Unterminated quote in the command: " + std::string(line));
                if (line[i] == '"')
                    break;
                if (line[i] == '\\' && i + 1 < line.size() &&
                    std::string_view("\\\"$`").find(line[i + 1]) != std::string_view::npos)
                    ++i;
                word += line[i];
            }
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
        } else {
            // Also reached by a backslash that ends the line, which is kept literally.
            word += c;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

// Splitting before substituting keeps a name with blanks in one word: "systemctl status %s" with
// the name "my db" gives systemctl, status and my db.
std::vector<std::string> CommandWords(std::string_view commandTemplate, std::string_view name) {
    std::vector<std::string> words = SplitWords(commandTemplate);
    for (std::string& word : words)
        word = text::ReplaceAll(word, "%s", name);
    return words;
}

} // namespace pr::service
