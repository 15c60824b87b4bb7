// What the restore reads from an archive's information file, with its defaults.
#include "SharedCode6/Class/cDBInformation.h"
#include "SharedCode6/Class/cDBRestore.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/text/Case.h"
#include "platform/text/Strings.h"
#include "platform/zip/Reader.h"

#include <algorithm>

namespace {

// The section of the information file that every key below is read from.
const char* const kInfo = "BackUpInfo";
// Whose archive names no host.
const char* const kUnknownHost = "VARDEN";
// The database of an archive that names none: the server's own.
const char* const kDefaultDatabase = "postgres";

// A negative size is an unsigned 32-bit count of bytes, in megabytes rounded up.
uint64_t SizeMB(const std::string& text) {
    // An empty or non-numeric text gives 0 MB, and a non-negative number is taken as megabytes
    // already.
    const auto size = pr::ini::ParseInteger(text);
    if (!size)
        return 0;
    if (*size >= 0)
        return static_cast<uint64_t>(*size);
    // Converting to uint32_t keeps the value modulo 2^32: -1 becomes 4294967295 bytes.
    const uint64_t bytes = static_cast<uint32_t>(*size);
    // Adding 2^20 - 1 before the shift rounds a partial megabyte up, so 4294967295 bytes give 4096
    // MB.
    return (bytes + (1u << 20) - 1) >> 20;
}

// "0" and "False" are false; a number, "True", anything else or nothing true.
bool IsExpress(const std::string& text) {
    // A number is tested first, so "2" and "-1" are true; the default "-1" passed below makes an
    // archive without the key express.
    const auto number = pr::ini::ParseInteger(text);
    if (number)
        return *number != 0;
    return !pr::text::SameText(text, "False");
}

} // namespace

TrArchiveInformation ReadArchiveInformation(const pr::ini::IniFile& info) {
    TrArchiveInformation read;
    read.sizeMB = SizeMB(info.ReadString(kInfo, "Size(MByte)", ""));
    read.comment = info.ReadString(kInfo, "Comment", "");
    read.date = info.ReadString(kInfo, "Date", "");
    read.time = info.ReadString(kInfo, "Time", "");
    read.programVersion = info.ReadString(kInfo, "Version", "");
    read.express = IsExpress(info.ReadString(kInfo, "IsOraXE", "-1"));

    read.home = info.ReadString(kInfo, "OracleHome", "");
    const std::string drive = info.ReadString(kInfo, "Drive", "");
    // Without a home, only an express archive that names a drive is accepted; any other archive
    // lacking one is refused before the remaining keys are read.
    if (read.home.empty() && (drive.empty() || !read.express))
        throw EBadArchivIniFile(EBadArchivIniFile::kMissingSections);
    if (read.home.empty())
        read.home = WithSlash(drive) + std::string(kDefaultDataDirectory).substr(1);

    // Only an express archive gets a default database; for any other an absent key reads as empty
    // and the archive is refused.
    read.sid = info.ReadString(kInfo, "OracleSID", read.express ? kDefaultDatabase : "");
    if (read.sid.empty())
        throw EBadArchivIniFile(EBadArchivIniFile::kMalformedSections);
    read.host = info.ReadString(kInfo, "Localhost", "");
    if (read.host.empty())
        read.host = kUnknownHost;
    read.version = info.ReadString(kInfo, "OraVersion", "");
    if (read.version.empty())
        read.version = kSupportedServerMajor;

    // Each group is a section named by its decimal number; every key=value there becomes one map
    // line, with groups in ascending order.
    for (int32_t group = fgData; group <= fgParameter; ++group)
        for (const auto& [name, folder] : info.ReadSection(std::to_string(group)))
            read.fileGroups.push_back(FileMapLine(name, folder, group));
    return read;
}

std::vector<std::string> DefaultFileMap(const std::string& home, const pr::zip::Reader& archive) {
    static const char* const kParameterFiles[] = {"postgresql.conf", "pg_hba.conf", "pg_ident.conf",
                                                  "postgresql.auto.conf"};
    const std::string prefix = WithSlash(home);
    std::vector<std::string> map;
    for (const pr::zip::Entry& entry : archive.Entries()) {
        const std::string path = TcDBRestore::EntryPath(entry);
        // Entries outside home, or equal to its prefix, are skipped.
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string relative = path.substr(prefix.size());
        // Only the exact relative names listed count, so a file of the same name in a subfolder
        // goes to ClusterFileGroup instead.
        const bool parameter = std::find(std::begin(kParameterFiles), std::end(kParameterFiles),
                                         relative) != std::end(kParameterFiles);
        // With home "/d/data", "/d/data/pg_hba.conf" becomes a parameter line in folder
        // "/d/data/", while "/d/data/base/1/123" becomes "base/1/123" in folder "/d/data".
        map.push_back(parameter ? FileMapLine(relative, prefix, fgParameter)
                                : FileMapLine(relative, prefix.substr(0, prefix.size() - 1),
                                              ClusterFileGroup(relative)));
    }
    return map;
}
