// The script's own commands: REMARK, PROMPT, DEFINE, CONNECT, SET, ...
#include "platform/db/ScriptRun.h"

#include "platform/db/ScriptSplitter.h"
#include "platform/db/Session.h"
#include "platform/text/Case.h"
#include "platform/text/Strings.h"

namespace pr::db {
namespace {

using detail::SplitWord;

// Errors of the script's own commands go through Fail like a failing statement; their kind is not
// NotReachable, so they end the script only under ExitOnError.
Error ScriptError(const std::string& message) {
    return Error(message, "42601", ErrorKind::Other);
}

std::string MaskedConnect(std::string_view word, std::string_view logon) {
    const std::size_t slash = logon.find('/');
    if (slash == std::string_view::npos)
        return std::string(word) + (logon.empty() ? "" : " ") + std::string(logon);
    const std::size_t at = logon.find('@', slash);
    return std::string(word) + " " + std::string(logon.substr(0, slash)) + "/********" +
           std::string(at == std::string_view::npos ? std::string_view() : logon.substr(at));
}

} // namespace

void Script::Run::Own(std::string_view written) {
    const auto [word, rest0] = SplitWord(written);
    // The verb comes from the text before substitution, so a variable's value cannot turn the line
    // into another command, and REMARK text is never substituted.
    const ScriptVerb verb = VerbOf(word, SplitWord(rest0).first);
    std::string substituted;
    if (s_.scanVariables_ && verb != ScriptVerb::Remark) {
        substituted = s_.Substitute(written);
        written = substituted;
    }
    const auto [w, rest] = SplitWord(written);
    if (Shows(s_.outputOptions_.nonSql))
        s_.WriteLines(verb == ScriptVerb::Connect ? MaskedConnect(w, rest) : std::string(written));
    switch (verb) {
    case ScriptVerb::Remark:
        return;
    case ScriptVerb::None: // a line of another client's commands ("\set x 1")
        // The line is reported as a failure of its own; the script goes on unless ExitOnError is
        // set.
        return Fail(ScriptError("unknown command \"" + std::string(written) +
                                "\" - rest of line ignored."));
    case ScriptVerb::Prompt:
    case ScriptVerb::Pause: // nobody answers: the text is shown and the script goes on
        if (s_.termout_)
            s_.WriteLine(rest);
        return;
    case ScriptVerb::Exit:
        // stop_ ends Go's loops; Do drained the statements sent before this line, so they have all
        // been answered.
        stop_ = true;
        return;
    case ScriptVerb::Define:
        return Define(rest);
    case ScriptVerb::Undefine:
        // Every blank-separated word is undefined; names that were never defined are passed over
        // without a message.
        for (std::string_view names = rest; !names.empty();) {
            const auto [name, more] = SplitWord(names);
            s_.Undefine(std::string(name));
            names = more;
        }
        return;
    case ScriptVerb::Connect:
    case ScriptVerb::Disconnect:
        return Reconnect(verb == ScriptVerb::Connect, rest);
    case ScriptVerb::Set:
        return Set(rest);
    }
}

// Three forms: a bare DEFINE lists every variable in name order, "DEFINE x" shows one, and "DEFINE
// x = v" sets one. A quoted value loses its quotes, and a doubled quote inside stands for one:
// 'it''s' is stored as it's.
void Script::Run::Define(std::string_view rest) {
    if (rest.empty()) {
        for (const auto& [name, value] : s_.variables_)
            ShowVariable(name, value);
        return;
    }
    const std::size_t eq = rest.find('=');
    if (eq == std::string_view::npos) {
        // The name is upper-cased for the message; the lookup itself ignores case either way.
        const std::string name = text::UpperAscii(text::TrimmedView(rest));
        if (const auto value = s_.Variable(name))
            ShowVariable(name, *value);
        else if (s_.termout_)
            s_.WriteLine("symbol " + name + " is undefined");
        return;
    }
    const std::string_view name = text::TrimmedView(rest.substr(0, eq));
    std::string_view value = text::TrimmedView(rest.substr(eq + 1));
    if (name.empty())
        return Fail(ScriptError("DEFINE: a variable name is expected"));
    std::string text;
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front()) {
        const char quote = value.front();
        value = value.substr(1, value.size() - 2);
        for (std::size_t i = 0; i < value.size(); ++i) {
            text += value[i];
            if (value[i] == quote && i + 1 < value.size() && value[i + 1] == quote)
                ++i;
        }
    } else {
        text = value;
    }
    s_.Define(std::string(name), std::move(text));
}

