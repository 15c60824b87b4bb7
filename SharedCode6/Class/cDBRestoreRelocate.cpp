// The restore onto a cluster whose files lie elsewhere than the archive's.
#include "SharedCode6/Class/cDBRestore.h"
#include "SharedCode6/Class/cDBRestoreImp.h"
#include "SharedCode6/Class/cMoveScriptGenerator.h"
#include "SharedCode6/Lib/libDOA.h"
#include "SharedCode6/Lib/uDialogs.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "platform/core/ScopeExit.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Case.h"
#include "platform/text/Strings.h"
#include "platform/zip/Reader.h"

#include <filesystem>
#include <map>
#include <unistd.h>

namespace {

// Reads one relation of every tablespace the application may read: a link that leads nowhere
// still lets a logon succeed, a read fails.
const char* const kReadEveryTablespace = R"(DO $$
DECLARE
    relation regclass;
BEGIN
    FOR relation IN
        SELECT DISTINCT ON (r.space) r.oid::regclass
          FROM (SELECT c.oid,
                       CASE WHEN c.reltablespace = 0 THEN d.dattablespace
                            ELSE c.reltablespace END AS space
                  FROM pg_class c, pg_database d
                 WHERE d.datname = current_database()
                   AND c.relkind IN ('r', 'm') AND c.relpersistence = 'p'
                   AND has_schema_privilege(c.relnamespace, 'USAGE')
                   AND has_table_privilege(c.oid, 'SELECT')) r
         WHERE pg_tablespace_location(r.space) <> ''
         ORDER BY r.space, r.oid
    LOOP
        EXECUTE format('SELECT 1 FROM %s LIMIT 1', relation);
    END LOOP;
END $$;)";

// Where the files of an archived folder go: the folder most of its files are sent to; the folder
// itself when none of them is listed.
std::string RelocatedFolder(const std::string& folder, const TcTargetMap& targets) {
    // Each target under the folder votes for its own folder when it keeps the archived tail:
    // "/old/ts/PG_15/1/100" sent to "/new/ts/PG_15/1/100" votes for "/new/ts"; a renamed tail
    // casts no vote.
    std::map<std::string, int> votes;
    // The map is sorted, so the walk from folder + "/" ends at the first key without that prefix.
    for (auto it = targets.lower_bound(folder + "/");
         it != targets.end() && it->first.compare(0, folder.size() + 1, folder + "/") == 0; ++it) {
        const std::string below = it->first.substr(folder.size());
        const std::string& target = it->second;
        if (target.size() > below.size() &&
            target.compare(target.size() - below.size(), below.size(), below) == 0)
            ++votes[target.substr(0, target.size() - below.size())];
    }
    std::string chosen = folder;
    int most = 0;
    // Ties go to the candidate that comes first in key order, since only a strictly greater count
    // replaces it.
    for (const auto& [candidate, count] : votes)
        if (count > most) {
            chosen = candidate;
            most = count;
        }
    return chosen;
}

} // namespace

// Rebuilds both unpack lists from scratch; GetTargetMap throws ENotScriptMaked unless the
// generator's GenerateScripts has produced a result.
bool TcDBRestoreImp::CheckArchiveEntries() {
    items_.clear();
    deferred_.clear();
    TcScriptGenerator* generator = owner_.Generator();
    pr::InternalCheck(generator != nullptr);
    const TcTargetMap targets = generator->GetTargetMap();
    std::map<std::string, std::string> moved; // archived cluster folder -> where its files go
    for (const std::string& folder : owner_.ArchiveInventory().ClusterFolders())
        moved[WithoutSlash(folder)] = RelocatedFolder(WithoutSlash(folder), targets);
    const TcParentDBInformation& current = owner_.CurrentInventory();
    // Archived copies of the current server's spfile and init file are not unpacked, and the
    // password file is held back in deferred_.
    const std::string kept[] = {NameOf(current.GetSpFileName()), NameOf(current.GetInitFileName())};
    const std::string deferredName = NameOf(current.GetPasswordFileName());

    const pr::zip::Reader& archive = owner_.Archive();
    for (const pr::zip::Entry& entry : archive.Entries()) {
        if (TcDBRestore::IsInformationEntry(entry))
            continue;
        const std::string path = TcDBRestore::EntryPath(entry);
        std::string target;
        if (const auto listed = targets.find(path); listed != targets.end()) {
            target = listed->second;
        } else {
            // A cluster folder itself, or what the information file could not list of it.
            const std::string plain = WithoutSlash(path);
            // Every folder is tried with no break, so of two nested folders the deeper one,
            // sorting later, decides; "/old/ts/PG_15/x" with "/old/ts" moved to "/new/ts" becomes
            // "/new/ts/PG_15/x".
            for (const auto& [from, to] : moved)
                if (plain == from || plain.rfind(from + "/", 0) == 0)
                    target = to + path.substr(from.size());
            if (target.empty())
                continue; // no file of the database
        }
        if (!entry.fileName.empty() && (pr::text::SameText(entry.fileName, kept[0]) ||
                                        pr::text::SameText(entry.fileName, kept[1]))) {
            Keep(target); // the current server's own settings stay
            continue;
        }
        pr::zip::UnpackItem item{entry.index, target, {}};
        // Only a link whose text is an archived cluster folder gets a link text here, that
        // folder's new place.
        if (const auto text = entry.IsLink() ? LinkText(entry) : std::nullopt; text)
            if (const auto folder = moved.find(WithoutSlash(*text)); folder != moved.end())
                item.linkText = folder->second; // a tablespace link to where its files go
        if (!entry.fileName.empty() && pr::text::SameText(entry.fileName, deferredName))
            deferred_.push_back(std::move(item));
        else
            items_.push_back(std::move(item));
    }
    // Deferred items are checked together with the rest, although they are unpacked later.
    std::vector<pr::zip::UnpackItem> all = items_;
    all.insert(all.end(), deferred_.begin(), deferred_.end());
    return CheckTargets(all);
}

