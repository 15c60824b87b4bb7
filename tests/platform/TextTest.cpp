/*
 * Checks the text helpers: conversion between UTF-8 and code page 1251, UTF-8 validation and
 * encoding detection, letter case, trimming, replacement, printf-style formatting and local time
 * stamps. Most groups are parameterised suites whose cases print by name or by text, so a failure
 * points at its input.
 */
#include "platform/core/Error.h"
#include "platform/text/Case.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"
#include "platform/text/Time.h"
#include "platform/text/Utf8.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using namespace pr::text;

struct CodePageCase {
    std::string utf8;
    std::string cp1251;
};

void PrintTo(const CodePageCase& c, std::ostream* os) {
    *os << '"' << c.utf8 << '"';
}

class CodePageTest : public testing::TestWithParam<CodePageCase> {};

// Each pair must convert both ways, and DecodeInput must return UTF-8 for either form of the text.
TEST_P(CodePageTest, ConvertsBothWays) {
    EXPECT_EQ(ToCp1251(GetParam().utf8), GetParam().cp1251);
    EXPECT_EQ(Cp1251ToUtf8(GetParam().cp1251), GetParam().utf8);
    EXPECT_EQ(DecodeInput(GetParam().cp1251), GetParam().utf8);
    EXPECT_EQ(DecodeInput(GetParam().utf8), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CodePageTest,
    testing::Values(CodePageCase{"plain ASCII 123", "plain ASCII 123"},
                    CodePageCase{"Привіт", "\xCF\xF0\xE8\xE2\xB3\xF2"},
                    CodePageCase{"ЄІЇҐ єіїґ", "\xAA\xB2\xAF\xA5 \xBA\xB3\xBF\xB4"},
                    CodePageCase{"Ёё №", "\xA8\xB8 \xB9"}, CodePageCase{"", ""}));

TEST(CodePage, CharactersOutside1251BecomeQuestionMarks) {
    // Each character outside 1251 becomes a single "?", not one per byte.
    EXPECT_EQ(ToCp1251("a日本b"), "a??b");
    // Invalid UTF-8 input, here a stray 0xFF and a cut-off lead byte, also becomes one "?" for
    // each bad byte.
    EXPECT_EQ(ToCp1251("a\xFF"
                       "b\xD0"),
              "a?b?");
    // A 1251 byte with no character becomes the Unicode replacement character in UTF-8.
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
}

TEST(Utf8, RecognisesWellFormedText) {
    // The rejected inputs are a cut-off two-byte sequence, an overlong encoding, a surrogate, a
    // code point above U+10FFFF, the first bytes of a 1251 case above, and a lone continuation
    // byte. A four-byte sequence is accepted.
    const std::pair<std::string, bool> cases[] = {{"ascii", true},
                                                  {"Ґанок", true},
                                                  {"\xF0\x9F\x98\x80", true},
                                                  {"\xD0", false},
                                                  {"\xC0\xAF", false},
                                                  {"\xED\xA0\x80", false},
                                                  {"\xF4\x90\x80\x80", false},
                                                  {"\xCF\xF0\xE8", false},
                                                  {"a\x80", false}};
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsValidUtf8(text), valid) << text;
}

// Code page 1251 text forms a few valid UTF-8 sequences by chance (a capital letter before "і":
// "Пі" is CF B3), and many bytes that are not UTF-8; a UTF-8 text with a stray 1251 byte is the
// other way round, and is read neither way.
struct EncodingCase {
    const char* name;
    std::string bytes;
    TextEncoding::Kind kind;
    std::size_t firstBadByte;
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

class EncodingTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTest, TellsUtf8From1251AndFromAMixOfBoth) {
    // firstBadByte is the offset of the first byte that is not valid UTF-8, and 0 when there is
    // none.
    const TextEncoding found = DetectEncoding(GetParam().bytes);
    EXPECT_EQ(found.kind, GetParam().kind);
    EXPECT_EQ(found.firstBadByte, GetParam().firstBadByte);
}

