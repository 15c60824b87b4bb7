#pragma once
// The silent backup around a run as the run's mode wants it, and what became of it: prepared,
// taken and put back after a failed run through TSilentBackupHelper, with the lines the run's
// log and the console show for each step. A window's backup reports through the window's
// connection (dialogs) and presenter; a console run's through a channel of its own (no dialog,
// no password asked). Whenever the executor does not want the backup, every step does nothing.
#include "runner/host/cConsoleBackupChannel.h"
#include "runner/host/cRunMode.h"
#include "runner/host/cSafetyNetRecord.h"
#include "runner/host/cUpdatePatchHelpers.h"

#include <functional>
#include <memory>
#include <string>

class TcPatchExecutorConnection;
class TcRunLog;

// The backup step's line: whether the backup was taken.
std::string BackupStepText(bool taken);
// The failure step's line: whether the database was put back.
std::string FailureStepText(bool restored);

class TcRunSafetyNet {
  public:
    // The session of the connection must have its login: the backup's own session starts from
    // it. presentation: the run's (a console run's captions go there); progress: the window's
    // bars. folder: the run folder, with its trailing "/".
    TcRunSafetyNet(const TRunMode& mode, IPatchExecutor& executor,
                   const std::shared_ptr<TcPatchExecutorConnection>& connection,
                   std::shared_ptr<IProgressUpdater> presentation,
                   std::shared_ptr<IShowProgress> progress, TcRunLog& log,
                   const std::string& folder);

    // A console run's presentation once its sink has taken the presenter's place.
    void SetPresentation(std::shared_ptr<IProgressUpdater> presentation);

    // False: the run must not start; the record says why (a window's dialogs told it).
    bool Prepare();
    // The backup step of a run: false when the backup was not taken; the log's line says
    // which, and a console run's console when it was. The server is stopped meanwhile: a second
    // stop signal waits. A console run's error raised on the way is the backup's failure (and a
    // run stopped before does not take it); a window run ends with the error.
    bool TakeStep();
    // A console run whose backup could not be prepared or taken: why, on the console and in the
    // result archive; the reason is returned. A window's dialogs told it: empty.
    std::string Refuse();
    // The restore after a failed run: false when the database was not put back; an error raised
    // on the way and, in a console run that took the backup, whether it was put back are told.
    // Neither a stop request nor a second stop signal ends it half way.
    bool RestoreStep();
    // A console run's backup and restore log in the result archive.
    void KeepLog();
    // The archive copied to the target; false when no copy was made.
    bool Copy(const std::string& target);

    const TBackupRecord& BackupRecord() const { return backup_; }
    const TNetRecord& RestoreRecord() const { return restore_; }

  private:
    // Runs the backup or the restore with the server held stopped against a second signal, a
    // stop request cancelling it only when it may; the record gets its time and outcome.
    bool Run(TNetRecord& record, bool cancellable, const std::function<bool()>& operation);
    // Why the backup failed: its errors, a stop signal, and the backup step's line.
    std::string BackupFailure() const;

    IPatchExecutor& executor_;
    TcRunLog& log_;
    std::shared_ptr<IProgressUpdater> presentation_;
    std::shared_ptr<TcConsoleBackupChannel> channel_; // a console run's
    std::unique_ptr<TSilentBackupHelper> helper_;
    TBackupRecord backup_;
    TNetRecord restore_;
};
