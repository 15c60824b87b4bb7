#pragma once
// The run's result archive (the error file): text entries named after the moment they were
// added, deflated at level 9, without password. The archive exists after its first entry.
#include <ctime>
#include <string>

// Date "ddmmyyyy", time "hhmmss" and the base name, joined without separators:
// 09.12.2025 14:05:33 and "Error.txt" give "09122025140533Error.txt".
std::string ResultEntryName(const std::tm& when, const std::string& baseName);

// Adds one entry to the archive at `path`, creating the archive when it is missing. A name
// already taken (two entries of one base name within a second) gets "_2", "_3", ... before
// its extension, so no text is lost. Raises pr::Error when the archive cannot be written.
void AddResultEntry(const std::string& path, const std::string& baseName, const std::string& text,
                    std::time_t now = std::time(nullptr));
