/*
 * Checks the console progress sink. It prints each new non-empty caption once, prefixed with the
 * time from an injected clock, and reports cancellation when a named caption is reached. Output
 * goes to a string stream installed in CMDConsole for each test.
 */
#include "SharedCode6/Class/cCMDCommands.h"
#include "runner/console/cCMDProgressUpdater.h"
#include "runner/driver/cPatchExecIntf.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class CMDProgressUpdaterTest : public testing::Test {
  protected:
    // SetUp points the console at the test's stream, and TearDown puts std::cout back so other
    // tests print normally.
    void SetUp() override { CMDConsole().Out = &out; }
    void TearDown() override { CMDConsole().Out = &std::cout; }

    // 10:02:03 local time of today.
    static std::time_t Clock() {
        // Today's date is kept and only the time is fixed, so mktime yields a valid local time in
        // any zone, printed as 10:02:03.
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        local.tm_hour = 10;
        local.tm_min = 2;
        local.tm_sec = 3;
        return std::mktime(&local);
    }

    std::ostringstream out;
};

TEST_F(CMDProgressUpdaterTest, PrintsEachNewCaptionOnceWithItsTime) {
    // An empty stop caption means the run is never cancelled.
    TCMDProgressUpdater sink({}, &Clock);
    sink.StartProgress(MakeStartProgress(0, 4, 0, false));
    sink.StepProgress(MakeStepProgress(1, false, "Upd1.0.0.2"));
    sink.StepProgress(MakeStepProgress(1, true, "Upd1.0.0.2"));
    // The same caption reported twice gives one line; this sub-step caption is new, so it is
    // printed.
    sink.StepProgress(MakeStepProgress(1, true, "Upd1.0.0.2\\010_tables.sql"));
    sink.StepProgress(MakeStepProgress(0, false, ""));
    sink.AddMessage("Модифікація: Іванів\r\nрядок 2");
    // FinishProgress ends the output with a single dot.
    sink.FinishProgress(3);
    sink.SaveLog("Upd1.0.0.2.txt", "log");
    EXPECT_FALSE(sink.IsCancelled());
    // The logs are the run host's: the console prints none of them. A blank caption is no
    // line, and a message's CR LF ends its lines as the terminal does.
    EXPECT_EQ(out.str(), "10:02:03>> Upd1.0.0.2\n10:02:03>> Upd1.0.0.2\\010_tables.sql\n"
                         "Модифiкацiя: Iванiв\nрядок 2\n.");
}

TEST_F(CMDProgressUpdaterTest, StopsOnceTheNamedCaptionWasReported) {
    // The match is case-sensitive, so the upper-case spelling does not cancel, and IsCancelled is
    // false again for the caption after the named one.
    TCMDProgressUpdater sink("Upd1.0.0.2\\020_data.sql", &Clock);
    const std::pair<const char*, bool> reports[] = {{"Upd1.0.0.2\\010_tables.sql", false},
                                                    {"UPD1.0.0.2\\020_DATA.SQL", false},
                                                    {"Upd1.0.0.2\\020_data.sql", true},
                                                    {"Upd1.0.0.3", false}};
    for (const auto& [caption, cancelled] : reports) {
        sink.StepProgress(MakeStepProgress(0, true, caption));
        EXPECT_EQ(sink.IsCancelled(), cancelled) << caption;
    }
}

} // namespace
