/*
 * Holds a script's variables and output buffer, and starts runs of it. Execute checks that a
 * session is set, then hands the whole object to a Run, which reads the lines, options and
 * variables through it. Variables are stored under upper-case names, so Define, Undefine, Variable
 * and Substitute all ignore letter case. WriteLine and WriteLines are the only writers of the
 * output, and each line they add ends in CR LF.
 */
#include "platform/db/Script.h"

#include "platform/core/Error.h"
#include "platform/db/ScriptRun.h"
#include "platform/text/Case.h"

namespace pr::db {
namespace {

// The characters a variable name may hold after "&"; the first other character ends the name.
bool NameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '#';
}

} // namespace

Script::Script(Session* session) : session_(session) {}

Script::~Script() = default;

bool Script::Execute() {
    // Run reaches the session through session_, so a missing one is reported before any line is
    // read.
    if (!session_)
        throw pr::Error("the script has no session");
    return Run(*this).Go();
}

void Script::Define(const std::string& name, std::string value) {
    variables_[text::UpperAscii(name)] = std::move(value);
}

void Script::Undefine(const std::string& name) {
    variables_.erase(text::UpperAscii(name));
}

std::optional<std::string> Script::Variable(const std::string& name) const {
    const auto it = variables_.find(text::UpperAscii(name));
    if (it == variables_.end())
        return std::nullopt;
    return it->second;
}

// Example: with X defined as "t1", "from &x..a" becomes "from t1.a": the name "x" ends at the
// first ".", that "." is eaten, and the second "." is copied.
std::string Script::Substitute(std::string_view text) const {
    // With no variables or no "&", the text comes back unchanged without scanning it.
    if (variables_.empty() || text.find('&') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        std::size_t nameAt = amp + 1;
        // "&&name" is replaced exactly like "&name"; nothing gets defined by it.
        if (nameAt < text.size() && text[nameAt] == '&')
            ++nameAt;
        std::size_t end = nameAt;
        while (end < text.size() && NameChar(text[end]))
            ++end;
        // A lone "&" with no name characters after it is never looked up and falls into the
        // undefined case.
        const auto it = end > nameAt
                            ? variables_.find(text::UpperAscii(text.substr(nameAt, end - nameAt)))
                            : variables_.end();
        if (it == variables_.end()) {
            // An undefined or empty name is copied as written, "&" or "&&" included, and no "." is
            // eaten.
            out.append(text.substr(amp, end - amp));
            i = end;
            continue;
        }
        out += it->second;
        i = end < text.size() && text[end] == '.' ? end + 1 : end;
    }
    return out;
}

void Script::WriteLine(std::string_view line) {
    output_ += line;
    output_ += "\r\n";
}

// "a\r\nb\n" gives the lines "a" and "b"; a final line break adds no empty line, and empty text
// writes nothing.
void Script::WriteLines(std::string_view text) {
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        WriteLine(line);
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
}

} // namespace pr::db
