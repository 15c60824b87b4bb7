#pragma once
// Texts of the script steps that record versions in dict_setting.
#include <string>

// A text as an SQL expression that survives every layer it passes: quotes, "&" (substitution
// variables), "$" (dollar quoting) and control characters are written as chr(n), so a value
// can never end a literal, a block or a statement.
std::string SqlTextExpression(const std::string& value);

// The settings a program's versions are recorded under: PROGRAM_VERSION_N, the last version
// applied in full, and UPDATE_VERSION_N, the folder being applied (a row left behind names the
// folder an interrupted run was in). N is the program name as given, upper-cased.
std::string ProgramVersionSetting(const std::string& programName);
std::string UpdateVersionSetting(const std::string& programName);

// Sets (updating or inserting) the setting to the version, then commits.
std::string UpdateVersionScript(const std::string& settingName, const std::string& version);

// Removes the in-progress setting, sets the installed version setting, then commits.
std::string WriteVersionScript(const std::string& updateSettingName,
                               const std::string& programSettingName, const std::string& version);
