// Opening packages: real encrypted packages made with the builder's library.
#include "runner/package/cRunnerPath.h"

#include "runner/driver/cDirPriorityTable.h"
#include "tests/package/PackageFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace packagetest;
using testsupport::ReadFile;
using testsupport::TempDir;

// Each runner opens into the shared reader_, which the tests inspect after a success or a refusal.
class RunnerPathOpen : public testing::Test {
  protected:
    // Opens the package into reader_.
    std::unique_ptr<TcRunnerPath> Open(const std::filesystem::path& package,
                                       const std::string& secret = kSecret) {
        return std::make_unique<TcRunnerPath>(&reader_, progress_, connection_, secret,
                                              package.string());
    }

    // Opening fails with the message, and neither the caller's reader, the package file nor
    // the folder beside it change.
    void ExpectRefused(const std::filesystem::path& package, const std::string& message,
                       const std::string& secret = kSecret) {
        // Snapshots the package bytes and the number of entries in dir_, where the package lies,
        // so after a refusal nothing written, unpacked or left behind goes unnoticed.
        const std::string before = ReadFile(package);
        const auto files = std::distance(std::filesystem::directory_iterator(dir_.path()), {});
        EXPECT_EQ(ErrorMessage([&] { Open(package, secret); }), message);
        EXPECT_FALSE(reader_.has_value());
        EXPECT_EQ(ReadFile(package), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), files);
    }

    TempDir dir_;
    std::optional<pr::zip::Reader> reader_;
    std::shared_ptr<RecordingSink> progress_ = std::make_shared<RecordingSink>();
    // connection_ copies host_'s connection, so host_ must stay declared first: members are
    // initialized in declaration order.
    TestHost host_{"app", "x"};
    std::shared_ptr<IParamServerConnection> connection_ = host_.connection;
};

// The padded type " 2 " reads as mode 2 and the main module list loses its blanks.
// GetTargetVersion is the default range end 1.0.0.5. GetSettingText follows a path of element
// names and gives "" when the path is absent.
TEST_F(RunnerPathOpen, ReadsTheSettingsAndHandsTheParametersOver) {
    Settings settings;
    settings.type = " 2 ";
    settings.module = "KADRY";
    settings.mainModule = " 1.0.0.1 , 1.0.0.2 ";
    const auto package = BuildPackageFile(
        dir_, {{"Init.ini", settings.Xml()}, {"Upd1.0.0.1/010_a.sql", "select 1;"}});
    auto runner = Open(package);
    ASSERT_TRUE(reader_.has_value());
    EXPECT_EQ(runner->UpdateMode(), 2);
    EXPECT_EQ(runner->MainModule(), "1.0.0.1,1.0.0.2");
    EXPECT_EQ(runner->GetTargetVersion(), "1.0.0.5");
    EXPECT_EQ(runner->GetSettingText({"VERSION", "RANGE", "BEGIN"}), "1.0.0.0");
    EXPECT_EQ(runner->GetSettingText({"NOT_THERE", "EITHER"}), "");
    EXPECT_EQ(runner->GetLastMessage(), "");
    EXPECT_FALSE(runner->HasErrors());

    TParamStruct params;
    params.CurrentVersion = "untouched";
    // GetParams returns how many requested items it filled, 5 here, and leaves unrequested ones
    // such as CurrentVersion alone.
    EXPECT_EQ(runner->GetParams({TParamItem::Settings, TParamItem::Archive,
                                 TParamItem::SettingsFileName, TParamItem::ProgramName,
                                 TParamItem::TargetVersion},
                                params),
              5);
    // Archive is the address of the caller's own reader.
    EXPECT_EQ(params.Archive, &*reader_);
    EXPECT_EQ(params.CurrentVersion, "untouched");
    EXPECT_EQ(params.SettingsFileName, "Init.ini");
    EXPECT_EQ(params.ProgramName, "KADRY"); // mode 2 names the module
    EXPECT_EQ(params.TargetVersion, "1.0.0.5");
    ASSERT_TRUE(params.Settings.has_value());
    TcDirPriorityTable table;
    table.Build(*params.Settings);
    // The default ALGORITHM gives TABLES priority 20.
    EXPECT_EQ(table.GetPriority("TABLES"), 20);
    EXPECT_EQ(reader_->Read(reader_->Entries().at(1).index), "select 1;");
}