using K = TextEncoding::Kind;
// "-- " is 3 bytes, so the first 1251 letter sits at offset 3. In the chance case, "Пі" at offsets
// 3 and 4 happens to be valid UTF-8, so the first bad byte is 5. "select 1; -- a " is 15 bytes,
// and one stray byte in ASCII counts as 1251. "-- " plus ten two-byte letters and a blank is 24
// bytes, after which the stray byte makes otherwise valid UTF-8 Mixed.
INSTANTIATE_TEST_SUITE_P(
    Texts, EncodingTest,
    testing::Values(EncodingCase{"Ascii", "select 1;", K::Utf8, 0},
                    EncodingCase{"Utf8", "-- Підрозділи\nselect 'Ціна' as v;", K::Utf8, 0},
                    EncodingCase{"Cp1251", ToCp1251("-- Привіт\nselect 1;"), K::Cp1251, 3},
                    EncodingCase{"Cp1251WithChanceSequences",
                                 ToCp1251("-- Підрозділи, кількість. Ціна, Рік, Ні.\nselect 1;"),
                                 K::Cp1251, 5},
                    EncodingCase{"OnlyAStray1251Dash", "select 1; -- a \x96 b", K::Cp1251, 15},
                    EncodingCase{"Utf8WithAStray1251Dash",
                                 "-- Підрозділи \x96 кількість\nselect 'Ціна';", K::Mixed, 24}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, LeftCharsCountsCharactersNotBytes) {
    // "Їж" is two characters but four bytes. A count beyond the length returns the whole text, and
    // 0 returns an empty string.
    EXPECT_EQ(LeftChars("Їжак", 2), "Їж");
    EXPECT_EQ(LeftChars("ab", 5), "ab");
    EXPECT_EQ(LeftChars("abc", 0), "");
}

struct CaseCase {
    std::string lower;
    std::string upper;
};

void PrintTo(const CaseCase& c, std::ostream* os) {
    *os << '"' << c.lower << '"';
}

class LetterCaseTest : public testing::TestWithParam<CaseCase> {};

TEST_P(LetterCaseTest, MapsLettersBothWays) {
    EXPECT_EQ(Upper(GetParam().lower), GetParam().upper);
    EXPECT_EQ(Lower(GetParam().upper), GetParam().lower);
    EXPECT_TRUE(SameText(GetParam().lower, GetParam().upper));
}

// The cases include Cyrillic, Latin-1 and Polish letters. A byte that is not valid UTF-8 passes
// through unchanged while the ASCII letter after it is still mapped.
INSTANTIATE_TEST_SUITE_P(Letters, LetterCaseTest,
                         testing::Values(CaseCase{"form 1-2", "FORM 1-2"}, CaseCase{"єіїґ", "ЄІЇҐ"},
                                         CaseCase{"привіт, світе", "ПРИВІТ, СВІТЕ"},
                                         CaseCase{"ёђў", "ЁЂЎ"}, CaseCase{"àéþÿ", "ÀÉÞŸ"},
                                         CaseCase{"ąęłż", "ĄĘŁŻ"},
                                         CaseCase{"\xFF"
                                                  "a",
                                                  "\xFF"
                                                  "A"}));

TEST(LetterCase, UpperAsciiKeepsOtherLetters) {
    // UpperAscii changes only ASCII letters, so the Cyrillic "і" stays lower case; SameText fails
    // when one text is only a prefix of the other.
    EXPECT_EQ(UpperAscii("tez.exe -command і"), "TEZ.EXE -COMMAND і");
    EXPECT_FALSE(SameText("Form", "Forms"));
}

TEST(Strings, TrimDropsBlanksAndControlCharacters) {
    // Blanks and control characters (tab, 0x01, CR, LF) are trimmed, but a multibyte letter is
    // kept whole, as in "Ї ".
    const std::string text = " \t\x01 a b\r\n";
    EXPECT_EQ(Trim(text), "a b");
    EXPECT_EQ(TrimLeft(text), "a b\r\n");
    EXPECT_EQ(TrimRight(text), " \t\x01 a b");
    EXPECT_EQ(Trim(" \n "), "");
    EXPECT_EQ(Trim("Ї "), "Ї");
    EXPECT_EQ(TrimmedView(text), "a b");
    EXPECT_EQ(TrimmedView(" \n "), "");
}

TEST(Strings, ReplaceAllReplacesEveryOccurrenceOnce) {
    EXPECT_EQ(ReplaceAll("a#13#10b#13#10", "#13#10", "\r\n"), "a\r\nb\r\n");
    // Matches are taken left to right without overlap, and the replacement is not searched again.
    // "aaa" holds one "aa" match and becomes "aa", and a replacement that contains the pattern
    // does not loop. An empty pattern leaves the text as it is.
    EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "aa");
    EXPECT_EQ(ReplaceAll("%X%%X%", "%X%", "%X%%X%"), "%X%%X%%X%%X%");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(Format, FillsTextAndIntegerArguments) {
    // %s takes C strings and std::string, %d takes integers, and %% prints one percent sign. An
    // empty argument prints nothing, and arguments with no directive are ignored.
    EXPECT_EQ(Format("%s -%s [-Params]", {"tez.exe", std::string("COMMAND")}),
              "tez.exe -COMMAND [-Params]");
    EXPECT_EQ(Format("%s (%s, line %d)", {"Single using only", "unit", 42}),
              "Single using only (unit, line 42)");
    EXPECT_EQ(Format("100%% of %d", {-7}), "100% of -7");
    EXPECT_EQ(Format("%s>> %s", {"12:00:00", ""}), "12:00:00>> ");
    EXPECT_EQ(Format("no directives", {"unused"}), "no directives");
}

// Every rejection carries the same message built from the pattern.
void ExpectRejected(const std::string& pattern, std::initializer_list<FormatArg> args) {
    try {
        Format(pattern, args);
        ADD_FAILURE() << pattern;
    } catch (const pr::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Format '" + pattern + "' invalid or incompatible with argument");
    }
}

TEST(Format, RejectsBadPatternsAndArguments) {
    // Too few arguments, a string given for %d, an unsupported directive and a pattern ending in a
    // lone % all throw.
    ExpectRejected("%s and %s", {"one"});
    ExpectRejected("%d", {"text"});
    ExpectRejected("%x", {1});
    ExpectRejected("trailing %", {});
}

// A moment of a report: local time with its offset, whichever side of UTC the clock is set to.
TEST(Time, IsoLocalTimeCarriesTheOffset) {
    using namespace std::chrono;
    // One day, 3 h, 4 min, 5 s and 67 ms after the epoch, which is 1970-01-02 03:04:05.067 UTC.
    const system_clock::time_point when{seconds(86400 + 3 * 3600 + 4 * 60 + 5) + milliseconds(67)};
    // POSIX TZ strings give the offset west of UTC. So "EET-2" is UTC+2, giving 05:04, and
    // "NST3:30" is UTC-3:30, which moves the time back across midnight to 23:34 on January 1.
    const std::pair<const char*, const char*> zones[] = {
        {"UTC0", "1970-01-02T03:04:05.067+00:00"},
        {"EET-2", "1970-01-02T05:04:05.067+02:00"},
        {"NST3:30", "1970-01-01T23:34:05.067-03:30"}};
    for (const auto& [zone, text] : zones) {
        testsupport::ScopedEnv tz("TZ", zone);
        // tzset makes the C library read the TZ value just set; without it, local time may still
        // follow the previous zone.
        tzset();
        EXPECT_EQ(pr::text::IsoLocalTime(when), text) << zone;
    }
    // Called again after the loop's ScopedEnv objects are gone, so the zone is read once more from
    // the environment as it now stands.
    tzset();
}

} // namespace
