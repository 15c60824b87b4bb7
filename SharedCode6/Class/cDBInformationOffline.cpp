// The inventory of a cluster whose server does not answer: what the server itself would find in
// its data directory.
#include "SharedCode6/Class/cDBInformation.h"

#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/Error.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Strings.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace {

namespace fsys = std::filesystem;

// The double-quoted words of postmaster.opts: the server's program and its options.
std::vector<std::string> QuotedWords(const std::string& text) {
    std::vector<std::string> words;
    // Pairs quotes left to right: for `/usr/bin/postgres "-D" "/data"` the words are "-D" and
    // "/data". A final quote with no partner ends the scan, so its text is dropped.
    for (std::size_t at = text.find('"'); at != std::string::npos;) {
        const std::size_t end = text.find('"', at + 1);
        if (end == std::string::npos)
            break;
        words.push_back(text.substr(at + 1, end - at - 1));
        at = text.find('"', end + 1);
    }
    return words;
}

// "name = 'value'" settings of a configuration file, the last of a name counting; comments and
// lines of another form are passed over.
std::map<std::string, std::string> Settings(const std::string& text) {
    std::map<std::string, std::string> settings;
    // Each line is trimmed first; blank lines, "#" comments and a bare name with no separator
    // after it are skipped, and a later line of the same name overwrites the earlier one in the
    // map.
    for (const std::string& raw : pr::text::SplitLines(text)) {
        const std::string line = pr::text::Trim(raw);
        const auto nameEnd = line.find_first_of(" \t=");
        if (line.empty() || line[0] == '#' || nameEnd == std::string::npos)
            continue;
        std::string rest = pr::text::Trim(line.substr(nameEnd));
        // The "=" is optional, so "port 5433" and "port = 5433" both give "5433".
        if (!rest.empty() && rest[0] == '=')
            rest = pr::text::Trim(rest.substr(1));
        std::string value;
        // A quoted value ends at the first lone quote and a doubled quote stands for one:
        // 'pg''s.conf' gives pg's.conf.
        if (!rest.empty() && rest[0] == '\'') {
            for (std::size_t i = 1; i < rest.size(); ++i) {
                if (rest[i] == '\'' && i + 1 < rest.size() && rest[i + 1] == '\'')
                    value += rest[i++];
                else if (rest[i] == '\'')
                    break;
                else
                    value += rest[i];
            }
        } else {
            // An unquoted value ends at whitespace or "#": "5433 # port" gives "5433".
            value = rest.substr(0, rest.find_first_of(" \t#"));
        }
        settings[line.substr(0, nameEnd)] = value;
    }
    return settings;
}

// Any pr::Error from reading, such as a missing file, gives ""; callers cannot tell a missing file
// from an empty one and treat both as absent.
std::string ReadIfThere(const std::string& path) {
    try {
        return pr::fs::ReadFile(path);
    } catch (const pr::Error&) {
        return {};
    }
}

} // namespace

TcOfflineDBInformation::TcOfflineDBInformation(IApplicationParams* messages,
                                               const std::string& dataDirectory,
                                               const std::string& sid)
    : TcClusterDBInformation(messages) {
    // PG_VERSION holds the cluster's version; a relative path, or a folder without a readable,
    // non-empty PG_VERSION, is refused as not a data directory.
    oracleHome_ = WithoutSlash(dataDirectory);
    version_ = pr::text::Trim(ReadIfThere(oracleHome_ + "/PG_VERSION"));
    if (oracleHome_.empty() || oracleHome_.front() != '/' || version_.empty())
        throw pr::Error("Тека \"" + dataDirectory + "\" не є текою даних кластера PostgreSQL");
    sid_ = sid;
    host_ = GetLocalComputerName();
    express_ = true;
    // The error_code overloads keep a missing pg_tblspc or an unreadable entry from throwing: the
    // loop just lists nothing or skips the entry.
    std::error_code ec;
    for (const auto& entry : fsys::directory_iterator(oracleHome_ + "/pg_tblspc", ec))
        if (entry.is_symlink(ec)) {
            const fsys::path location = fsys::read_symlink(entry.path(), ec);
            // Only absolute link targets are taken as tablespace locations; a failed read or a
            // relative target is skipped.
            if (!ec && location.is_absolute())
                tablespaces_.push_back(location.string());
        }
    // Sorted so the list does not depend on the order the directory listing returns.
    std::sort(tablespaces_.begin(), tablespaces_.end());
    // Must run before ReadFilesFromDisk, which runs only once the configuration file names are
    // set.
    ReadConfigurationNames();
    ReadFilesFromDisk();
}

// Where the server's last start said its configuration files are, and else where it looks
// without being told.
void TcOfflineDBInformation::ReadConfigurationNames() {
    std::map<std::string, std::string> given;
    // A word such as config_file=/etc/pg/main.conf gives given["config_file"] =
    // "/etc/pg/main.conf"; the last matching word of a name wins.
    for (const std::string& word : QuotedWords(ReadIfThere(oracleHome_ + "/postmaster.opts")))
        for (const char* name : {"config_file", "hba_file", "ident_file"})
            if (word.rfind(std::string(name) + "=", 0) == 0)
                given[name] = word.substr(std::string(name).size() + 1);
    // A relative path is taken from the data directory: "conf/hba" becomes "<data
    // directory>/conf/hba"; absolute and empty paths pass unchanged.
    const auto absolute = [this](const std::string& path) {
        return !path.empty() && path.front() != '/' ? oracleHome_ + "/" + path : path;
    };
    configFile_ = given.count("config_file") ? absolute(given["config_file"])
                                             : oracleHome_ + "/postgresql.conf";
    // Read only after configFile_ is decided, so hba_file and ident_file come from the
    // configuration the server would actually use.
    const auto settings = Settings(ReadIfThere(configFile_));
    // Order of precedence: the last start's command line, then a non-empty setting in the
    // configuration file, then the default name in the data directory.
    const auto named = [&](const char* name, const char* fallback) {
        if (given.count(name))
            return absolute(given[name]);
        const auto set = settings.find(name);
        return set != settings.end() && !set->second.empty() ? absolute(set->second)
                                                             : oracleHome_ + "/" + fallback;
    };
    hbaFile_ = named("hba_file", "pg_hba.conf");
    identFile_ = named("ident_file", "pg_ident.conf");
    spFile_ = oracleHome_ + "/postgresql.auto.conf";
}
