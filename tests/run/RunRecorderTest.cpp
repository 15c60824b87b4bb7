#include "platform/db/Error.h"
#include "runner/host/cRunRecorder.h"
#include "runner/steps/cTEZExecutor.h"

#include <gtest/gtest.h>

namespace {

// What the script runner does for a failing command: the error log item, then the watch.
void CommandFails(const std::string& step, const std::string& sqlState, const std::string& text) {
    TcOraScript& runner = GetOraScript();
    runner.ErrLog.push_back("/* " + step + " */\r\n" + text + "\r\n");
    ASSERT_TRUE(runner.CommandErrorWatch);
    runner.CommandErrorWatch(step, pr::db::Error(text, sqlState, pr::db::ErrorKind::Other));
}

std::vector<std::string> Texts(const std::vector<TStepError>& errors) {
    std::vector<std::string> texts;
    for (const TStepError& error : errors)
        texts.push_back(error.SqlState + " " + error.Message);
    return texts;
}

// The driver's reports of a folder with two steps whose errors are recorded, its own version
// records failing around them, its closing roll-back, and a service script.
TEST(RunRecorder, GivesEachStepItsOwnErrorsAndTheDriversToTheFolderOrToNone) {
    ReleaseOraScript();
    GetOraScript().ErrLog.emplace_back("of an earlier run");
    TcRunRecorder recorder;
    recorder.Attach();

    recorder.Progress(MakeStartProgress(0, 2, 0, false));
    recorder.Progress(MakeStepProgress(0, false, "UPD1.0.0.2"));
    CommandFails("Оновлення довідника", "40001", "ERROR:  could not serialize access");
    recorder.Progress(MakeStepProgress(0, true, "Upd1.0.0.2\\010_a.sql"));
    CommandFails("Upd1.0.0.2\\010_a.sql", "42P01",
                 "ERROR:  relation \"x\" does not exist\nLINE 1: insert into x values (1)");
    // A script refused before it ran: the banner, then its message.
    GetOraScript().ErrLog.emplace_back("/*****/\r\n/* Upd1.0.0.2\\010_a.sql */\r\n/*****/\r\n"
                                       "Файл змішує кодування\r\n");
    recorder.Progress(MakeStepProgress(1, true, "Upd1.0.0.2\\020_b.bfb"));
    GetOraScript().ErrLog.emplace_back("Blob не записано\r\nдругий рядок");
    CommandFails("Оновлення довідника", "40P01", "ERROR:  deadlock detected");
    recorder.EndFolder(); // the folder's log
    GetOraScript().ErrLog.emplace_back("Модифікація пройшла з помилками ");
    recorder.Progress(MakeStepProgress(1, true, "850_move_index.sql"));
    CommandFails("850_move_index.sql", "42501", "ERROR:  permission denied");
    recorder.EndFolder(); // the run's end
    recorder.Detach();

    EXPECT_FALSE(GetOraScript().CommandErrorWatch);
    ASSERT_EQ(recorder.Folders().size(), 1u);
    const TFolderRecord& folder = recorder.Folders()[0];
    EXPECT_EQ(folder.Name, "UPD1.0.0.2");
    EXPECT_EQ(Texts(folder.Errors),
              (std::vector<std::string>{"40001 ERROR:  could not serialize access",
                                        "40P01 ERROR:  deadlock detected"}));
    ASSERT_EQ(folder.Steps.size(), 2u);
    EXPECT_EQ(folder.Steps[0].Name, "Upd1.0.0.2\\010_a.sql");
    EXPECT_EQ(Texts(folder.Steps[0].Errors),
              (std::vector<std::string>{"42P01 ERROR:  relation \"x\" does not exist",
                                        " Файл змішує кодування"}));
    EXPECT_EQ(Texts(folder.Steps[1].Errors), std::vector<std::string>{" Blob не записано"});
    ASSERT_EQ(recorder.ServiceScripts().size(), 1u);
    EXPECT_EQ(Texts(recorder.ServiceScripts()[0].Errors),
              std::vector<std::string>{"42501 ERROR:  permission denied"});
    for (const TStepRecord* step :
         {&folder.Steps[0], &folder.Steps[1], &recorder.ServiceScripts()[0]})
        EXPECT_GE(step->Milliseconds, 0);

    const auto failures = recorder.Failures();
    std::vector<std::string> named;
    for (const auto& [name, error] : failures)
        named.push_back(name + ": " + error.Message);
    EXPECT_EQ(named, (std::vector<std::string>{
                         "UPD1.0.0.2: ERROR:  could not serialize access",
                         "Upd1.0.0.2\\010_a.sql: ERROR:  relation \"x\" does not exist",
                         "Upd1.0.0.2\\020_b.bfb: Blob не записано",
                         "850_move_index.sql: ERROR:  permission denied"}));
    ReleaseOraScript();
}

// A run error the driver raises while a step is open (a lost connection) is the step's; the
// messages after it belong to the run.
TEST(RunRecorder, TheRunsErrorEndsTheFolder) {
    ReleaseOraScript();
    TcRunRecorder recorder;
    recorder.Attach();
    recorder.Progress(MakeStepProgress(0, false, "UPD1.0.0.2"));
    recorder.Progress(MakeStepProgress(0, true, "Upd1.0.0.2\\015_kill.sql"));
    GetOraScript().ErrLog.emplace_back("Втрачено з'єднання з базою даних");
    recorder.EndFolder(); // the message with the run's error
    GetOraScript().ErrLog.emplace_back("Модифікація пройшла з помилками ");
    recorder.EndFolder(); // the run's end

    ASSERT_EQ(recorder.Folders().size(), 1u);
    EXPECT_TRUE(recorder.Folders()[0].Errors.empty());
    EXPECT_EQ(Texts(recorder.Folders()[0].Steps[0].Errors),
              std::vector<std::string>{" Втрачено з'єднання з базою даних"});
    EXPECT_TRUE(recorder.ServiceScripts().empty());
    ReleaseOraScript();
}

} // namespace
