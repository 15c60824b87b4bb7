/*
 * Checks how the run host writes its result archive and how the engine's reports are split between
 * the presentation and that archive. Entry names are a local time stamp followed by the base name.
 * A repeated name gets a numbered suffix instead of overwriting the earlier entry.
 * TcEngineProgress sends progress and messages to the presentation and logs to the run log.
 * TcVerifiedEngineProgress also exposes a data verifier through the same progress interface.
 */
#include "platform/zip/Reader.h"
#include "runner/host/cEngineProgress.h"
#include "runner/host/cResultArchive.h"
#include "runner/host/cRunLog.h"
#include "runner/host/cRunRecorder.h"
#include "tests/support/PatchFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(ResultArchive, EntryNameIsDateTimeAndBaseName) {
    std::tm when{};
    // tm_mon counts from 0 and tm_year from 1900, so 11 and 125 give 12 and 2025, while the day 9
    // is padded to 09.
    when.tm_mday = 9;
    when.tm_mon = 11;
    when.tm_year = 125;
    // The time gives 140503, each field padded to two digits.
    when.tm_hour = 14;
    when.tm_min = 5;
    when.tm_sec = 3;
    EXPECT_EQ(ResultEntryName(when, "Error.txt"), "09122025140503Error.txt");
}

TEST(ResultArchive, EntriesAreAddedAsPlainUtf8TextsAndNeverReplaced) {
    testsupport::TempDir dir;
    const std::string path = (dir / "patch.pdt.out").string();
    // With one time for all three calls, the entries share one stamp, so the expected names can be
    // built from a single prefix.
    const std::time_t now = 1765548333; // one second for all three entries
    AddResultEntry(path, "Upd1.0.0.2.txt", "Оновлення довідника\r\nOK", now);
    AddResultEntry(path, "ErrantScripts.txt", "", now);
    // The same base name again becomes ErrantScripts_2.txt, with the number placed before the
    // extension.
    AddResultEntry(path, "ErrantScripts.txt", "second", now);

    std::tm local{};
    // The expected prefix uses the local zone, so it matches only if AddResultEntry stamps names
    // in local time too.
    localtime_r(&now, &local);
    // An empty base name gives the bare stamp.
    const std::string stamp = ResultEntryName(local, "");
    auto reader = pr::zip::Reader::OpenFile(path);
    // The empty entry is still written, so there are three.
    ASSERT_EQ(reader.Entries().size(), 3u);
    const std::string expected[] = {stamp + "Upd1.0.0.2.txt", stamp + "ErrantScripts.txt",
                                    stamp + "ErrantScripts_2.txt"};
    const std::string texts[] = {"Оновлення довідника\r\nOK", "", "second"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reader.Entries()[i].name, expected[i]);
        EXPECT_FALSE(reader.Entries()[i].encrypted);
        EXPECT_EQ(reader.Read(i), texts[i]);
    }
}

// The engine's logs reach the result archive from the run host, whatever presents the run: the
// presentation gets the progress and the messages and never the logs, so none can lose them.
TEST(EngineProgress, TheLogsGoToTheResultArchiveAndTheReportsToThePresentation) {
    testsupport::TempDir dir;
    TcNullPatchExecutorView view;
    TcRunLog log(view, (dir / "patch.pdt.out").string());
    auto presentation = std::make_shared<testsupport::RecordingSink>();
    TcRunRecorder recorder;
    // The progress object writes logs through log into the archive named when the log was built.
    TcEngineProgress progress(presentation, log, recorder);

    progress.StepProgress(MakeStepProgress(1, true, "Upd1.0.0.2\\010_tables.sql"));
    progress.AddMessage("Модифікація припинена користувачем");
    progress.SaveLog("UPD1.0.0.2.txt", "Оновлення довідника");
    // StopAfter names the step that was already reported, and IsCancelled is expected to be true.
    presentation->StopAfter = "Upd1.0.0.2\\010_tables.sql";
    EXPECT_TRUE(progress.IsCancelled());

    EXPECT_EQ(presentation->Captions(true), std::vector<std::string>{"Upd1.0.0.2\\010_tables.sql"});
    EXPECT_EQ(presentation->Messages,
              std::vector<std::string>{"Модифікація припинена користувачем"});
    // SaveLog's text reaches only the archive, never the presentation.
    EXPECT_TRUE(presentation->Logs.empty());
    const auto reader = pr::zip::Reader::OpenFile(log.ResultFileName());
    ASSERT_EQ(reader.Entries().size(), 1u);
    EXPECT_TRUE(reader.Entries()[0].name.ends_with("UPD1.0.0.2.txt")) << reader.Entries()[0].name;
    EXPECT_EQ(reader.Read(0), "Оновлення довідника");
    // A console run's engine finds no data check.
    EXPECT_EQ(dynamic_cast<IDataVerifier*>(static_cast<IProgressUpdater*>(&progress)), nullptr);
}

// A window run's engine reaches the verifier by casting its progress object.
TEST(EngineProgress, AWindowRunsEngineAsksItsDataCheck) {
    // The two answers differ, so each check shows that the call reached this verifier.
    struct Refusing : IDataVerifier {
        bool VerifyData() override { return false; }
        bool AskKeepInstalledVersion() override { return true; }
    } verifier;
    testsupport::TempDir dir;
    TcNullPatchExecutorView view;
    TcRunLog log(view, (dir / "patch.pdt.out").string());
    TcRunRecorder recorder;
    TcVerifiedEngineProgress progress(std::make_shared<testsupport::RecordingSink>(), log, recorder,
                                      verifier);
    // The cast starts from IProgressUpdater, the type the engine holds.
    auto* found = dynamic_cast<IDataVerifier*>(static_cast<IProgressUpdater*>(&progress));
    ASSERT_NE(found, nullptr);
    EXPECT_FALSE(found->VerifyData());
    EXPECT_TRUE(found->AskKeepInstalledVersion());
}

} // namespace
