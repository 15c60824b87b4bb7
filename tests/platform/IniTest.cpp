/*
 * Checks IniFile parsing and its typed reads. One file text holds a key for each reading rule. A
 * parameterised suite reads each key through ReadString with a "<default>" fallback, so a case
 * that expects the default shows that its line is ignored. Other tests cover raw values, section
 * listing, the two accepted encodings, load errors, and integer and boolean conversion.
 */
#include "platform/core/Error.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Cp1251.h"

#include <gtest/gtest.h>

namespace {

using pr::ini::IniFile;

// 3000 characters is longer than the 2047 that ReadString returns, while ReadRaw returns all of
// them.
const std::string kLongValue(3000, 'x');

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// One file exercising every reading rule; each case names a key in it.
std::string FileText() {
    // Lines end in CR LF, and the expected values show that the CR never reaches a value.
    return "orphan=before any section\r\n"
           "[Form]\r\n"
           "Plain=text\r\n"
           "  Spaced  =   two words  \r\n"
           "Single='quoted text'\r\n"
           "Double=\"double quoted\"\r\n"
           "Mixed='text\"\r\n"
           "Open='text\r\n"
           "Inner=a 'b' c\r\n"
           "Lone='\r\n"
           "EmptyQuotes=''\r\n"
           "Equals=a=b=c\r\n"
           "Empty=\r\n"
           "Twice=first\r\n"
           "twice=second\r\n"
           "Long=" +
           kLongValue +
           "\r\n"
           "QuotedLong='" +
           kLongValue +
           "'\r\n"
           "Cyrillic=" +
           Repeat("ї", 2100) +
           "\r\n"
           "no equals sign here\r\n"
           "=no key\r\n"
           "[Broken header\r\n"
           "AfterBroken=still Form\r\n"
           "; Comment=not a value\r\n"
           "[ Other ] trailing\r\n"
           "Plain=other section\r\n"
           "[FORM]\r\n"
           "Plain=second Form section\r\n"
           "OnlyHere=unseen\r\n";
}

struct ReadCase {
    std::string section;
    std::string key;
    std::string expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << '[' << c.section << "] " << c.key;
}

class IniReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsValueByTheProfileRules) {
    const IniFile ini = IniFile::Parse(FileText());
    EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, "<default>"), GetParam().expected);
}

// Section and key names match regardless of case and of surrounding blanks, and unquoted values
// are trimmed. A value loses one pair of matching quotes, single or double, but mixed, unclosed or
// inner quotes stay, and only the first "=" splits. Of two keys that differ only by case, the
// first wins. Long values are cut to 2047 characters, counted as characters for the two-byte "ї".
// An unclosed header is ignored and the keys after it stay in Form. Lines starting with ";", lines
// without "=", an empty key, keys before any section and keys under a repeated [FORM] are never
// found.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniReadTest,
    testing::Values(
        ReadCase{"Form", "Plain", "text"}, ReadCase{"fORM", "pLAIN", "text"},
        ReadCase{" Form ", " Plain ", "text"}, ReadCase{"Form", "Spaced", "two words"},
        ReadCase{"Form", "Single", "quoted text"}, ReadCase{"Form", "Double", "double quoted"},
        ReadCase{"Form", "Mixed", "'text\""}, ReadCase{"Form", "Open", "'text"},
        ReadCase{"Form", "Inner", "a 'b' c"}, ReadCase{"Form", "Lone", "'"},
        ReadCase{"Form", "EmptyQuotes", ""}, ReadCase{"Form", "Equals", "a=b=c"},
        ReadCase{"Form", "Empty", ""}, ReadCase{"Form", "Twice", "first"},
        ReadCase{"Form", "Long", std::string(2047, 'x')},
        ReadCase{"Form", "QuotedLong", std::string(2047, 'x')},
        ReadCase{"Form", "Cyrillic", Repeat("ї", 2047)},
        ReadCase{"Form", "AfterBroken", "still Form"}, ReadCase{"Form", "Comment", "<default>"},
        ReadCase{"Form", "no equals sign here", "<default>"}, ReadCase{"Form", "", "<default>"},
        ReadCase{"Form", "orphan", "<default>"}, ReadCase{"Form", "OnlyHere", "<default>"},
        ReadCase{"Form", "Missing", "<default>"}, ReadCase{"Other", "Plain", "other section"},
        ReadCase{"Missing", "Plain", "<default>"}));

// ReadRaw returns the value with its quotes and at full length, and nullopt rather than a default
// when the key is missing.
TEST(IniFile, ReadRawKeepsQuotesAndLength) {
    const IniFile ini = IniFile::Parse(FileText());
    EXPECT_EQ(ini.ReadRaw("Form", "Single"), "'quoted text'");
    EXPECT_EQ(ini.ReadRaw("Form", "Long"), kLongValue);
    EXPECT_EQ(ini.ReadRaw("Form", "Missing"), std::nullopt);
    // HasSection ignores case and finds "[ Other ] trailing" as "other", but does not count the
    // unclosed header.
    EXPECT_TRUE(ini.HasSection("other"));
    EXPECT_FALSE(ini.HasSection("Broken header"));
}

