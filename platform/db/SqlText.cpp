/*
 * Sorts SQL statements into classes by their leading keywords, and offers two smaller scans over
 * the same tokens: the first keyword in upper case, and the :name placeholders with their offsets.
 * ClassifyStatement scans the whole text once, keeping two lists: the tokens outside parentheses,
 * without semicolons, and every word anywhere in the text. It then tests the first few top-level
 * words against a fixed order of rules, the first match deciding.
 */
#include "platform/db/SqlText.h"

#include "platform/db/SqlScanner.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace pr::db {
namespace {

// Only words carry text; other tokens keep just their kind, so they still take up a position.
struct TopToken {
    SqlToken::Kind kind;
    std::string upper; // words only
};

std::string Upper(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The comparison is exact and case-sensitive; callers pass upper-case words.
bool In(const std::string& word, std::initializer_list<const char*> set) {
    return std::any_of(set.begin(), set.end(), [&](const char* w) { return word == w; });
}

} // namespace

StatementClass ClassifyStatement(std::string_view sql) {
    std::vector<TopToken> top; // tokens outside parentheses
    std::vector<std::string> allWords;
    int depth = 0;
    SqlScanner scanner(sql);
    for (SqlToken t; scanner.Next(t);) {
        if (t.kind == SqlToken::Open) {
            ++depth;
            continue;
        }
        if (t.kind == SqlToken::Close) {
            // An unmatched ) cannot push depth below zero, so the tokens after it still count as
            // top level.
            depth = std::max(0, depth - 1);
            continue;
        }
        std::string upper =
            t.kind == SqlToken::Word ? Upper(sql.substr(t.begin, t.end - t.begin)) : "";
        if (t.kind == SqlToken::Word)
            allWords.push_back(upper);
        // Semicolons are left out of top, so a trailing ; adds no position. Words inside
        // parentheses still go to allWords, for the COPY check.
        if (depth == 0 && !(t.kind == SqlToken::Other && sql[t.begin] == ';'))
            top.push_back({t.kind, std::move(upper)});
    }
    // Past the end, or at a token that is not a word, w gives an empty string, which matches no
    // keyword.
    const auto w = [&](std::size_t i) { return i < top.size() ? top[i].upper : std::string(); };
    const std::string first = w(0);
    using C = StatementClass;

    if (first == "VACUUM")
        return C::OutsideTransaction;
    if (first == "CREATE" || first == "DROP") {
        // UNIQUE moves the INDEX check one word on: for CREATE UNIQUE INDEX CONCURRENTLY, i is 2,
        // so w(2) is INDEX and w(3) is CONCURRENTLY.
        const std::size_t i = first == "CREATE" && w(1) == "UNIQUE" ? 2 : 1;
        if ((w(i) == "INDEX" && w(i + 1) == "CONCURRENTLY") ||
            In(w(1), {"DATABASE", "TABLESPACE", "SUBSCRIPTION"}))
            return C::OutsideTransaction;
        return C::Plain;
    }
    if (first == "REINDEX") {
        // CONCURRENTLY may stand anywhere at top level; an option list in parentheses, as in
        // REINDEX (VERBOSE) TABLE CONCURRENTLY t, is not looked into.
        const bool concurrently = std::any_of(
            top.begin(), top.end(), [](const TopToken& t) { return t.upper == "CONCURRENTLY"; });
        return concurrently || In(w(1), {"SCHEMA", "DATABASE", "SYSTEM"}) ? C::OutsideTransaction
                                                                          : C::Plain;
    }
    if (first == "CLUSTER") {
        // Without a table it reclusters every table, which is refused inside a block.
        const bool namesTable = std::any_of(top.begin() + 1, top.end(), [](const TopToken& t) {
            return t.kind == SqlToken::QuotedName ||
                   (t.kind == SqlToken::Word && t.upper != "VERBOSE");
        });
        return namesTable ? C::Plain : C::OutsideTransaction;
    }
    if (first == "ALTER") {
        // w(3) steps over the database name, so this matches ALTER DATABASE d SET TABLESPACE t.
        if (w(1) == "SYSTEM" || (w(1) == "DATABASE" && w(3) == "SET" && w(4) == "TABLESPACE"))
            return C::OutsideTransaction;
        return C::Plain;
    }
    if (first == "DISCARD" && w(1) == "ALL")
        return C::OutsideTransaction;
    if (first == "COMMIT" || first == "END")
        return w(1) == "PREPARED" ? C::OutsideTransaction : C::Commit;
    if (first == "ROLLBACK" || first == "ABORT") {
        if (w(1) == "PREPARED")
            return C::OutsideTransaction;
        // ROLLBACK TO, ROLLBACK WORK TO and ROLLBACK TRANSACTION TO go back to a savepoint, not
        // the start of the transaction.
        const bool to = w(1) == "TO" || (In(w(1), {"WORK", "TRANSACTION"}) && w(2) == "TO");
        return to ? C::SavepointCommand : C::Rollback;
    }
    if (first == "BEGIN" || (first == "START" && w(1) == "TRANSACTION"))
        return C::Begin;
    if (first == "SAVEPOINT" || first == "RELEASE")
        return C::SavepointCommand;
    if (first == "PREPARE" && w(1) == "TRANSACTION")
        return C::Unsupported;
    // STDIN or STDOUT as a word anywhere, even inside parentheses, marks a COPY that exchanges
    // data with the client. A quoted 'stdin' is not a word and does not count.
    if (first == "COPY" && std::any_of(allWords.begin(), allWords.end(), [](const std::string& s) {
            return s == "STDIN" || s == "STDOUT";
        }))
        return C::Unsupported;
    return C::Plain;
}

std::string FirstKeyword(std::string_view sql) {
    SqlScanner scanner(sql);
    SqlToken t;
    // Blank text, comment-only text, or text starting with a token that is not a word gives an
    // empty string.
    if (!scanner.Next(t) || t.kind != SqlToken::Word)
        return {};
    return Upper(sql.substr(t.begin, t.end - t.begin));
}

std::vector<Placeholder> FindPlaceholders(std::string_view sql) {
    std::vector<Placeholder> found;
    SqlScanner scanner(sql);
    for (SqlToken t; scanner.Next(t);)
        if (t.kind == SqlToken::Placeholder)
            found.push_back({t.begin, t.end - t.begin,
                             std::string(sql.substr(t.begin + 1, t.end - t.begin - 1))});
    return found;
}

} // namespace pr::db
