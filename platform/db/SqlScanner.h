/*
 * A single forward pass over SQL text that returns tokens as offsets into that text. Next skips
 * blanks and comments, then reads one token: a word, a double-quoted name, a :name placeholder or
 * a parenthesis. Anything else is Other, and a quoted string, an escape string or a dollar-quoted
 * body is swallowed whole as one Other token. Seek moves the cursor so that a caller can resume
 * the scan at a chosen offset.
 */
#pragma once
// The lexical scan shared by the statement helpers and the script splitter.
#include <cctype>
#include <cstddef>
#include <string_view>

namespace pr::db {

// Bytes of 0x80 and above count as letters, so UTF-8 multibyte names scan as words.
inline bool SqlIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// $ may appear inside a word but cannot start one, so x$1 is a single word while $1 begins a
// dollar token.
inline bool SqlIdentChar(char c) {
    return SqlIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}

struct SqlToken {
    enum Kind { Word, QuotedName, Placeholder, Open, Close, Other } kind = Other;
    std::size_t begin = 0, end = 0;
};

// Splits SQL text into the tokens that matter here; literals, comments and dollar-quoted
// bodies come out as Other so that nothing inside them is taken for a keyword or variable.
class SqlScanner {
  public:
    explicit SqlScanner(std::string_view sql) : s_(sql) {}

    bool Next(SqlToken& t) {
        SkipBlanksAndComments();
        if (i_ >= s_.size())
            return false;
        t.begin = i_;
        const char c = s_[i_];
        if (SqlIdentStart(c)) {
            while (i_ < s_.size() && SqlIdentChar(s_[i_]))
                ++i_;
            // A lone E or e directly before a quote opens an escape string, which is scanned with
            // backslash escapes so that an escaped quote does not end it.
            if (i_ - t.begin == 1 && (c == 'E' || c == 'e') && At(i_) == '\'') {
                SkipQuoted('\'', true);
                t.kind = SqlToken::Other;
            } else {
                t.kind = SqlToken::Word;
            }
        } else if (c == '\'') {
            SkipQuoted('\'', false);
            t.kind = SqlToken::Other;
        } else if (c == '"') {
            SkipQuoted('"', false);
            t.kind = SqlToken::QuotedName;
        } else if (c == '$') {
            SkipDollar();
            t.kind = SqlToken::Other;
        } else if (c == ':' && At(i_ + 1) == ':') {
            i_ += 2;
            t.kind = SqlToken::Other;
        } else if (c == ':' && SqlIdentStart(At(i_ + 1))) {
            ++i_;
            while (i_ < s_.size() && SqlIdentChar(s_[i_]))
                ++i_;
            t.kind = SqlToken::Placeholder;
        } else {
            ++i_;
            // Any other single character, including ; and /, becomes a one-character Other token.
            t.kind = c == '(' ? SqlToken::Open : c == ')' ? SqlToken::Close : SqlToken::Other;
        }
        t.end = i_;
        return true;
    }

    void Seek(std::size_t position) { i_ = position; }

  private:
    char At(std::size_t k) const { return k < s_.size() ? s_[k] : '\0'; }

    void SkipBlanksAndComments() {
        for (;;) {
            while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_])))
                ++i_;
            // A -- comment runs up to the newline, which the next pass skips as a blank.
            if (At(i_) == '-' && At(i_ + 1) == '-') {
                while (i_ < s_.size() && s_[i_] != '\n')
                    ++i_;
            } else if (At(i_) == '/' && At(i_ + 1) == '*') {
                int depth = 0;
                while (i_ < s_.size()) {
                    if (At(i_) == '/' && At(i_ + 1) == '*') {
                        ++depth;
                        i_ += 2;
                    } else if (At(i_) == '*' && At(i_ + 1) == '/') {
                        i_ += 2;
                        if (--depth == 0)
                            break;
                    } else {
                        ++i_;
                    }
                }
            } else {
                return;
            }
        }
    }

    // From the opening quote at i_ to past the closing one; a doubled quote is one character.
    void SkipQuoted(char quote, bool backslashEscapes) {
        ++i_;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (backslashEscapes && c == '\\')
                ++i_;
            else if (c == quote) {
                // A quote followed by another quote is a doubled quote and the scan goes on;
                // followed by anything else, it ends the string. An unclosed string runs to the
                // end of the text.
                if (At(i_) != quote)
                    return;
                ++i_;
            }
        }
    }

    // $tag$ ... $tag$ (tag possibly empty); a "$" that starts no tag is a single character.
    void SkipDollar() {
        std::size_t k = i_ + 1;
        // The tag also stops at a $, because SqlIdentChar accepts $.
        if (SqlIdentStart(At(k)))
            while (k < s_.size() && SqlIdentChar(s_[k]) && s_[k] != '$')
                ++k;
        // With no $ right after the tag, as in $1, only the $ itself is consumed and the digits
        // come next as their own token.
        if (At(k) != '$') {
            ++i_;
            return;
        }
        // tag includes both dollars, e.g. $fn$, and the body ends at the next occurrence of tag;
        // if there is none, the body runs to the end of the text.
        const std::string_view tag = s_.substr(i_, k + 1 - i_);
        const std::size_t close = s_.find(tag, k + 1);
        i_ = close == std::string_view::npos ? s_.size() : close + tag.size();
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

} // namespace pr::db