// With no type the package is in main program mode: Module and MainModule read empty although set,
// and the program name is QLAV.
TEST_F(RunnerPathOpen, MainProgramModeIgnoresTheModuleAndNamesTheProgram) {
    Settings settings;
    settings.module = "KADRY";
    settings.mainModule = "1.0.0.1";
    settings.algorithm.clear(); // without ALGORITHM every directory has priority 0
    auto runner = Open(BuildPackageFile(dir_, {{"Init.ini", settings.Xml()}}));
    EXPECT_EQ(runner->Module(), "");
    EXPECT_EQ(runner->MainModule(), "");
    TParamStruct params;
    EXPECT_EQ(runner->GetParams({TParamItem::ProgramName, TParamItem::Settings}, params), 2);
    EXPECT_EQ(params.ProgramName, "QLAV");
    TcDirPriorityTable table;
    table.Build(*params.Settings);
    EXPECT_EQ(table.GetPriority("ANYTHING"), 0);
}

// The settings file is the first .ini entry, in whatever folder, and names come back with
// backslashes.
TEST_F(RunnerPathOpen, TakesTheFirstIniEntryWhereverItLies) {
    Settings settings;
    settings.progVerParamName = "FROM_THE_VERSION_FOLDER";
    auto runner = Open(BuildPackageFile(
        dir_, {{"Upd1.0.0.1/Init.ini", settings.Xml()}, {"Upd1.0.0.2/other.INI", "not xml"}}));
    EXPECT_EQ(runner->SettingsFileName(), "Upd1.0.0.1\\Init.ini");
    EXPECT_EQ(runner->ProgVerParamName(), "FROM_THE_VERSION_FOLDER");

    // Here the first .ini entry is not XML, so opening fails naming it, and reader_ keeps the
    // package opened before: a refused open leaves the caller's reader as it was.
    TempDir other;
    const auto package = WriteEncryptedZip(
        other, {{"Upd1.0.0.1/setup.ini", "[Section]\r\nKey=1\r\n"}, {"Init.ini", settings.Xml()}});
    EXPECT_TRUE(ErrorMessage([&] { Open(package); })
                    .starts_with("Файл налаштувань пакету \"Upd1.0.0.1\\setup.ini\" "
                                 "пошкоджено:\r\nXML error at "));
    ASSERT_TRUE(reader_.has_value()); // still the package opened first
    EXPECT_EQ(reader_->Entries().front().name, "Upd1.0.0.1\\Init.ini");
}

TEST_F(RunnerPathOpen, RefusesAWrongPasswordAndADamagedArchive) {
    const auto package = BuildPackageFile(dir_, {{"Init.ini", Settings().Xml()}});
    // In Ukrainian, and naming no file of the run folder, where the package lies. The
    // encryption checks a password by one byte: one wrong password in 256 passes it, and the
    // settings then read as garbage, which is told as such.
    const std::string wrong =
        "Пакет модифікації не розшифровується паролем, заданим у параметрах модифікації.";
    const std::string garbage = "Файл \"Init.ini\" пакету модифікації не читається: пакет "
                                "пошкоджено або пароль у параметрах модифікації невірний.";
    // Across three wrong secrets at least one must be told as a wrong password, since each passes
    // the one-byte check with a chance of one in 256.
    int toldWrong = 0;
    for (const char* secret : {"WRONG1", "WRONG2", "WRONG3"}) {
        const std::string message = ErrorMessage([&] { Open(package, secret + kSecret); });
        EXPECT_TRUE(message == wrong || message == garbage) << message;
        toldWrong += message == wrong;
        EXPECT_FALSE(reader_.has_value());
    }
    EXPECT_GT(toldWrong, 0);
    // With more entries than the settings, their headers tell a wrong password every time.
    TempDir larger;
    const auto fuller = BuildPackageFile(larger, {{"Init.ini", Settings().Xml()},
                                                  {"Upd1.0.0.1/a.sql", "select 1;"},
                                                  {"Upd1.0.0.1/b.sql", "select 2;"},
                                                  {"Upd1.0.0.1/c.sql", "select 3;"}});
    // Forty wrong secrets on the fuller package must all be told as a wrong password.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(ErrorMessage([&] { Open(fuller, "WRONG" + std::to_string(i) + kSecret); }), wrong);

    std::string bytes = ReadFile(package);
    // XOR with 0x55 flips bits of the byte a third of the way in. The message must name Init.ini
    // but not the package's folder.
    bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 0x55);
    TempDir damagedDir;
    testsupport::WriteFile(damagedDir / "patch.pdt", bytes);
    const std::string damaged = ErrorMessage([&] { Open(damagedDir / "patch.pdt"); });
    EXPECT_NE(damaged.find("Init.ini"), std::string::npos) << damaged;
    EXPECT_EQ(damaged.find(damagedDir.path().string()), std::string::npos) << damaged;
    EXPECT_FALSE(reader_.has_value());

    // Without its last 30 bytes the archive's contents cannot be read at all.
    testsupport::WriteFile(damagedDir / "cut.pdt", bytes.substr(0, bytes.size() - 30));
    EXPECT_EQ(ErrorMessage([&] { Open(damagedDir / "cut.pdt"); }),
              "Пакет модифікації пошкоджено: його зміст не читається.");
    EXPECT_FALSE(reader_.has_value());
}