void Script::Run::ShowVariable(const std::string& name, const std::string& value) {
    if (s_.termout_)
        s_.WriteLine("DEFINE " + name + " = \"" + value + "\" (CHAR)");
}

void Script::Run::Reconnect(bool connect, std::string_view logon) {
    // The pipeline belongs to the old connection, so it is dropped before the session changes.
    pipe_.reset();
    Session& session = *s_.session_;
    try {
        // Work done so far is kept, as a disconnect of the dialect does.
        if (session.Connected())
            session.Commit();
        session.Disconnect();
        if (!connect)
            return;
        // The logon reads "user/password@database": "@" is cut off first, then "/". Without "@"
        // the database stays the same. Without "/", the same user or an empty one keeps the
        // session's password, while another user gets an empty password.
        std::string user(logon), password, database = session.Database();
        if (const std::size_t at = user.find('@'); at != std::string::npos) {
            database = user.substr(at + 1);
            user.resize(at);
        }
        if (const std::size_t slash = user.find('/'); slash != std::string::npos) {
            password = user.substr(slash + 1);
            user.resize(slash);
        } else if (user.empty() || text::SameText(user, session.UserName())) {
            password = session.Password();
        }
        if (user.empty())
            user = session.UserName();
        session.SetLogon(user, password, database);
        session.Connect();
    } catch (const Error& error) {
        // A failing commit, disconnect or connect is reported like any failed command; Fail ends
        // the script if the session cannot be reached.
        Fail(error);
    }
}

void Script::Run::Set(std::string_view rest) {
    const auto [name, valueText] = SplitWord(rest);
    // Upper-casing the value makes "on" and "ON" the same.
    const std::string value = text::UpperAscii(valueText);
    const ScriptOption option = OptionOf(name);
    // Display options of the dialect are accepted without a message.
    if (option == ScriptOption::Ignored)
        return;
    if (option == ScriptOption::ColWidth) {
        // Only digits are taken. The width > 100000 test before each step keeps the int from
        // overflowing (it stays at most 1000009), and an empty value or 0 fails.
        int width = 0;
        for (char c : value) {
            if (c < '0' || c > '9' || width > 100000)
                return Fail(ScriptError("SET COLWIDTH: a number is expected"));
            width = width * 10 + (c - '0');
        }
        if (value.empty() || width < 1)
            return Fail(ScriptError("SET COLWIDTH: a number is expected"));
        s_.colWidth_ = width;
        return;
    }
    bool on = value == "ON";
    // FEEDBACK also takes a count: "0" turns it off and any other number turns it on; the number
    // itself is not kept.
    if (option == ScriptOption::Feedback && !value.empty() &&
        value.find_first_not_of("0123456789") == std::string::npos)
        on = value != "0";
    else if (!on && value != "OFF")
        return Fail(ScriptError("SET " + text::UpperAscii(name) + ": ON or OFF is expected"));
    switch (option) {
    case ScriptOption::Scan:
        s_.scanVariables_ = on;
        break;
    case ScriptOption::Feedback:
        s_.outputOptions_.feedback = on;
        break;
    case ScriptOption::Echo:
        // ECHO controls both SQL text and the text of comments and the script's own commands.
        s_.outputOptions_.sql = s_.outputOptions_.nonSql = on;
        break;
    case ScriptOption::Termout:
        s_.termout_ = on;
        break;
    case ScriptOption::ExitOnError:
        s_.exitOnError_ = on;
        break;
    default:
        break;
    }
}

} // namespace pr::db
