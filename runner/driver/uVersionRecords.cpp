/*
 * Builds the SQL script texts that record a program's versions in dict_setting. SqlTextExpression
 * turns any value into a chain of quoted runs and chr(n) calls. SetSetting uses that expression
 * for both the name and the value in an update-then-insert step. The two script builders wrap that
 * step in a do block that ends with a commit. Setting names are a fixed prefix joined to the
 * upper-cased program name.
 */
#include "runner/driver/uVersionRecords.h"

#include "platform/text/Case.h"
#include "platform/text/Format.h"

namespace {

// Plain bytes are printable ASCII and every byte from 0x80 up, so multibyte UTF-8 stays inside
// literals; quote, ampersand, dollar, backslash, DEL and control bytes are not plain.
bool IsPlain(unsigned char c) {
    return c >= 0x20 && c != 0x7F && c != '\'' && c != '&' && c != '$' && c != '\\';
}

// The update matches the name as given, and only when it touched no row does the insert store the
// name upper-cased.
std::string SetSetting(const std::string& name, const std::string& value) {
    const std::string n = SqlTextExpression(name);
    const std::string v = SqlTextExpression(value);
    return "  update dict_setting\r\n"
           "     set setting_value = " +
           v +
           "\r\n"
           "   where setting_id = " +
           n +
           ";\r\n"
           "\r\n"
           "  if not found\r\n"
           "  then\r\n"
           "    insert into dict_setting\r\n"
           "      (setting_id, setting_value)\r\n"
           "    values\r\n"
           "      (upper(" +
           n + "), " + v +
           ");\r\n"
           "  end if;\r\n";
}

} // namespace

std::string SqlTextExpression(const std::string& value) {
    std::string out;
    bool inLiteral = false;
    // Example: "a'b" gives 'a' || chr(39) || 'b': a opens a literal, the quote closes it and adds
    // its chr call, and b opens a new literal that the end closes.
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsPlain(c)) {
            if (!inLiteral)
                out += out.empty() ? "'" : " || '";
            inLiteral = true;
            out += ch;
            continue;
        }
        if (inLiteral)
            out += "'";
        inLiteral = false;
        out += (out.empty() ? "chr(" : " || chr(") + std::to_string(c) + ")";
    }
    if (inLiteral)
        out += "'";
    // An empty value still yields a valid expression, the empty literal.
    return out.empty() ? "''" : out;
}

std::string ProgramVersionSetting(const std::string& programName) {
    // Example: "app" gives PROGRAM_VERSION_APP.
    return pr::text::Format("%s_%s", {"PROGRAM_VERSION", pr::text::Upper(programName)});
}

std::string UpdateVersionSetting(const std::string& programName) {
    return pr::text::Format("%s_%s", {"UPDATE_VERSION", pr::text::Upper(programName)});
}

std::string UpdateVersionScript(const std::string& settingName, const std::string& version) {
    return "do $$\r\nbegin\r\n" + SetSetting(settingName, version) +
           "end\r\n$$;\r\n\r\ncommit;\r\n";
}

std::string WriteVersionScript(const std::string& updateSettingName,
                               const std::string& programSettingName, const std::string& version) {
    // The in-progress row is deleted and the version is set in the same block, so both are
    // committed together.
    return "do $$\r\nbegin\r\ndelete from dict_setting d where d.setting_id = " +
           SqlTextExpression(updateSettingName) + ";\r\n\r\n" +
           SetSetting(programSettingName, version) + "end\r\n$$;\r\n\r\ncommit;\r\n";
}
