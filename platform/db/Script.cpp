#include "platform/db/Script.h"

#include "platform/core/Error.h"
#include "platform/db/Pipeline.h"
#include "platform/db/ScriptSplitter.h"
#include "platform/db/Session.h"
#include "platform/text/Case.h"
#include "platform/text/Strings.h"
#include "platform/text/Utf8.h"

#include <cstring>
#include <deque>
#include <optional>

namespace pr::db {
namespace {

bool NameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '#';
}

// The first word of text and what follows it (blanks around both removed).
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
    text = text::TrimmedView(text);
    std::size_t end = 0;
    while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ')
        ++end;
    return {text.substr(0, end), text::TrimmedView(text.substr(end))};
}

std::string SentenceCase(std::string_view text) {
    std::string out = text::Lower(text);
    if (!out.empty())
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

// The dialect's feedback line for a command tag.
std::string Feedback(const std::string& tag) {
    const auto [verb, rest] = SplitWord(tag);
    if (verb.empty())
        return {};
    static const std::pair<const char*, const char*> counted[] = {
        {"SELECT", "selected"}, {"INSERT", "created"}, {"UPDATE", "updated"}, {"DELETE", "deleted"},
        {"MERGE", "merged"},    {"FETCH", "fetched"},  {"MOVE", "moved"},     {"COPY", "copied"},
    };
    for (const auto& [name, done] : counted) {
        if (verb != name)
            continue;
        const std::size_t space = rest.rfind(' '); // "INSERT 0 3": the count comes last
        const std::string_view count =
            space == std::string_view::npos ? rest : rest.substr(space + 1);
        if (count == "0" && verb == "SELECT")
            return "no rows selected";
        return std::string(count) + (count == "1" ? " row " : " rows ") + done + ".";
    }
    if (verb == "CREATE" || verb == "DROP" || verb == "ALTER") {
        if (rest.empty())
            return SentenceCase(verb) + " succeeded.";
        const char* done = verb == "CREATE" ? " created."
                           : verb == "DROP" ? " dropped."
                                            : " altered.";
        return SentenceCase(rest) + done;
    }
    if (verb == "DO")
        return "Anonymous block completed.";
    if (verb == "COMMIT")
        return "Commit complete.";
    if (verb == "ROLLBACK")
        return "Rollback complete.";
    return SentenceCase(tag) + " succeeded.";
}

// A text cut or padded to width characters.
void AppendCell(std::string& line, std::string_view text, int width) {
    std::size_t pos = 0;
    int chars = 0;
    char32_t cp = 0;
    while (chars < width && pos < text.size()) {
        const std::size_t at = pos;
        text::NextCodePoint(text, pos, cp);
        const char c = text[at];
        if (c == '\n' || c == '\r' || c == '\t')
            line += ' ';
        else
            line.append(text.substr(at, pos - at));
        ++chars;
    }
    line.append(static_cast<std::size_t>(width - chars), ' ');
}

Error ScriptError(const std::string& message) {
    return Error(message, "42601", ErrorKind::Other);
}

} // namespace

// One execution of the script.
class Script::Run {
  public:
    explicit Run(Script& script) : s_(script) {}

    bool Go() {
        const auto& lines = s_.lines_;
        std::string carry;
        for (std::size_t i = 0; i < lines.size() && !stop_; ++i) {
            std::string joined;
            std::string_view text = lines[i];
            if (!carry.empty()) {
                joined = carry + "\r\n" + lines[i];
                text = joined;
            }
            const bool final = i + 1 == lines.size();
            ScriptSplitter splitter(text);
            ScriptCommand command;
            while (!stop_ && splitter.Next(command, final))
                Do(command);
            carry = std::string(splitter.Rest());
        }
        Drain();
        pipe_.reset();
        return !failed_;
    }

  private:
    struct Pending {
        std::string text;
        bool commit = false; // the commit after a command (AutoCommit)
    };

    bool Shows(bool option) const { return s_.termout_ && option; }

    void Do(const ScriptCommand& command) {
        switch (command.kind) {
        case ScriptCommand::Kind::Comment:
            Drain();
            if (Shows(s_.outputOptions_.nonSql))
                s_.WriteLines(command.text);
            return;
        case ScriptCommand::Kind::Own:
            Drain();
            if (!stop_)
                Own(command.text);
            return;
        case ScriptCommand::Kind::Sql:
            Sql(s_.scanVariables_ ? s_.Substitute(command.text) : std::string(command.text));
            return;
        }
    }

    void Sql(std::string text) {
        if (!pipe_)
            pipe_.emplace(*s_.session_, s_.window_);
        pipe_->Send(text);
        pending_.push_back({std::move(text)});
        if (s_.autoCommit_) {
            pipe_->Send("COMMIT");
            pending_.push_back({{}, true});
        }
        while (!stop_ && pipe_->Full())
            ReceiveOne();
    }

    void Drain() {
        while (!stop_ && !pending_.empty())
            ReceiveOne();
    }

