#pragma once
// Texts of the script steps that record versions in dict_setting.
#include <string>

// A text as an SQL expression that survives every layer it passes: quotes, "&" (substitution
// variables), "$" (dollar quoting) and control characters are written as chr(n), so a value
// can never end a literal, a block or a statement.
std::string SqlTextExpression(const std::string& value);

// Sets (updating or inserting) the setting to the version, then commits.
std::string UpdateVersionScript(const std::string& settingName, const std::string& version);

// Removes the in-progress setting, sets the installed version setting, then commits.
std::string WriteVersionScript(const std::string& updateSettingName,
                               const std::string& programSettingName, const std::string& version);
