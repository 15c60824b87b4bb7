/*
 * Fills the published properties of a TIniSectionContainer subclass from one section of an ini
 * file, choosing the kind of read from the variant's pointer type. Strings default to empty.
 * Integers and floating values default to the declared default, or to INT32_MIN when none is
 * declared. Booleans default to true for a non-zero declared default and to false otherwise.
 */
#include "runner/package/cIniSectionContainer.h"

#include "platform/core/InternalCheck.h"
#include "platform/fs/FileSystem.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Strings.h"

#include <charconv>
#include <climits>

namespace {

// Stands for "no declared default"; as a double it converts back to INT32_MIN exactly.
constexpr double kNoDefault = INT32_MIN;

std::optional<double> ParseFloat(const std::string& text) {
    const std::string trimmed = pr::text::Trim(text);
    double value = 0;
    const char* end = trimmed.data() + trimmed.size();
    // The whole trimmed text must parse: " 2.5 " gives 2.5, while "2.5x" or an empty value gives
    // nullopt.
    const auto [stop, error] = std::from_chars(trimmed.data(), end, value);
    if (trimmed.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

void TIniSectionContainer::LoadFromFile(const std::string& fileName,
                                        const std::string& sectionName) {
    pr::InternalCheck(pr::fs::FileExists(fileName));
    const pr::ini::IniFile ini = pr::ini::IniFile::Load(fileName);
    LoadFromIni(&ini, sectionName);
}

void TIniSectionContainer::LoadFromIni(const pr::ini::IniFile* ini,
                                       const std::string& sectionName) {
    pr::InternalCheck(ini != nullptr);
    for (const TPublished& property : Published()) {
        const double declared = property.Default.value_or(kNoDefault);
        if (auto* text = std::get_if<std::string*>(&property.Target)) {
            **text = ini->ReadString(sectionName, property.Name, {});
        } else if (auto* integer = std::get_if<std::int32_t*>(&property.Target)) {
            **integer =
                ini->ReadInteger(sectionName, property.Name, static_cast<std::int32_t>(declared));
        } else if (auto* boolean = std::get_if<bool*>(&property.Target)) {
            **boolean = ini->ReadBool(sectionName, property.Name,
                                      property.Default.value_or(0) != 0);
        } else if (auto* number = std::get_if<double*>(&property.Target)) {
            // A missing key and a value that is not wholly a number both fall back to the declared
            // default, so a property declared without one reads INT32_MIN.
            const std::optional<double> value =
                ini->ReadRaw(sectionName, property.Name)
                    ? ParseFloat(ini->ReadString(sectionName, property.Name, {}))
                    : std::nullopt;
            **number = value.value_or(declared);
        }
    }
}

// None of these properties declares a default, so missing keys leave the strings empty and
// IsNeedVerify false.
std::vector<TIniSectionContainer::TPublished> TPatchExecutorParams::Published() {
    return {{"FormCaption", &FormCaption, {}},         {"VersionCaption", &VersionCaption, {}},
            {"VersionDetail", &VersionDetail, {}},     {"SchemeLogin", &SchemeLogin, {}},
            {"SchemePassword", &SchemePassword, {}},   {"PackagePassword", &PackagePassword, {}},
            {"ProgName", &ProgName, {}},               {"IsNeedVerify", &IsNeedVerify, {}}};
}
