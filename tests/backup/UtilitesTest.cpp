// The service and file utilities the backup stands on, and the backup's own arithmetic and
// archive error messages: no database needed.
#include "SharedCode6/Class/cBadArchivHandler.h"
#include "SharedCode6/Class/cDBBackup.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "tests/backup/BackupSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// ExecAndWait splits the command line into words and runs the program directly, answering its exit
// code; a program that cannot start gives -1.
TEST(ExecAndWait, AnswersTheExitCodeWithoutAShell) {
    std::vector<int32_t> calls;
    EXPECT_EQ(ExecAndWait("sh -c 'exit 7'", [&](int32_t n) { calls.push_back(n); }), 7);
    // The progress callback is called exactly once here, with 100.
    EXPECT_EQ(calls, std::vector<int32_t>{100});
    // Metacharacters are words, not a pipeline: "true" gets them as arguments.
    EXPECT_EQ(ExecAndWait("true | false; exit 3"), 0);
    EXPECT_EQ(ExecAndWait("/no/such/program"), -1);
}

// Standard output and standard error go into one list of lines in the order written, and a last
// line with no newline, as printf leaves it, is kept.
TEST(ExecAndCapture, CollectsOutputAndErrorsAsLines) {
    std::vector<std::string> lines;
    std::vector<int32_t> calls;
    EXPECT_EQ(ExecAndCapture("sh -c 'echo one; echo two >&2; printf three'", &lines,
                             [&](int32_t n) { calls.push_back(n); }),
              0);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
    // Progress starts at 0 and ends at 100.
    EXPECT_EQ(calls.front(), 0);
    EXPECT_EQ(calls.back(), 100);
    lines.clear();
    // Unlike ExecAndWait, a non-zero exit answers -1 rather than the code, yet the output already
    // written is still collected.
    EXPECT_EQ(ExecAndCapture("sh -c 'echo failed; exit 2'", &lines, {}), -1);
    EXPECT_EQ(lines, std::vector<std::string>{"failed"});
    EXPECT_EQ(ExecAndCapture("/no/such/program", &lines, {}), -1);
    // The lines pointer must not be null; a null one fails the internal check.
    EXPECT_THROW(ExecAndCapture("true", nullptr, {}), pr::EInternalCheck);
}

// The service as its status command answers: 0 running, 3 stopped, anything else unknown.
struct ServiceCase {
    const char* name;
    int status;
    bool canStart, canStop;
    // What IsServiceInState writes to its out-parameter: 0 for a known state, otherwise the status
    // command's own exit code.
    int32_t errorCode;
};

void PrintTo(const ServiceCase& c, std::ostream* os) {
    *os << c.name;
}

class ServiceState : public testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceState, ModesFollowTheStatusCommand) {
    const ServiceCase& c = GetParam();
    TempDir dir;
    const std::string marker = (dir / "ran").string();
    // The registry gives the server key three commands; start and stop append a line naming the
    // service to the marker file, so the test sees which of them ran.
    testsupport::WriteFile(dir / "registry.ini",
                           std::string("[") + backuptest::kServerKey + "]\n" +
                               "SERVICE_STATUS=sh -c 'exit " + std::to_string(c.status) +
                               "'\nSERVICE_START=sh -c 'echo start %s >> " + marker +
                               "'\nSERVICE_STOP=sh -c 'echo stop %s >> " + marker + "'\n");
    ScopedEnv registry("PATCHRUNNER_REGISTRY", (dir / "registry.ini").string());
    // Starts at -5 so the test sees the call overwrite it, even with 0.
    int32_t code = -5;
    EXPECT_EQ(IsServiceInState(backuptest::kServerKey, "db", kServiceCanStart, &code), c.canStart);
    EXPECT_EQ(code, c.errorCode);
    // The out-parameter may be left out.
    EXPECT_EQ(IsServiceInState(backuptest::kServerKey, "db", kServiceCanStop), c.canStop);
    // Each command runs only from the state it leaves.
    EXPECT_EQ(StartServiceByNet(backuptest::kServerKey, "my db"), c.canStart);
    EXPECT_EQ(StopServiceByNet(backuptest::kServerKey, "my db"), c.canStop);
    const std::string ran = fs::exists(marker) ? testsupport::ReadFile(marker) : "";
    EXPECT_EQ(ran,
              std::string(c.canStart ? "start my db\n" : "") + (c.canStop ? "stop my db\n" : ""));
    // 48 is not a mode the function accepts, so it fails the internal check.
    EXPECT_THROW(IsServiceInState(backuptest::kServerKey, "db", 48), pr::EInternalCheck);
}

