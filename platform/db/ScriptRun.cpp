/*
 * Runs one execution of a script. Go hands each line to a ScriptSplitter, joining the unfinished
 * tail of one line to the next, and Do routes each command. SQL goes through a Pipeline up to
 * kWindow statements ahead, with one Pending entry per send. ReceiveOne pairs each outcome with
 * the front entry, so echo, notices, rows and feedback appear in script order. Comments and own
 * commands Drain first, so their output and any setting they change come after every earlier
 * statement. Fail records the failure, writes the message, calls the error event, then either
 * gives up or asks the interrupt.
 */
#include "platform/db/ScriptRun.h"

#include "platform/db/ScriptSplitter.h"
#include "platform/text/Case.h"
#include "platform/text/Strings.h"
#include "platform/text/Utf8.h"

namespace pr::db {
namespace {

// Statements sent before the first one is waited for.
constexpr std::size_t kWindow = 256;

// "TABLE" gives "Table": all lower case, then the first byte raised again.
std::string SentenceCase(std::string_view text) {
    std::string out = text::Lower(text);
    if (!out.empty())
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

// The dialect's feedback line for a command tag.
std::string Feedback(const std::string& tag) {
    // Examples: "INSERT 0 3" gives "3 rows created.", "SELECT 1" gives "1 row selected.", "SELECT
    // 0" gives "no rows selected", "CREATE TABLE" gives "Table created.", and an unlisted tag such
    // as "SET" gives "Set succeeded.". An empty tag gives no line.
    const auto [verb, rest] = detail::SplitWord(tag);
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
    // Counts code points rather than bytes, so a multi-byte UTF-8 character takes one column. Line
    // breaks and tabs become a space to keep a row on one line. At width 4, "ab" gives "ab  ".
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

} // namespace

// A word ends at any byte up to and including the space, control characters included.
std::pair<std::string_view, std::string_view> detail::SplitWord(std::string_view text) {
    text = text::TrimmedView(text);
    std::size_t end = 0;
    while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ')
        ++end;
    return {text.substr(0, end), text::TrimmedView(text.substr(end))};
}

bool Script::Run::Go() {
    const auto& lines = s_.lines_;
    std::string carry;
    // A command left unfinished at the end of an item is carried and joined to the next item with
    // CR LF. final lets the splitter take an unterminated last command as it stands.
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
    // Statements still in flight after the last line are waited for before the pipeline is
    // dropped.
    Drain();
    pipe_.reset();
    return !failed_ && !interrupted_;
}

bool Script::Run::Interrupted() {
    // After the interrupt has once answered true, it is not asked again.
    if (!interrupted_ && s_.interrupt_ && s_.interrupt_()) {
        interrupted_ = true;
        GiveUp();
    }
    return interrupted_;
}

void Script::Run::GiveUp() {
    stop_ = true;
    // Statements sent ahead are given up, and pending_ is cleared so Drain waits for none of them.
    if (pipe_)
        pipe_->Abandon();
    pending_.clear();
}

void Script::Run::Do(const ScriptCommand& command) {
    if (Interrupted())
        return;
    switch (command.kind) {
    case ScriptCommand::Kind::Comment:
        Drain();
        if (Shows(s_.outputOptions_.nonSql))
            s_.WriteLines(command.text);
        return;
    case ScriptCommand::Kind::Own:
        Drain();
        // Drain may have stopped the script through ExitOnError or a lost connection; the command
        // is then not run.
        if (!stop_)
            Own(command.text);
        return;
    case ScriptCommand::Kind::Sql:
        // Substitution happens when a statement is sent. Own commands drain first, so a DEFINE
        // takes effect for every statement after it.
        Sql(s_.scanVariables_ ? s_.Substitute(command.text) : std::string(command.text));
        return;
    }
}

// The pipeline is created on the first statement and again after a reconnect dropped it. Under
// AutoCommit each statement is followed by its own COMMIT, whose Pending entry is marked commit so
// it gets no echo, rows or feedback.
void Script::Run::Sql(std::string text) {
    if (!pipe_)
        pipe_.emplace(*s_.session_, kWindow);
    pipe_->Send(text);
    pending_.push_back({std::move(text)});
    if (s_.autoCommit_) {
        pipe_->Send("COMMIT");
        pending_.push_back({{}, true});
    }
    while (!stop_ && pipe_->Full())
        ReceiveOne();
}

void Script::Run::Drain() {
    while (!stop_ && !pending_.empty())
        ReceiveOne();
}

void Script::Run::ReceiveOne() {
    Outcome out = pipe_->Receive();
    // Outcomes come back in the order of sending, so the front entry is always the statement this
    // outcome answers.
    const Pending pending = std::move(pending_.front());
    pending_.pop_front();
    if (!pending.commit && Shows(s_.outputOptions_.sql))
        s_.WriteLines(pending.text);
    if (s_.termout_)
        for (const Notice& notice : out.notices)
            s_.WriteLines(notice.text);
    // A failing statement writes no rows or feedback; its message follows its echo and notices.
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

void Script::Run::Fail(const Error& error) {
    // failed_ is never reset, so Execute answers false even when later commands succeed.
    failed_ = true;
    if (s_.outputOptions_.error)
        s_.WriteLines(error.what());
    if (s_.onError_)
        s_.onError_(s_, error);
    // Nothing more can run on a lost connection; a statement cancelled by an interrupt ends
    // the script too.
    if (s_.exitOnError_ || error.Kind() == ErrorKind::NotReachable)
        GiveUp();
    else
        Interrupted();
}

// Writes a heading of column names, a line of dashes, then one line per row. Each cell is exactly
// ColWidth characters and cells are joined by one space; a NULL prints as blanks. At width 3 with
// two columns, the dash line is "--- ---". Trailing blanks are trimmed from every line but the
// dash line.
void Script::Run::WriteRows(const Result& result) {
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
            AppendCell(line, result.IsNull(r, c) ? std::string_view() : result.Text(r, c), width);
        }
        s_.WriteLine(text::TrimRight(line));
    }
}

} // namespace pr::db
