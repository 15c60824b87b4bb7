#pragma once
// Executors of patch steps and the one shared script runner through which they all report.
#include "platform/db/Script.h"
#include "platform/text/Time.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pr::db {
class Session;
}

// A step's content. The driver keeps one stream of each sort and refills it before every
// step; executors never own it.
struct TStringStream {
    std::string DataString; // a script step's whole text
};
struct TMemoryStream {
    std::string Memory; // the bytes of a library, blob or report package file
};

// One step for an executor, passed by value.
struct TrExecutorParams {
    std::variant<std::monostate, TStringStream*, TMemoryStream*> Stream;
    // The entry name in the package ("Upd1.0.0.4\040_views.sql"), or a caption of the
    // driver's own steps ("Оновлення довідника", a service script's file name).
    std::string FileName;

    TStringStream* StringStream() const;
    TMemoryStream* MemoryStream() const;
};

// The shared script runner: a script component that keeps the run's error log (one item per
// failing command: the step's whole output up to and including that failure) and execution
// log (each script step's output and its elapsed-time line).
class TcOraScript : public pr::db::Script {
  public:
    // An error item whose output would be longer keeps the step's first three lines (the
    // banner), a "..." line and the last lines up to this size: a script with many failures
    // must not repeat its whole output for every one of them.
    static constexpr std::size_t kErrLogItemLimit = 32 * 1024;

    explicit TcOraScript(pr::db::Session* session);

    std::vector<std::string> ErrLog;  // never cleared during a run
    std::vector<std::string> ExecLog; // cleared by the driver after each version folder

    // The step whose script runs (its FileName), set as the step's script is prepared.
    std::string StepName;
    // Told of every failing command once its ErrLog item is written, with the step and the
    // server's error: the SQLSTATE is in no log. Whoever sets it removes it again.
    std::function<void(const std::string& step, const pr::db::Error&)> CommandErrorWatch;
};

// The runner, created on first use without a session: whoever starts a run gives it the session
// the steps work on (SetSession); the package reader gives it the program's session.
TcOraScript& GetOraScript();
// Every ErrLog item followed by CR LF; text is left as it is when no runner exists yet.
void GetErrLogText(std::string& text);
// The same for ExecLog.
void GetExecLogText(std::string& text);
// Empties ExecLog; nothing when no runner exists.
void ClearExecLog();
// Drops the runner with its logs, settings and session; the next GetOraScript makes a new one.
// The one place tests reset it.
void ReleaseOraScript();

// The rule above and below a step's name in its banner: a slash, 58 asterisks and a slash.
inline constexpr const char* kStepBannerRule =
    "/**********************************************************/";

// Time of day, milliseconds since midnight.
using TTimeOfDay = std::chrono::milliseconds;
using TTimeOfDayClock = std::function<TTimeOfDay()>;

// Base of the executors. C++ constructors cannot reach an override, so executors are made by
// CreateExecutor, which calls Initialize, and the deleter of TcExecutorPtr calls Finalize.
class TcBaseExecutor {
  public:
    TcBaseExecutor();
    virtual ~TcBaseExecutor();
    TcBaseExecutor(const TcBaseExecutor&) = delete;
    TcBaseExecutor& operator=(const TcBaseExecutor&) = delete;

    virtual void Initialize() {}
    virtual void Finalize() noexcept {}
    // Keeps the step's parameters and prepares the runner (PrepareScript); every override
    // calls this first. The answer is informative only.
    virtual bool Execute(const TrExecutorParams& params);
    // Interrupts whatever runs on the runner's session, rolls its transaction back and adds
    // the message to ErrLog.
    void Rollback(const std::string& message);
    // Commits the runner's session and adds "Модифікація успішно виконана" to ExecLog.
    void Commit();

    // Clears the runner's script lines and output and puts the step banner first.
    void PrepareScript();
    // "Час виконання < 1 хвилини\r\n" or "Час виконання: H:MM:SS\r\n" for the last timed part.
    void GetElapsedText(std::string& text) const;

    // Runs the step between StartTime and EndTime and answers its answer. Then, also when
    // the step raises, `atEnd` (when given) and the elapsed time add to ExecLog.
    bool Timed(const std::function<bool()>& step, const std::function<void()>& atEnd = {});

    // Where StartTime and EndTime come from (tests set a clock of their own).
    void SetClock(TTimeOfDayClock clock) { clock_ = std::move(clock); }
    TTimeOfDay Now() const { return clock_ ? clock_() : pr::text::LocalTimeOfDay(); }

    TrExecutorParams Params;
    TTimeOfDay StartTime{0};
    TTimeOfDay EndTime{0};

  private:
    TTimeOfDayClock clock_;
};

struct TcExecutorDeleter {
    void operator()(TcBaseExecutor* executor) const noexcept;
};
using TcExecutorPtr = std::unique_ptr<TcBaseExecutor, TcExecutorDeleter>;

template <class T, class... Args> TcExecutorPtr CreateExecutor(Args&&... args) {
    auto executor = std::make_unique<T>(std::forward<Args>(args)...);
    executor->Initialize(); // when it throws, Finalize is not due
    return TcExecutorPtr(executor.release());
}

// Runs a script step's text on the shared runner; steps of other sorts are left alone.
// Answers false when a command of the script failed.
class TcScriptExecutor : public TcBaseExecutor {
  public:
    bool Execute(const TrExecutorParams& params) override;
};