bool TcDBRestoreImp::RestoreFiles() {
    // Nothing to unpack answers false, which also keeps TcDBRestore::RestoreFiles from running the
    // check script.
    if (items_.empty())
        return false;
    Unpack(items_);
    // Current files that no archived file is sent to are removed only after the unpack; a failed
    // removal throws pr::Error and skips RemoveOthers.
    for (const std::string& replaced : owner_.Generator()->GetReplacedFiles()) {
        std::error_code ec;
        std::filesystem::remove_all(WithoutSlash(replaced), ec);
        if (ec)
            throw pr::Error("Cannot remove " + replaced + ": " + ec.message());
    }
    RemoveOthers();
    return true;
}

std::string TcDBRestoreImp::CheckScript() const {
    // ON_ERROR_STOP makes psql end with a nonzero status at the first failing statement; the
    // rename lines are SQL comments, so of the script's statements only the DO block runs against
    // the server.
    std::vector<std::string> lines{"\\set ON_ERROR_STOP on",
                                   "-- The archive's files relocated by the restore:"};
    for (const std::string& line : owner_.Generator()->GetRenameScript())
        lines.push_back(line);
    lines.emplace_back("");
    lines.emplace_back(kReadEveryTablespace);
    // Lines are joined with CRLF, and one more ends the last line.
    return pr::text::JoinLinesCrLf(lines) + "\r\n";
}

bool TcDBRestoreImp::RunScript() {
    // The check needs a running server; if it does not start, the deferred files are not unpacked
    // on this path.
    if (!owner_.StartDatabaseServer()) {
        owner_.Messages().ShowError(
            "Непередбачуваний збій відновлення. Перевірте налаштування серверу.");
        return false;
    }
    const std::string psql = owner_.PsqlProgram();
    pr::InternalCheck(ExecAndWait(std::vector<std::string>{psql, "--version"}) == 0,
                      "Розробнику: psql не запускається: " + psql);
    pr::InternalCheck(owner_.Generator() != nullptr && owner_.Generator()->IsScriptExists());

    const std::string script = owner_.TemporaryName("script_%d.sql");
    // The script file is unlinked whenever the function leaves, by return or by exception.
    const pr::ScopeExit removeScript([&script] { ::unlink(script.c_str()); });
    pr::fs::WriteFile(script, CheckScript());
    IManageBaseConnect& connect = owner_.Connection();
    // -X skips the user's psqlrc and -q quietens psql; without a session database, psql connects
    // to its default one.
    std::vector<std::string> words{psql, "-X", "-q", "-U", connect.GetLogin()};
    if (const std::string database = connect.GetSession().Database(); !database.empty())
        words.insert(words.end(), {"-d", database});
    words.insert(words.end(), {"-f", script});
    std::vector<std::pair<std::string, std::string>> environment;
    // The password goes to psql through PGPASSWORD in its environment rather than on the command
    // line.
    if (const std::string password = connect.GetPassword(); !password.empty())
        environment.emplace_back("PGPASSWORD", password);
    std::vector<std::string> output;
    const bool checked =
        ExecAndCapture(
            words, &output, [](int32_t) { TDialogs::ProcessMessages(); }, environment) == 0;
    if (!output.empty())
        owner_.Messages().AddLog(pr::text::JoinLinesCrLf(output));
    // The password file is written only after psql has exited.
    UnpackDeferred();
    return checked;
}

// Whatever the check found: the archive's access rules come back in any case.
void TcDBRestoreImp::UnpackDeferred() {
    // An archive without a password file leaves nothing to do here.
    if (!deferred_.empty())
        Unpack(deferred_);
}
