#pragma once
#include "platform/db/Error.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pr::db {

class Session;

// What a script writes to its output.
struct ScriptOutputOptions {
    bool sql = true;      // each SQL command's text
    bool nonSql = true;   // the text of comments and of the script's own commands
    bool data = true;     // the rows a command returns
    bool feedback = true; // "3 rows selected.", "Table created.", ...
    bool error = true;    // each failing command's message
};

// Runs a script of SQL statements and commands of the classic script dialect on a session,
// statement by statement, each one isolated: a failing command is rolled back to before it,
// reported, and the script goes on (unless ExitOnError; a lost connection ends it too). CONNECT and
// DISCONNECT commit first, as the dialect does; PAUSE shows its text and goes on, nobody being
// there to answer. Commands end at ";" (outside quotes, dollar quotes, comments and parentheses) or
// at a line holding only "/". The script's own commands take the rest of their line: REMARK,
// PROMPT, DEFINE, UNDEFINE, PAUSE, EXIT, QUIT, CONNECT, DISCONNECT, and SET with SCAN (or DEFINE),
// FEEDBACK, ECHO, TERMOUT, EXITONERROR, COLWIDTH; other SET options of that dialect are accepted
// and ignored, a SET the script does not know goes to the server. A line starting with "\" (a
// command of another client) is an unknown command: a failure of its own, and the script goes on.
// With ScanVariables on, "&name" and "&&name" (a "." right after the name is eaten) are replaced by
// defined variables; undefined ones stay as written. Statements are pipelined: output and the error
// event come in script order, once each statement is done.
class Script {
  public:
    // Called once for every command that fails, after its message was written to the output.
    using ErrorEvent = std::function<void(Script&, const Error&)>;
    // Asked before every command and after a failing one.
    using Interrupt = std::function<bool()>;

    explicit Script(Session* session = nullptr);
    virtual ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    Session* GetSession() const { return session_; }
    void SetSession(Session* session) { session_ = session; }

    // The script text: items joined by line breaks.
    std::vector<std::string>& Lines() { return lines_; }
    const std::vector<std::string>& Lines() const { return lines_; }

    // The output: every line written, each followed by CR LF.
    const std::string& OutputText() const { return output_; }
    void ClearOutput() { output_.clear(); }
    // Hands the output over and leaves it empty: a large script's echo is not kept twice.
    std::string TakeOutput() { return std::exchange(output_, {}); }

    // Runs the script; answers true when no command failed. Anything other than a command's
    // database error (no session, an exception of the error event) reaches the caller.
    bool Execute();

    // Commits after each successful command.
    bool AutoCommit() const { return autoCommit_; }
    void SetAutoCommit(bool on) { autoCommit_ = on; }
    // Stops the script at its first failing command (SET EXITONERROR).
    bool ExitOnError() const { return exitOnError_; }
    void SetExitOnError(bool on) { exitOnError_ = on; }
    // Substitutes "&name" (SET SCAN).
    bool ScanVariables() const { return scanVariables_; }
    void SetScanVariables(bool on) { scanVariables_ = on; }
    ScriptOutputOptions& OutputOptions() { return outputOptions_; }
    const ScriptOutputOptions& OutputOptions() const { return outputOptions_; }
    // With Termout off only error messages are written (SET TERMOUT).
    bool Termout() const { return termout_; }
    void SetTermout(bool on) { termout_ = on; }
    // Width of a column of returned rows (SET COLWIDTH).
    int ColWidth() const { return colWidth_; }
    void SetColWidth(int width) { colWidth_ = width < 1 ? 1 : width; }

    void SetOnError(ErrorEvent event) { onError_ = std::move(event); }
    // Once it answers true the script ends before its next command, statements sent ahead
    // are given up, and Execute answers false. Whoever sets it also cancels the statement in
    // progress (Session::BreakExecution).
    void SetInterrupt(Interrupt interrupt) { interrupt_ = std::move(interrupt); }

    // Substitution variables; names ignore letter case.
    void Define(const std::string& name, std::string value);
    void Undefine(const std::string& name);
    std::optional<std::string> Variable(const std::string& name) const;
    // "&name" replaced as the script would replace it now.
    std::string Substitute(std::string_view text) const;

  private:
    class Run; // one execution (ScriptRun.h)

    void WriteLine(std::string_view line);
    void WriteLines(std::string_view text);

    Session* session_ = nullptr;
    std::vector<std::string> lines_;
    std::string output_;
    std::map<std::string, std::string> variables_; // upper-case names
    bool autoCommit_ = false;
    bool exitOnError_ = false;
    bool scanVariables_ = true;
    ScriptOutputOptions outputOptions_;
    bool termout_ = true;
    int colWidth_ = 40;
    ErrorEvent onError_;
    Interrupt interrupt_;
};

} // namespace pr::db