// The constructor checks each required argument and refuses it with its own text; a null progress
// sink gives a bare assertion failure. No refusal touches reader_.
TEST_F(RunnerPathOpen, ChecksItsArguments) {
    const auto package = BuildPackageFile(dir_, {{"Init.ini", Settings().Xml()}});
    EXPECT_EQ(ErrorMessage([&] { TcRunnerPath(nullptr, progress_, connection_, kSecret, package); }),
              "TcRunnerPath.Create: not Assigned(AzpExtract)\r\n");
    EXPECT_EQ(ErrorMessage([&] { TcRunnerPath(&reader_, progress_, connection_, kSecret, ""); }),
              "TcRunnerPath.Create: AArchivName = ''\r\n");
    EXPECT_EQ(ErrorMessage([&] { TcRunnerPath(&reader_, progress_, connection_, "", package); }),
              "TcRunnerPath.Create: APasswod = ''\r\n");
    EXPECT_EQ(ErrorMessage([&] { TcRunnerPath(&reader_, progress_, nullptr, kSecret, package); }),
              "TcRunnerPath.Create: not Assigned( AIParamServerConnection ) \r\n");
    EXPECT_EQ(ErrorMessage([&] { TcRunnerPath(&reader_, nullptr, connection_, kSecret, package); }),
              "Assertion failure");
    EXPECT_FALSE(reader_.has_value());
}

// ---- settings files that are refused ----

struct BadSettings {
    std::string name;
    std::function<void(Settings&)> change;
    std::string message;
};

void PrintTo(const BadSettings& c, std::ostream* out) {
    *out << c.name;
}

class RunnerPathRefuses : public RunnerPathOpen, public testing::WithParamInterface<BadSettings> {};

// Each case changes the default settings and adds a script under TABLES; opening must fail with
// exactly its message and leave no trace.
TEST_P(RunnerPathRefuses, TheSettingsWithTheirMessage) {
    Settings settings;
    GetParam().change(settings);
    ExpectRefused(BuildPackageFile(dir_, {{"Init.ini", settings.Xml()},
                                          {"Upd1.0.0.1/TABLES/010_t.sql", "select 1;"}}),
                  GetParam().message);
}

// A version refused by the format check is quoted as written, followed by CRLF.
std::string BadVersion(const std::string& text) {
    return "\"" + text + "\" - невірний формат номера версії.\r\n";
}

std::string NoHandler(const std::string& mode) {
    return "Для данного режима обновления \"" + mode + "\"\r\nобработчик не предусмотрен\r\n";
}

// Replaces the whole ALGORITHM element with the given inner XML.
std::function<void(Settings&)> Algorithm(const std::string& inside) {
    return [inside](Settings& s) { s.algorithm = "<ALGORITHM>" + inside + "</ALGORITHM>"; };
}

