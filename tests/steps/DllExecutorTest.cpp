/*
 * Tests the executor that runs an update step holding a shared library. Each step's bytes are
 * written to a file in the executor's work folder, loaded, and its IsUpdateComplete export is
 * called with the session's logon. SetUp resets the shared script runner and gives it a session
 * that is never connected. It also points PR_UPDATE_RECORD at a temp file, where the test
 * libraries write the logon they got, and then creates the executor. Run sends a library file, or
 * bytes that are no library, through a memory stream. Results are read from Execute's answer, the
 * ErrLog text and the work folder.
 */
#include "runner/steps/cDllExecutor.h"

#include "SharedCode6/Lib/libDOA.h"
#include "platform/core/Error.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The password mixes ASCII and Cyrillic, so the check that it never reaches a log also covers a
// multi-byte text.
const std::string kPassword = "s3cret-Пароль";

class DllExecutorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Released first so that a runner left by an earlier test brings none of its logs or its
        // session into this one.
        ReleaseOraScript();
        // The empty third text must reach the library as null, as
        // PassesTheSessionLogonWithNullForEmptyTexts checks.
        session.SetLogon("app_user", kPassword, "");
        GetOraScript().SetSession(&session);
        ::setenv("PR_UPDATE_RECORD", (temp / "record.txt").c_str(), 1);
        // Created last, once the session and the record path are in place.
        executor = CreateExecutor<TcDllExecutor>();
    }
    void TearDown() override {
        // The executor goes first: destroying it removes its work folder, and that happens before
        // the runner it logs to is released.
        executor.reset();
        ::unsetenv("PR_UPDATE_RECORD");
        ReleaseOraScript();
    }

    // The cast holds only because SetUp always creates a TcDllExecutor.
    TcDllExecutor& Dll() { return static_cast<TcDllExecutor&>(*executor); }

    bool Run(const std::string& libraryFile, const std::string& stepName) {
        // An empty libraryFile gives plain text, which drives the not_loadable case.
        stream.Memory = libraryFile.empty() ? std::string("this is not a shared object")
                                            : testsupport::ReadFile(libraryFile);
        return executor->Execute({&stream, stepName});
    }

    // Every log item of the run, for checks that hold for all of them.
    std::string AllLogs() {
        std::string text;
        GetErrLogText(text);
        std::string exec;
        GetExecLogText(exec);
        return text + exec;
    }

    testsupport::TempDir temp;
    TOracleSessionEx session; // the library is given its logon, never connected
    TMemoryStream stream;
    TcExecutorPtr executor;
};

// One library, the answer Execute must give for it, and the ErrLog line it must leave.
struct LibraryCase {
    const char* title;
    const char* library; // empty: bytes that are no shared object
    bool answer;
    const char* error; // the ErrLog line, %s being the step's name; empty for none
};

class DllExecutorCases : public DllExecutorTest,
                         public ::testing::WithParamInterface<LibraryCase> {};

