#pragma once
// Ctrl-C, SIGTERM and SIGHUP during a console run. The first one asks the run to stop: the
// statement in progress is cancelled on the server, the script runner ends before its next
// command, and the driver stops as it does for any stop request, so the run rolls back, saves
// its logs and is cleaned up as after a failure. A second one ends the process at once, unless
// the server is held stopped (THold).
//
// The handlers only set a flag and write a byte to a pipe; a thread of this object reads the
// pipe and sends the session's cancel request, which may come from any thread.
#include "platform/fs/Fd.h"

#include <string>
#include <thread>

namespace pr::db {
class Session;
}

class TcStopSignals {
  public:
    // Installs the handlers, for the session of the run. One at a time.
    explicit TcStopSignals(pr::db::Session& session);
    // Puts the previous handlers back.
    ~TcStopSignals();
    TcStopSignals(const TcStopSignals&) = delete;
    TcStopSignals& operator=(const TcStopSignals&) = delete;

    // A stop signal came while handlers were installed (it stays so for the process).
    static bool Received();
    // What a run stopped by the signal says; empty when none came.
    static std::string StopText();

    // While one lives, a second signal does not end the process: a backup or a restore has the
    // server stopped, and ending then would leave it stopped or the cluster half written.
    class THold {
      public:
        THold();
        ~THold();
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;
    };

  private:
    void Watch();

    pr::db::Session& session_;
    pr::fs::Fd wakeRead_, wakeWrite_; // the handler writes, the watcher reads
    std::thread watcher_;
};