// Common start of the bad TABLES priority message; each case appends its value and CRLF.
const std::string kBadPriority = "Приоритет директории \"\\VER_DIR\\TABLES\" задан в недопустимом "
                                 "формате: ";

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerPathRefuses,
    testing::Values(
        BadSettings{"TypeFour", [](Settings& s) { s.type = "4"; }, NoHandler("4")},
        BadSettings{"TypeZero", [](Settings& s) { s.type = "0"; }, NoHandler("0")},
        BadSettings{"TypeOne", [](Settings& s) { s.type = "1"; }, NoHandler("1")},
        BadSettings{"TypeAboveAByte", [](Settings& s) { s.type = "258"; }, NoHandler("258")},
        BadSettings{"TypeNotANumber", [](Settings& s) { s.type = "three"; },
                    "Файл налаштувань пакету \"Init.ini\" пошкоджено: тип оновлення \"three\" не є "
                    "цілим числом."},
        BadSettings{"TypeWithElements", [](Settings& s) { s.type = "<A>3</A>"; },
                    "Файл налаштувань пакету \"Init.ini\" пошкоджено:\r\nElement does not contain "
                    "a single text node"},
        BadSettings{"BeginTwoDigits", [](Settings& s) { s.begin = "1.0.0.10"; },
                    BadVersion("1.0.0.10")},
        BadSettings{"BeginThreeParts", [](Settings& s) { s.begin = "1.0.5"; }, BadVersion("1.0.5")},
        BadSettings{"BeginLetter", [](Settings& s) { s.begin = "1.a.0.5"; }, BadVersion("1.a.0.5")},
        BadSettings{"EndMissing", [](Settings& s) { s.end = ""; }, BadVersion("")},
        BadSettings{"BeginBeforeEnd",
                    [](Settings& s) {
                        s.begin = "x";
                        s.end = "y";
                    },
                    BadVersion("x")},
        BadSettings{"NoVersionSettingName", [](Settings& s) { s.progVerParamName = ""; },
                    "Не задано имя параметра, который отвечает за номер версии\r\n"},
        BadSettings{"DuplicateDirectory",
                    Algorithm("<VER_DIR MASK=\"*\"><TABLES>1</TABLES><TABLES>2</TABLES></VER_DIR>"),
                    "Директория \"\\VER_DIR\\TABLES\" в настроечном файле задана больше 1-го "
                    "раза\r\n"},
        BadSettings{"PriorityLetters",
                    Algorithm("<VER_DIR MASK=\"*\"><TABLES>abc</TABLES></VER_DIR>"),
                    kBadPriority + "abc\r\n"},
        BadSettings{"PriorityReserved",
                    Algorithm("<VER_DIR MASK=\"*\"><TABLES>-20000</TABLES></VER_DIR>"),
                    kBadPriority + "-20000\r\n"},
        BadSettings{"PriorityEmpty", Algorithm("<VER_DIR MASK=\"*\"><TABLES></TABLES></VER_DIR>"),
                    kBadPriority + "\r\n"},
        BadSettings{"AlgorithmOnlyAComment", Algorithm("<!-- nothing -->"), "Assertion failure"},
        BadSettings{"VerDirWithoutMask", Algorithm("<VER_DIR><TABLES>1</TABLES></VER_DIR>"),
                    "Assertion failure"}),
    [](const testing::TestParamInfo<BadSettings>& info) { return info.param.name; });

// Three refusals: no settings file, an empty Init.ini, and XML with mismatched tags, whose message
// quotes the parser's line and reason.
TEST_F(RunnerPathOpen, RefusesAPackageWithoutOrWithAnEmptySettingsFile) {
    ExpectRefused(WriteEncryptedZip(dir_, {{"Upd1.0.0.1/010_a.sql", "select 1;"}}),
                  "Файл настроек в пакете не найден\r\n");
    ExpectRefused(WriteEncryptedZip(dir_, {{"Init.ini", ""}}), "Файл настроек не заполнен\r\n");
    ExpectRefused(
        WriteEncryptedZip(dir_, {{"Init.ini", "<SETTINGS><TYPE>3</SETTINGS>"}}),
        "Файл налаштувань пакету \"Init.ini\" пошкоджено:\r\nXML error at line 1: Opening "
        "and ending tag mismatch: TYPE line 1 and SETTINGS");
}

} // namespace