TEST_P(DllExecutorCases, CallsTheLibrary) {
    const LibraryCase& c = GetParam();
    const std::string step = "Upd1.0.0.4\\070_update.dll";
    EXPECT_EQ(Run(c.library, step), c.answer);

    std::string errors;
    GetErrLogText(errors);
    const std::string error = c.error;
    EXPECT_EQ(errors, error.empty() ? ""
                                    : error.substr(0, error.find("%s")) + step +
                                          error.substr(error.find("%s") + 2) + "\r\n");
    // The file goes only after a call that answered true.
    EXPECT_EQ(fs::exists(Dll().WorkDir() + "070_update.dll"), !c.answer);
    // The path is the work folder plus the part of the step name after the last backslash,
    // whatever the answer was.
    EXPECT_EQ(Dll().GetLibraryPath(), Dll().WorkDir() + "070_update.dll");
    EXPECT_EQ(AllLogs().find(kPassword), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, DllExecutorCases,
    ::testing::Values(
        LibraryCase{"answers_true", PR_UPDATE_TRUE, true, ""},
        LibraryCase{"answers_false", PR_UPDATE_FALSE, false,
                    "Функція \"IsUpdateComplete\" бібліотеки\r\n\"%s\" відпрацювала невірно"},
        LibraryCase{"missing_export", PR_UPDATE_NOEXPORT, false,
                    "В бібліотеці \"%s\"\r\nнемає функції \"IsUpdateComplete\""},
        LibraryCase{"not_loadable", "", false, "Не вдалося завантажити бібліотеку \"%s\""}),
    [](const auto& info) { return std::string(info.param.title); });

// The first logon has an empty database text, and the second has an empty user and password. The
// recording library writes each null it receives as "(null)".
TEST_F(DllExecutorTest, PassesTheSessionLogonWithNullForEmptyTexts) {
    ASSERT_TRUE(Run(PR_UPDATE_TRUE, "Upd1\\a.dll"));
    EXPECT_EQ(testsupport::ReadFile(temp / "record.txt"), "app_user\n" + kPassword + "\n(null)\n");

    session.SetLogon("", "", "appdb");
    ASSERT_TRUE(Run(PR_UPDATE_TRUE, "Upd1\\a.dll"));
    EXPECT_EQ(testsupport::ReadFile(temp / "record.txt"), "(null)\n(null)\nappdb\n");
}

TEST_F(DllExecutorTest, SameNameInAnotherFolderReplacesTheLeftOverFile) {
    // A false answer leaves lib.dll behind; the next step of the same name overwrites it, and its
    // true answer removes it.
    EXPECT_FALSE(Run(PR_UPDATE_FALSE, "Upd1.0.0.4\\lib.dll"));
    EXPECT_TRUE(fs::exists(Dll().WorkDir() + "lib.dll"));
    EXPECT_TRUE(Run(PR_UPDATE_TRUE, "Upd1.0.0.5\\lib.dll"));
    EXPECT_FALSE(fs::exists(Dll().WorkDir() + "lib.dll"));
}

TEST_F(DllExecutorTest, ALibraryThatStayedLoadedIsNotTakenForTheNextOfItsName) {
    // The NODELETE library stays mapped after its step.
    EXPECT_TRUE(Run(PR_UPDATE_NODELETE, "Upd1.0.0.4\\stays.dll"));
    // Loaded by name, the first library would answer true for this one.
    EXPECT_FALSE(Run(PR_UPDATE_FALSE, "Upd1.0.0.5\\stays.dll"));
    std::string errors;
    GetErrLogText(errors);
    // The second file at the same path must fail as not loadable instead of reaching the library
    // that is still mapped.
    EXPECT_EQ(errors, "Не вдалося завантажити бібліотеку \"Upd1.0.0.5\\stays.dll\"\r\n");
}

TEST_F(DllExecutorTest, ExceptionOfTheLibraryEndsTheStepAfterUnloading) {
    try {
        // The library's exception comes out of Execute as pr::Error.
        Run(PR_UPDATE_THROWS, "Upd1\\throws.dll");
        ADD_FAILURE() << "no exception";
    } catch (const pr::Error& e) {
        EXPECT_STREQ(e.what(), "the update library failed");
    }
    const std::string path = Dll().WorkDir() + "throws.dll";
    // The library is unloaded even on an exception, but its file stays, since only a true answer
    // removes it.
    EXPECT_EQ(testsupport::ReadFile("/proc/self/maps").find(path), std::string::npos);
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(DllExecutorTest, FileThatCannotBeCreatedIsLogged) {
    // A folder in the file's place makes the write fail; the step still answers true, and the
    // failure is logged with the path.
    fs::create_directory(Dll().WorkDir() + "busy.dll");
    EXPECT_TRUE(Run(PR_UPDATE_TRUE, "Upd1\\busy.dll"));
    std::string errors;
    GetErrLogText(errors);
    EXPECT_EQ(errors.rfind("Cannot create file " + Dll().WorkDir() + "busy.dll: ", 0), 0u)
        << errors;
}

TEST_F(DllExecutorTest, TextStepIsLeftAlone) {
    TStringStream text{"select 1;"};
    // A text stream is not a library step: it answers true, logs nothing and writes no file.
    EXPECT_TRUE(executor->Execute({&text, "Upd1\\a.dll"}));
    EXPECT_EQ(AllLogs(), "");
    // Nothing but the record of the process that made the folder.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(Dll().WorkDir()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"run.pid"});
}

TEST_F(DllExecutorTest, WorkDirIsPrivateAndRemovedWithTheExecutor) {
    const std::string dir = Dll().WorkDir();
    // WorkDir ends in '/', so step file names can be appended to it directly.
    ASSERT_EQ(dir.back(), '/');
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(Run(PR_UPDATE_FALSE, "Upd1\\left.dll"));
    executor.reset();
    // The folder goes with the executor even while a left-over file is still inside it.
    EXPECT_FALSE(fs::exists(dir));
}

} // namespace
