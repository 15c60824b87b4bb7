/*
 * Installs handlers for SIGINT, SIGTERM and SIGHUP. Each handler records the first signal in an
 * atomic and wakes a watcher thread through a non-blocking pipe. The watcher then calls the
 * session's BreakExecution outside signal context. The destructor restores the previous handlers,
 * clears the script interrupt and ends the watcher with a quit byte. Received and StopText read
 * the stored signal from anywhere, and THold counts holders so the handler ignores a second signal
 * while any exists.
 */
#include "runner/host/cStopSignals.h"

#include "platform/core/Error.h"
#include "platform/core/InternalCheck.h"
#include "platform/db/Session.h"
#include "platform/text/Format.h"
#include "runner/steps/cTEZExecutor.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
// Pipe bytes: a cancel wakes the watcher to break execution; a quit ends the watcher.
constexpr char kCancel = 'c';
constexpr char kQuit = 'q';
const char* const kStoppedBySignal = "Модифікація припинена користувачем (сигнал %s).";

// Touched by the handlers: lock-free atomics only.
std::atomic<int> g_signal{0};
// -1 while no instance lives; the handler writes only to a non-negative descriptor.
std::atomic<int> g_wake{-1};
// Number of live THold objects; above zero a second signal is ignored.
std::atomic<int> g_holds{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Previous actions, index-matched to kSignals, put back by the destructor.
struct sigaction g_previous[kSignals.size()];

extern "C" void OnStopSignal(int sig) {
    // Saved and restored because sigaction, raise and write in the handler may change errno under
    // the interrupted code.
    const int saved = errno;
    int none = 0;
    // Only the first signal is stored; a SIGTERM after a SIGINT leaves the name SIGINT.
    if (!g_signal.compare_exchange_strong(none, sig)) {
        if (g_holds.load() > 0) {
            errno = saved;
            return;
        }
        // The second one: the default action, which ends the process once this returns.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(sig, &fallback, nullptr);
        ::raise(sig);
    } else if (const int fd = g_wake.load(); fd >= 0) {
        // The result is ignored: a full non-blocking pipe already holds wake-ups for the watcher.
        [[maybe_unused]] const ssize_t n = ::write(fd, &kCancel, 1);
    }
    errno = saved;
}

// "SIGINT", "SIGTERM" or "SIGHUP" of the first one; empty when none came.
std::string SignalName() {
    switch (g_signal.load()) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return {};
    }
}

} // namespace

TcStopSignals::TcStopSignals(pr::db::Session& session) : session_(session) {
    // g_wake is non-negative only while an instance lives, which keeps instances to one at a time.
    pr::InternalCheck(g_wake.load() < 0, "stop signals are installed already");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw pr::Error(std::string("Cannot create a pipe: ") + std::strerror(errno));
    wakeRead_ = pr::fs::Fd(fds[0]);
    wakeWrite_ = pr::fs::Fd(fds[1]);
    ::fcntl(wakeWrite_.Get(), F_SETFL, O_NONBLOCK); // a handler never waits
    // The watcher starts before g_wake is published and before the handlers are installed, so any
    // byte written has a reader.
    watcher_ = std::thread([this] { Watch(); });
    g_wake = wakeWrite_.Get();
    // The script runner ends before its next command once asked.
    GetOraScript().SetInterrupt(&TcStopSignals::Received);
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // reads and waits elsewhere go on
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

TcStopSignals::~TcStopSignals() {
    // Handlers go back first so no new signal writes to the pipe while the watcher is being
    // stopped.
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    GetOraScript().SetInterrupt({});
    g_wake = -1;
    // Retried only on EINTR; the quit byte makes Watch return so join can finish.
    while (::write(wakeWrite_.Get(), &kQuit, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
}

bool TcStopSignals::Received() {
    return g_signal.load() != 0;
}

std::string TcStopSignals::StopText() {
    return Received() ? pr::text::Format(kStoppedBySignal, {SignalName()}) : std::string();
}

TcStopSignals::THold::THold() {
    ++g_holds;
}

TcStopSignals::THold::~THold() {
    --g_holds;
}

void TcStopSignals::Watch() {
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(wakeRead_.Get(), &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file, a read error or the quit byte ends the thread; every other byte is a cancel
        // request.
        if (n <= 0 || byte == kQuit)
            return;
        session_.BreakExecution();
    }
}