    void ReceiveOne() {
        Outcome out = pipe_->Receive();
        const Pending pending = std::move(pending_.front());
        pending_.pop_front();
        if (!pending.commit && Shows(s_.outputOptions_.sql))
            s_.WriteLines(pending.text);
        if (s_.termout_)
            for (const Notice& notice : out.notices)
                s_.WriteLines(notice.text);
        if (out.error)
            return Fail(*out.error);
        if (pending.commit)
            return;
        // As the dialect does, no rows print no heading either.
        if (Shows(s_.outputOptions_.data) && out.result.Columns() > 0 && out.result.Rows() > 0)
            WriteRows(out.result);
        if (Shows(s_.outputOptions_.feedback)) {
            std::string line = Feedback(out.result.CommandTag());
            if (!line.empty())
                s_.WriteLine(line);
        }
    }

    void Fail(const Error& error) {
        failed_ = true;
        if (s_.outputOptions_.error)
            s_.WriteLines(error.what());
        if (s_.onError_)
            s_.onError_(s_, error);
        // Nothing more can run on a lost connection.
        if (s_.exitOnError_ || error.Kind() == ErrorKind::NotReachable) {
            stop_ = true;
            if (pipe_)
                pipe_->Abandon();
            pending_.clear();
        }
    }

    void WriteRows(const Result& result) {
        const int columns = result.Columns();
        const int width = s_.colWidth_;
        std::string line;
        for (int c = 0; c < columns; ++c) {
            if (c)
                line += ' ';
            AppendCell(line, result.ColumnName(c), width);
        }
        s_.WriteLine(text::TrimRight(line));
        line.clear();
        for (int c = 0; c < columns; ++c) {
            if (c)
                line += ' ';
            line.append(static_cast<std::size_t>(width), '-');
        }
        s_.WriteLine(line);
        for (int r = 0; r < result.Rows(); ++r) {
            line.clear();
            for (int c = 0; c < columns; ++c) {
                if (c)
                    line += ' ';
                AppendCell(line, result.IsNull(r, c) ? std::string_view() : result.Text(r, c),
                           width);
            }
            s_.WriteLine(text::TrimRight(line));
        }
    }

    void Own(std::string_view written) {
        const auto [word, rest0] = SplitWord(written);
        const ScriptVerb verb = VerbOf(word, SplitWord(rest0).first);
        std::string substituted;
        if (s_.scanVariables_ && verb != ScriptVerb::Remark) {
            substituted = s_.Substitute(written);
            written = substituted;
        }
        const auto [w, rest] = SplitWord(written);
        if (Shows(s_.outputOptions_.nonSql))
            s_.WriteLines(verb == ScriptVerb::Connect ? MaskedConnect(w, rest)
                                                      : std::string(written));
        switch (verb) {
        case ScriptVerb::Remark:
        case ScriptVerb::None:
            return;
        case ScriptVerb::Prompt:
        case ScriptVerb::Pause: // nobody answers: the text is shown and the script goes on
            if (s_.termout_)
                s_.WriteLine(rest);
            return;
        case ScriptVerb::Exit:
            stop_ = true;
            s_.exited_ = true;
            return;
        case ScriptVerb::Define:
            return Define(rest);
        case ScriptVerb::Undefine:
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

    static std::string MaskedConnect(std::string_view word, std::string_view logon) {
        const std::size_t slash = logon.find('/');
        if (slash == std::string_view::npos)
            return std::string(word) + (logon.empty() ? "" : " ") + std::string(logon);
        const std::size_t at = logon.find('@', slash);
        return std::string(word) + " " + std::string(logon.substr(0, slash)) + "/********" +
               std::string(at == std::string_view::npos ? std::string_view() : logon.substr(at));
    }

    void Define(std::string_view rest) {
        if (rest.empty()) {
            for (const auto& [name, value] : s_.variables_)
                ShowVariable(name, value);
            return;
        }
        const std::size_t eq = rest.find('=');
        if (eq == std::string_view::npos) {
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

    void ShowVariable(const std::string& name, const std::string& value) {
        if (s_.termout_)
            s_.WriteLine("DEFINE " + name + " = \"" + value + "\" (CHAR)");
    }

    void Reconnect(bool connect, std::string_view logon) {
        pipe_.reset();
        Session& session = *s_.session_;
        try {
            // Work done so far is kept, as a disconnect of the dialect does.
            if (session.Connected())
                session.Commit();
            session.Disconnect();
            if (!connect)
                return;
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
            Fail(error);
        }
    }

    void Set(std::string_view rest) {
        const auto [name, valueText] = SplitWord(rest);
        const std::string value = text::UpperAscii(valueText);
        const ScriptOption option = OptionOf(name);
        if (option == ScriptOption::Ignored)
            return;
        if (option == ScriptOption::ColWidth) {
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

    Script& s_;
    std::optional<Pipeline> pipe_;
    std::deque<Pending> pending_;
    bool failed_ = false;
    bool stop_ = false;
};

Script::Script(Session* session) : session_(session) {}

Script::~Script() = default;

bool Script::Execute() {
    if (!session_)
        throw pr::Error("the script has no session");
    exited_ = false;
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

std::string Script::Substitute(std::string_view text) const {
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
        if (nameAt < text.size() && text[nameAt] == '&')
            ++nameAt;
        std::size_t end = nameAt;
        while (end < text.size() && NameChar(text[end]))
            ++end;
        const auto it = end > nameAt
                            ? variables_.find(text::UpperAscii(text.substr(nameAt, end - nameAt)))
                            : variables_.end();
        if (it == variables_.end()) {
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