TEST(IniFile, ReadSectionListsEachKeyOnceInFileOrder) {
    // "BASE/1/" repeats "base/1/" apart from case, so it is dropped and the first value is kept;
    // the blanks around " = /srv/data " are trimmed; the keys of [1] do not leak into [0].
    const IniFile ini = IniFile::Parse("[0]\nbase/1/=/srv/data\npg_notify/ = /srv/data \n"
                                       "BASE/1/=/elsewhere\n[1]\npg_wal/=/srv/data\n");
    using Keys = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ini.ReadSection("0"), (Keys{{"base/1/", "/srv/data"}, {"pg_notify/", "/srv/data"}}));
    // An absent section gives an empty list, not an error.
    EXPECT_EQ(ini.ReadSection("2"), Keys{});
}

TEST(IniFile, ReadsCodePage1251AndUtf8WithBom) {
    // The same text is parsed three ways: converted to code page 1251, prefixed with the UTF-8
    // byte-order mark, and as plain UTF-8. Each must give the same UTF-8 caption with its quotes
    // removed.
    const std::string utf8 = "[Form]\nFormCaption='Оновлення бази «ВЕРНАТ» — Ґ'\n";
    const std::string expected = "Оновлення бази «ВЕРНАТ» — Ґ";
    EXPECT_EQ(IniFile::Parse(pr::text::ToCp1251(utf8)).ReadString("Form", "FormCaption", {}),
              expected);
    EXPECT_EQ(IniFile::Parse("\xEF\xBB\xBF" + utf8).ReadString("Form", "FormCaption", {}),
              expected);
    EXPECT_EQ(IniFile::Parse(utf8).ReadString("form", "formcaption", {}), expected);
}

TEST(IniFile, LoadOfAMissingFileNamesIt) {
    try {
        IniFile::Load("/nonexistent/params.ini");
        FAIL();
    } catch (const pr::Error& e) {
        // The message carries both the path and the system error text.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open /nonexistent/params.ini: No such file or directory");
    }
}

struct IntegerCase {
    std::string value;
    std::int32_t expected;
};

void PrintTo(const IntegerCase& c, std::ostream* os) {
    *os << '"' << c.value << '"';
}

class IniIntegerTest : public testing::TestWithParam<IntegerCase> {};

// No valid case produces this value, so a failed parse is told apart from a parsed number.
constexpr std::int32_t kDefault = 99999;

TEST_P(IniIntegerTest, ReadsDecimalAndHexadecimal) {
    const IniFile ini = IniFile::Parse("[S]\nK=" + GetParam().value + "\n");
    EXPECT_EQ(ini.ReadInteger("S", "K", kDefault), GetParam().expected) << GetParam().value;
}

// Accepted forms are decimal with a sign and blanks, a quoted number, and hex with "$" or "0x".
// Hex wraps to 32 bits, so $FFFFFFFF is -1. Decimal outside the int32 range, hex with nine digits,
// trailing junk, fractions, bare prefixes, empty text and inner blanks all give the default.
INSTANTIATE_TEST_SUITE_P(
    Values, IniIntegerTest,
    testing::Values(
        IntegerCase{"0", 0}, IntegerCase{"12", 12}, IntegerCase{"-5", -5}, IntegerCase{"+3", 3},
        IntegerCase{"  7  ", 7}, IntegerCase{"'7'", 7}, IntegerCase{"$1F", 31},
        IntegerCase{"0x1f", 31}, IntegerCase{"0X10", 16}, IntegerCase{"-$10", -16},
        IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"2147483647", 2147483647},
        IntegerCase{"-2147483648", -2147483647 - 1}, IntegerCase{"2147483648", kDefault},
        IntegerCase{"$100000000", kDefault}, IntegerCase{"12abc", kDefault},
        IntegerCase{"abc", kDefault}, IntegerCase{"1.5", kDefault}, IntegerCase{"$", kDefault},
        IntegerCase{"0x", kDefault}, IntegerCase{"", kDefault}, IntegerCase{"1 2", kDefault}));

TEST(IniFile, BooleanIsAnIntegerOtherThanZero) {
    // A value is true when it parses as a nonzero integer, so "$0" is false; text that is not an
    // integer, such as "True", and a missing key both give the default.
    const IniFile ini = IniFile::Parse("[Form]\nZero=0\nOne=1\nTwo=2\nHex=$0\nWord=True\n");
    const std::tuple<std::string, bool, bool> cases[] = {
        {"Zero", true, false},     {"One", false, true},   {"Two", false, true},
        {"Hex", true, false},      {"Word", false, false}, {"Word", true, true},
        {"Missing", false, false}, {"Missing", true, true}};
    for (const auto& [key, defaultValue, expected] : cases)
        EXPECT_EQ(ini.ReadBool("Form", key, defaultValue), expected) << key << defaultValue;
}

} // namespace
