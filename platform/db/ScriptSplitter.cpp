/*
 * Cuts script text into commands of three kinds: comments, the script's own commands and SQL. Next
 * reads tokens from pos_ with an SqlScanner, and tells own commands from SQL through VerbOf and
 * OptionOf, which accept the dialect's abbreviations. SqlEnd finds where a SQL command ends. When
 * no end is found and more text may follow, Next leaves pos_ at the start of the unfinished
 * command and answers false, so the caller can join that rest to the next line and split again.
 */
#include "platform/db/ScriptSplitter.h"

#include "platform/db/SqlScanner.h"
#include "platform/text/Case.h"
#include "platform/text/Strings.h"

namespace pr::db {
namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool AllBlank(std::string_view text) {
    for (char c : text)
        if (!Blank(c))
            return false;
    return true;
}

// word abbreviates name: a prefix of it at least minimum characters long.
bool Abbreviates(const std::string& word, std::string_view name, std::size_t minimum) {
    return word.size() >= minimum && word.size() <= name.size() &&
           name.substr(0, word.size()) == word;
}

} // namespace

ScriptOption OptionOf(std::string_view word) {
    const std::string w = text::UpperAscii(word);
    using O = ScriptOption;
    // "SET DEF" means SET SCAN, as the dialect's DEFINE option does.
    if (w == "SCAN" || Abbreviates(w, "DEFINE", 3))
        return O::Scan;
    if (Abbreviates(w, "FEEDBACK", 4))
        return O::Feedback;
    if (w == "ECHO")
        return O::Echo;
    if (Abbreviates(w, "TERMOUT", 4))
        return O::Termout;
    if (w == "EXITONERROR")
        return O::ExitOnError;
    if (w == "COLWIDTH")
        return O::ColWidth;
    // Display settings of the dialect that mean nothing here.
    if (Abbreviates(w, "SERVEROUTPUT", 9) || Abbreviates(w, "VERIFY", 3) ||
        Abbreviates(w, "LINESIZE", 3) || Abbreviates(w, "PAGESIZE", 5) ||
        Abbreviates(w, "HEADING", 3) || Abbreviates(w, "TIMING", 4) ||
        Abbreviates(w, "TRIMSPOOL", 5) || Abbreviates(w, "TRIMOUT", 4) ||
        Abbreviates(w, "SQLBLANKLINES", 5) || Abbreviates(w, "NEWPAGE", 4) ||
        Abbreviates(w, "WRAP", 3) || w == "TAB" || w == "LONG")
        return O::Ignored;
    // None makes VerbOf refuse the SET, so the statement goes to the server.
    return O::None;
}

ScriptVerb VerbOf(std::string_view word, std::string_view option) {
    const std::string w = text::UpperAscii(word);
    using V = ScriptVerb;
    if (Abbreviates(w, "REMARK", 3))
        return V::Remark;
    if (Abbreviates(w, "PROMPT", 3))
        return V::Prompt;
    if (Abbreviates(w, "DEFINE", 3))
        return V::Define;
    if (Abbreviates(w, "UNDEFINE", 5))
        return V::Undefine;
    if (Abbreviates(w, "PAUSE", 3))
        return V::Pause;
    if (w == "EXIT" || w == "QUIT")
        return V::Exit;
    if (Abbreviates(w, "CONNECT", 4))
        return V::Connect;
    if (Abbreviates(w, "DISCONNECT", 4))
        return V::Disconnect;
    // A SET is the script's own only when its option is known here or ignored here.
    if (w == "SET" && OptionOf(option) != ScriptOption::None)
        return V::Set;
    return V::None;
}

// The index just past the line's "\n", or the text's end on the last line.
std::size_t ScriptSplitter::LineEnd(std::size_t at) const {
    const std::size_t nl = text_.find('\n', at);
    return nl == std::string_view::npos ? text_.size() : nl + 1;
}

// True when "/" stands alone on its line, with nothing but blanks around it.
bool ScriptSplitter::IsSlashLine(std::size_t at) const {
    if (text_[at] != '/')
        return false;
    const std::size_t nl = at == 0 ? std::string_view::npos : text_.rfind('\n', at - 1);
    const std::size_t lineStart = nl == std::string_view::npos ? 0 : nl + 1;
    const std::size_t end = LineEnd(at);
    return AllBlank(text_.substr(lineStart, at - lineStart)) &&
           AllBlank(text_.substr(at + 1, end - at - 1));
}

bool ScriptSplitter::StartsBackslashLine(std::size_t at) const {
    if (text_[at] != '\\')
        return false;
    const std::size_t nl = at == 0 ? std::string_view::npos : text_.rfind('\n', at - 1);
    const std::size_t lineStart = nl == std::string_view::npos ? 0 : nl + 1;
    return AllBlank(text_.substr(lineStart, at - lineStart));
}