// Exit 4 is neither running nor stopped: both modes are refused and 4 comes back as the error
// code.
INSTANTIATE_TEST_SUITE_P(Statuses, ServiceState,
                         testing::Values(ServiceCase{"Running", 0, false, true, 0},
                                         ServiceCase{"Stopped", 3, true, false, 0},
                                         ServiceCase{"NoSuchCluster", 4, false, false, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileUtilities, TempFolderSizesAndName) {
    {
        ScopedEnv temp("TEMP", "/srv/tmp/");
        // A trailing slash on TEMP is dropped or kept according to the flag.
        EXPECT_EQ(GetTempFolder(false), "/srv/tmp");
        EXPECT_EQ(GetTempFolder(true), "/srv/tmp/");
    }
    {
        // An empty TEMP counts as unset, so TMPDIR is used and the slash is added.
        ScopedEnv temp("TEMP", "");
        ScopedEnv tmpdir("TMPDIR", "/var/tmp");
        EXPECT_EQ(GetTempFolder(true), "/var/tmp/");
    }
    TempDir dir;
    testsupport::WriteFile(dir / "five", "12345");
    EXPECT_EQ(GetFileSizeByName((dir / "five").string()), 5u);
    // A missing file and a folder both give 0 rather than failing.
    EXPECT_EQ(GetFileSizeByName((dir / "missing").string()), 0u);
    EXPECT_EQ(GetFileSizeByName(dir.path().string()), 0u) << "a folder has no size of its own";
    // Zeroed, with one byte kept free, so the name stays terminated even if gethostname truncates
    // it.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(GetLocalComputerName(), host);
}

// The size estimate, file by file as the Part's examples count them, and past 4 GB without
// wrapping into a small figure.
TEST(BackupSize, EstimateAndFreeSpaceRule) {
    TempDir dir;
    const std::pair<uint64_t, uint64_t> files[] = {
        {1, 4}, {1048576, 5}, {10485760, 14}, {734003200, 704}, {(4ull << 30) + 1, 4100}};
    // For one file the expected figure is its whole mebibytes plus 4: 1048576 bytes give 1 + 4 =
    // 5, and 4 GiB + 1 byte give 4096 + 4 = 4100 rather than a wrapped 32-bit value.
    for (const auto& [bytes, mb] : files) {
        const fs::path file = dir / std::to_string(bytes);
        testsupport::WriteFile(file, "");
        fs::resize_file(file, bytes); // sparse
        EXPECT_EQ(EstimateArchiveSizeMB({file.string()}), mb) << bytes;
    }
    // A folder and a missing file add nothing: both lists estimate the same 4 as the one-byte file
    // alone.
    EXPECT_EQ(EstimateArchiveSizeMB({(dir / "1").string(), dir.path().string()}), 4u);
    // A file the running server removed since the walk.
    EXPECT_EQ(EstimateArchiveSizeMB({(dir / "1").string(), (dir / "missing").string()}), 4u);
    // An empty list fails the internal check.
    EXPECT_THROW(EstimateArchiveSizeMB({}), pr::EInternalCheck);

    struct SpaceCase {
        uint64_t size, free;
        const char* refusal;
    };
    // The cases fit a need of size / 6 + 1 in integer division: 600 needs 101, so 100 free is
    // refused, while 599 needs 100; the last case needs 2^32 + 1 and passes with exactly that,
    // past 32 bits.
    const SpaceCase cases[] = {
        {599, 100, nullptr},
        {600, 101, nullptr},
        {600, 100,
         "Не вистачає місця на диску для створення файлу копії\r\nНеобхідно: 101Mb\r\n"
         "Доступно: 100Mb"},
        {4, 1, nullptr},
        {4, 0,
         "Не вистачає місця на диску для створення файлу копії\r\nНеобхідно: 1Mb\r\n"
         "Доступно: 0Mb"},
        {6ull << 32, (1ull << 32) + 1, nullptr}};
    for (const SpaceCase& c : cases) {
        std::string message;
        EXPECT_EQ(IsEnoughSpaceForArchive(c.size, c.free, message), c.refusal == nullptr)
            << c.size << " " << c.free;
        // A refusal names what is needed and what is free; an accepted size leaves the message
        // empty.
        EXPECT_EQ(message, c.refusal ? c.refusal : "");
    }
    std::string message;
    // A size of 0 fails the internal check.
    EXPECT_THROW(IsEnoughSpaceForArchive(0, 100, message), pr::EInternalCheck);
}

// Names each archive file by its index, so a CRC failure reported after the reference is set shows
// that name instead of the index message.
class NamingReference : public IArchivFileReference {
  public:
    void GetArchivFileName(uint64_t index, std::string& name) override {
        name = "srv/data/base/" + std::to_string(index);
    }
};

// The handler collects skipped files, bad CRCs and incomplete-zip modes; ReportErrors adds one
// error with a section per list, entries quoted and comma-separated.
TEST(BadArchivHandler, OneMessageWithEveryList) {
    TcBadArchivHandler handler;
    backuptest::TRecordingParams params;
    handler.ReportErrors(params);
    EXPECT_TRUE(params.Errors.empty()) << "nothing to report before an error";
    handler.DoSkippingFile("/srv/data/a", TSkipReason::Open);
    handler.DoSkippingFile("/srv/my data/b", TSkipReason::Create);
    handler.DoSkippingFile("/srv/data/c", TSkipReason::Other);
    handler.DoBadCRC(3);
    NamingReference reference;
    // CRC 3 came before this, so it keeps the index message; only CRC 4 takes the reference's
    // name, unquoted.
    handler.SetArchivFileReference(&reference);
    handler.DoBadCRC(4);
    handler.DoInCompleteZip(TIncompleteZipMode::MissingParts);
    handler.DoInCompleteZip(TIncompleteZipMode::Damaged);
    handler.DoInCompleteZip(TIncompleteZipMode::NotZip);
    handler.ReportErrors(params);
    ASSERT_EQ(params.Errors.size(), 1u);
    EXPECT_EQ(
        params.Errors[0],
        "Помилка при створенні архівного файлу\r\nПропущені файли:\r\n\"/srv/data/a - "
        "помилка при спробі відкрити.\",\"/srv/my data/b - помилка при створенні.\","
        "\"/srv/data/c - інша помилка.\"\r\nНевірна контрольна сума:\r\n\"Помилка в файлі "
        "архіву з індексом 3\",srv/data/base/4\r\nНесподіваний кінець файла:\r\n\"Не знайдено "
        "всіх файлів архіву\",\"Файл архіву неповний\",\"Файл архіву має не zip-формат\"");
    handler.Clear();
    EXPECT_TRUE(handler.Skipped().empty());
    // Clear empties the lists, yet HasError stays true.
    EXPECT_TRUE(handler.HasError()) << "clearing the lists keeps the flag";
}

} // namespace
