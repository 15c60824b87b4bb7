#pragma once
// What the backup and the restore share: their own database session with its logon rule, the
// server's service, the archive's test and progress, and the archive's error handler.
#include "SharedCode6/Class/cBadArchivHandler.h"
#include "SharedCode6/Class/cDBInformation.h"
#include "SharedCode6/Class/cHostIntf.h"
#include "SharedCode6/Class/cProgressControler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pr::db {
class Session;
}

// The login and password the own session logs on with, and how often the server refused them.
class TcDataConnect {
  public:
    // Filled with the application session's login and password.
    explicit TcDataConnect(IManageBaseConnect* connect);

    const std::string& Login() const { return login_; }
    const std::string& Password() const { return password_; }
    int32_t FailedAttempts() const { return failed_; }

    // After a refused logon: asks for new credentials. The third refusal over the object's life
    // raises EManyWrongAnswers; a refused question EUserRejectQuest (EMustntQuest comes from
    // the connection manager where it cannot ask).
    void AskConnectParams();

  private:
    IManageBaseConnect& connect_;
    std::string login_;
    std::string password_;
    int32_t failed_ = 0;
};

// Stages of a long operation.
enum TBackupStage : int32_t {
    bsInit = 0,
    bsArchive = 1, // packing, or unpacking in the restore
    bsTest = 2,
    bsRestart = 4,
};

class TcBaseBackupRestore : public TcNullInterfacedObject, public IArchivFileReference {
  public:
    // The application parameters and the connection manager are required; without a progress
    // display a do-nothing one is used. Reads the installed-server key from the parameters.
    TcBaseBackupRestore(std::shared_ptr<IShowProgress> progress,
                        std::shared_ptr<IApplicationParams> params,
                        std::shared_ptr<IManageBaseConnect> connect);
    ~TcBaseBackupRestore() override;

    // Whether the archive name may be used: the backup asks before replacing a file, the
    // restore wants an existing one.
    virtual bool IsCorrectArchiveName(const std::string& fileName) = 0;
    // The service's name: the database's name (the "%s" of the service commands).
    virtual std::string GetServiceName();
    // Overall and detail bar positions for a stage and the archiver's percent.
    virtual int32_t GetTotalPercent(int32_t stage, int32_t percent) = 0;
    virtual int32_t GetDetailPercent(int32_t stage, int32_t percent) = 0;
    // The archive is not valid, and the archiver stops what it is doing.
    virtual void CancelArchiveOperation();
    // Tests every entry of the archive.
    virtual bool IsArchiveCorrect() = 0;

    const std::string& ArchiveName() const { return archiveName_; }
    void SetArchiveName(std::string name) { archiveName_ = std::move(name); }
    const std::string& Comment() const { return comment_; }
    uint64_t Size() const { return size_; }
    bool IsPrepared() const { return prepared_; }

  protected:
    bool IsServerInstalled();
    // The own session, created on first use; with connect, logged on with the stored
    // credentials (asking again while the server refuses them). A failed logon other than a
    // refusal is sent as an error and raised.
    pr::db::Session& GetOwnSession(bool connect);
    void CloseOwnSession();
    // Whether the own session can log on (false after a failure already reported).
    bool IsCanConnect();
    // IsCanConnect, with a question for credentials that the user refused, or that cannot be
    // asked, sent as an error: false then, and connected is left as it was.
    bool AskCanConnect(bool& connected);
    // Runs the body of IsPrepare or IsExecute and closes it with one line: done() as information
    // on success, failed as an error otherwise, also when the body raises (the exception passes
    // on after the line). With endProgress the progress display is ended before the line.
    bool Conclude(const std::function<bool()>& body, const std::function<std::string()>& done,
                  const std::string& failed, bool endProgress = false);
    void DisconnectApplication();
    void ReconnectApplication();
    bool StopServer();
    bool StartServer();
    // The cluster folder whose postmaster.pid tells whether the server still runs.
    virtual std::string ServerDataFolder() const;
    // Answers false when the test was stopped; archiveValid_ tells the outcome.
    bool TestArchive();
    // Reads every entry of the archive file in full (on worker threads, with the archiver's
    // progress and stop request): a damaged entry goes to onDamaged and the error handler, an
    // archive damaged as a whole to the error handler. Answers whether all is sound.
    bool
    CheckArchiveFile(const std::function<void(uint64_t index, const std::string& name)>& onDamaged);
    // The archiver's progress: stops it on the user's cancel (raising the archiver's cancel
    // exception) or once an archive error was seen, else moves the bars.
    void DoTotalPercentDone(int32_t percent);
    // What the archiver asks while it works: stop now?
    bool IsArchiverStopRequested() const { return stopRequested_; }
    // A new run of the archiver begins: no stop asked yet.
    void BeginArchiverRun();
    // A new operation begins with an empty error handler: errors of an earlier operation of this
    // object would stop this one at once.
    void ResetArchiveErrors();

    void AddLog(const std::string& text) { params_->AddLog(text); }
    void ShowError(const std::string& text) { params_->ShowError(text); }

    std::shared_ptr<IShowProgress> progress_; // a do-nothing one when none was given
    std::shared_ptr<IManageBaseConnect> connect_;
    std::shared_ptr<IApplicationParams> params_;
    std::unique_ptr<pr::db::Session> session_;
    std::string serverKey_;
    std::string serverFolder_;
    std::string comment_;
    std::string date_;
    std::string time_;
    uint64_t size_ = 0;
    std::string archiveName_;
    std::string programVersion_;
    TcBadArchivHandler errors_;
    std::unique_ptr<TcParentDBInformation> inventory_;
    bool appWasConnected_ = false;
    bool archiveValid_ = false;
    int32_t stage_ = bsInit;
    bool prepared_ = false;
    TcDataConnect credentials_;

  private:
    bool stopRequested_ = false;
    bool userStopped_ = false;
};