bool ScriptSplitter::OwnCommand(const SqlToken& t, std::size_t begin, ScriptCommand& command) {
    // The option word is looked for only up to the end of this line, so the next line's first word
    // cannot make "SET" an own command.
    const std::size_t lineEnd = LineEnd(t.begin);
    SqlToken option;
    SqlScanner peek(text_.substr(0, lineEnd));
    peek.Seek(t.end);
    const bool hasOption = peek.Next(option) && option.kind == SqlToken::Word;
    const ScriptVerb verb = VerbOf(text_.substr(t.begin, t.end - t.begin),
                                   hasOption ? text_.substr(option.begin, option.end - option.begin)
                                             : std::string_view());
    if (verb == ScriptVerb::None)
        return false;
    std::string_view own = text::TrimmedView(text_.substr(begin, lineEnd - begin));
    // A trailing ";" is dropped, except for REMARK, PROMPT and PAUSE, whose text is kept as
    // written.
    if (verb != ScriptVerb::Remark && verb != ScriptVerb::Prompt && verb != ScriptVerb::Pause &&
        !own.empty() && own.back() == ';')
        own = text::TrimmedView(own.substr(0, own.size() - 1));
    // An own command always takes the rest of its line, ";" or not.
    pos_ = lineEnd;
    command = {ScriptCommand::Kind::Own, own};
    return true;
}

// Answers where the command text ends and where the next command begins. For ";" the text stops
// before it and the next starts after it. For a "/" line the next starts after that line. For a
// "\" line both are its start, so that line becomes a command of its own. npos means no end was
// found.
std::pair<std::size_t, std::size_t> ScriptSplitter::SqlEnd(SqlScanner& scanner, SqlToken t) const {
    // A routine's BEGIN ATOMIC ... END body holds ";" of its own.
    const std::string first = text::UpperAscii(text_.substr(t.begin, t.end - t.begin));
    bool routine = false;
    int words = 0, depth = 0, blockDepth = 0;
    do {
        const std::string_view token = text_.substr(t.begin, t.end - t.begin);
        if (t.kind == SqlToken::Open) {
            ++depth;
        } else if (t.kind == SqlToken::Close) {
            // A stray ")" cannot push the depth below 0.
            depth = depth > 0 ? depth - 1 : 0;
        } else if (t.kind == SqlToken::Word) {
            ++words;
            // "CREATE OR REPLACE FUNCTION" is caught: the routine word may be any of the first
            // four words. From then on, BEGIN opens a block, CASE opens one only inside a block,
            // and END closes one, so the ";" inside the body does not end the command.
            if (first == "CREATE" && words <= 4 && !routine) {
                const std::string w = text::UpperAscii(token);
                routine = w == "FUNCTION" || w == "PROCEDURE";
            } else if (routine) {
                const std::string w = text::UpperAscii(token);
                if (w == "BEGIN" || (w == "CASE" && blockDepth > 0))
                    ++blockDepth;
                else if (w == "END" && blockDepth > 0)
                    --blockDepth;
            }
        } else if (t.kind == SqlToken::Other && token == ";" && depth == 0 && blockDepth == 0) {
            return {t.begin, t.end};
        } else if (t.kind == SqlToken::Other && token == "/" && IsSlashLine(t.begin)) {
            return {t.begin, LineEnd(t.begin)};
        } else if (t.kind == SqlToken::Other && StartsBackslashLine(t.begin)) {
            return {t.begin, t.begin};
        }
    } while (scanner.Next(t));
    return {std::string_view::npos, 0};
}

bool ScriptSplitter::Next(ScriptCommand& command, bool final) {
    for (;;) {
        SqlScanner scanner(text_);
        scanner.Seek(pos_);
        SqlToken t;
        // Whatever blanks and comments remain become a single Comment command.
        if (!scanner.Next(t)) { // only blanks and comments remain
            const std::string_view rest = text::TrimmedView(text_.substr(pos_));
            pos_ = text_.size();
            if (rest.empty())
                return false;
            command = {ScriptCommand::Kind::Comment, rest};
            return true;
        }
        // Comments on lines of their own before the command are a command of their own.
        const std::size_t nl = text_.rfind('\n', t.begin == 0 ? 0 : t.begin - 1);
        const std::size_t lineStart =
            nl == std::string_view::npos || nl < pos_ || t.begin == 0 ? pos_ : nl + 1;
        const std::string_view before = text::TrimmedView(text_.substr(pos_, lineStart - pos_));
        if (!before.empty() && AllBlank(text_.substr(lineStart, t.begin - lineStart))) {
            pos_ = lineStart;
            command = {ScriptCommand::Kind::Comment, before};
            return true;
        }
        // When a comment shares the token's line, the command starts at the line's beginning and
        // keeps that comment.
        const std::size_t begin =
            AllBlank(text_.substr(lineStart, t.begin - lineStart)) ? t.begin : lineStart;

        // A "/" line with no command before it ends nothing and is skipped.
        if (t.kind == SqlToken::Other && IsSlashLine(t.begin)) { // nothing to end
            pos_ = LineEnd(t.begin);
            continue;
        }
        if (t.kind == SqlToken::Word && OwnCommand(t, begin, command))
            return true;
        if (t.kind == SqlToken::Other && StartsBackslashLine(t.begin)) {
            pos_ = LineEnd(t.begin);
            command = {ScriptCommand::Kind::Own,
                       text::TrimmedView(text_.substr(t.begin, pos_ - t.begin))};
            return true;
        }

        auto [end, next] = SqlEnd(scanner, t);
        if (end == std::string_view::npos) {
            if (!final) {
                // Not the last text: the unfinished command is left from begin on for the caller
                // to join with the next line.
                pos_ = begin;
                return false;
            }
            // In the last text, everything that is left forms one command, with no ";" needed.
            end = next = text_.size();
        }
        pos_ = next;
        command = {ScriptCommand::Kind::Sql, text::TrimmedView(text_.substr(begin, end - begin))};
        // An empty command, such as the second ";" of ";;", is passed over and scanning goes on.
        if (!command.text.empty())
            return true;
    }
}

} // namespace pr::db
