#pragma once
#include <cstddef>
#include <string_view>
#include <utility>

namespace pr::db {

struct SqlToken;
class SqlScanner;

// The script's own commands (the rest of their line is theirs).
enum class ScriptVerb {
    None,
    Remark,
    Prompt,
    Define,
    Undefine,
    Pause,
    Exit,
    Connect,
    Disconnect,
    Set,
};

// The verb a command's first word names, with the usual abbreviations ("REM", "PRO", "DEF",
// "UNDEF", "PAU", "CONN", "DISC"); None for anything else. SET counts only when option is a
// setting of the script dialect (SCAN, FEEDBACK, ...), so "SET search_path ..." is SQL.
ScriptVerb VerbOf(std::string_view word, std::string_view option = {});

// A SET option the script knows; None when the dialect has no such option.
enum class ScriptOption { None, Scan, Feedback, Echo, Termout, ExitOnError, ColWidth, Ignored };
ScriptOption OptionOf(std::string_view word);

struct ScriptCommand {
    enum class Kind { Sql, Own, Comment };
    Kind kind = Kind::Sql;
    std::string_view text; // as written, blanks around and the terminator left out

    bool operator==(const ScriptCommand&) const = default;
};

// Cuts a script into commands, one by one. SQL ends at ";" outside quotes, quoted names,
// dollar quotes, comments, parentheses and the BEGIN ... END body of a routine, or at a line
// holding only "/" (a "/" with no command before it does nothing). The script's own commands
// end at the end of their line. A line whose first character other than a blank is "\" (a
// command of another client's dialect) is an own command of its line, and ends the SQL before
// it. Comments on lines of their own between commands come out as comment commands.
class ScriptSplitter {
  public:
    explicit ScriptSplitter(std::string_view text) : text_(text) {}

    // The next command; false at the end. When more text follows (final false), a SQL
    // command that runs to the end without a terminator is held back: Next answers false and
    // Rest() is the text from its start.
    bool Next(ScriptCommand& command, bool final = true);
    std::string_view Rest() const { return text_.substr(pos_); }

  private:
    // The script's own command whose first word is t, from begin to the end of its line;
    // false when t names none.
    bool OwnCommand(const SqlToken& t, std::size_t begin, ScriptCommand& command);
    // Where the SQL command at t ends: its terminator and what follows it; npos without one.
    std::pair<std::size_t, std::size_t> SqlEnd(SqlScanner& scanner, SqlToken t) const;
    bool IsSlashLine(std::size_t at) const;
    bool StartsBackslashLine(std::size_t at) const;
    std::size_t LineEnd(std::size_t at) const; // past the line break, or the end

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace pr::db
