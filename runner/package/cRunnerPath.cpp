#include "runner/package/cRunnerPath.h"

#include "SharedCode6/Lib/libDOA.h"
#include "SharedCode6/Lib/uOracleDOA.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/Error.h"
#include "platform/core/InternalCheck.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"
#include "platform/xml/Error.h"
#include "platform/zip/Error.h"
#include "runner/driver/cAlgorithmPatch.h"
#include "runner/driver/cDirPriorityTable.h"
#include "runner/driver/uMethod.h"
#include "runner/driver/uVersionRecords.h"
#include "runner/steps/cTEZExecutor.h"

#include <algorithm>
#include <optional>

namespace {

const std::string kVersionPattern = "[0-99].[0-99].[0-99].[0-99]";
const std::string kNoVersion = "0.0.0.0";

// What the user is told when the package cannot be read. The package lies in the run's folder,
// which is gone when the message is read: no message names it.
const char* const kDamagedPackage = "Пакет модифікації пошкоджено: його зміст не читається.";
const char* const kWrongPassword =
    "Пакет модифікації не розшифровується паролем, заданим у параметрах модифікації.";
const char* const kUnreadableSettings =
    "Файл \"%s\" пакету модифікації не читається: пакет пошкоджено або пароль у параметрах "
    "модифікації невірний.";
const char* const kDamagedEntry = "Файл \"%s\" пакету модифікації не читається: пакет пошкоджено.";
const char* const kBadSettings = "Файл налаштувань пакету \"%s\" пошкоджено:\r\n%s";
const char* const kBadUpdateMode =
    "Файл налаштувань пакету \"%s\" пошкоджено: тип оновлення \"%s\" не є цілим числом.";

pr::zip::Reader OpenPackage(const std::string& file) {
    try {
        return pr::zip::Reader::OpenFile(file);
    } catch (const pr::zip::Error&) {
        throw pr::zip::Error(kDamagedPackage);
    }
}

bool IsSettingsEntry(const pr::zip::Entry& entry) {
    return !entry.IsFolder() && entry.name.size() >= 4 &&
           pr::text::UpperAscii(entry.name.substr(entry.name.size() - 4)) == ".INI";
}

// Every algorithm the factory makes is the one driver.
TcAlgorithmPatch* Driver(const std::shared_ptr<IAlgorithmExecutor>& algorithm) {
    return dynamic_cast<TcAlgorithmPatch*>(algorithm.get());
}

std::string WithoutBlanks(std::string text) {
    std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
    return text;
}

} // namespace

TcRunnerPath::TcRunnerPath(std::optional<pr::zip::Reader>* AzpExtract,
                           std::shared_ptr<IProgressUpdater> progress,
                           std::shared_ptr<IParamServerConnection> AIParamServerConnection,
                           const std::string& APasswod, const std::string& AArchivName)
    : versionPattern_(kVersionPattern), connection_(std::move(AIParamServerConnection)),
      progress_(std::move(progress)) {
    pr::InternalCheck(AzpExtract != nullptr, "TcRunnerPath.Create: not Assigned(AzpExtract)\r\n");
    pr::InternalCheck(!AArchivName.empty(), "TcRunnerPath.Create: AArchivName = ''\r\n");
    pr::InternalCheck(!APasswod.empty(), "TcRunnerPath.Create: APasswod = ''\r\n");
    pr::InternalCheck(connection_ != nullptr,
                      "TcRunnerPath.Create: not Assigned( AIParamServerConnection ) \r\n");
    pr::InternalCheck(progress_ != nullptr);

    // The caller's reader changes only once the package has proved sound.
    pr::zip::Reader reader = OpenPackage(AArchivName);
    reader.SetPassword(MakeArchivePassword(APasswod));
    archive_ = &reader;
    ReadIniFile();
    *AzpExtract = std::move(reader);
    archive_ = &**AzpExtract;
}

TcRunnerPath::~TcRunnerPath() {
    try {
        ReleaseAlgorithm(algorithm_);
    } catch (...) {
        // an executor the factory does not know is dropped with this object
    }
}

void TcRunnerPath::ReadIniFile() {
    pr::InternalCheck(archive_ != nullptr, "TcRunnerPath.ReadIniFile: not archiv name\r\n");
    const std::vector<pr::zip::Entry>& entries = archive_->Entries();
    const auto settings = std::find_if(entries.begin(), entries.end(), IsSettingsEntry);
    // Without a settings file no checker could ever be chosen: refuse the package now.
    if (settings == entries.end())
        pr::RaiseInternalCheck("Файл настроек в пакете не найден\r\n");
    settingsFileName_ = settings->name;
    std::string bytes;
    try {
        bytes = archive_->Read(settings->index);
    } catch (const pr::zip::WrongPassword&) {
        throw pr::zip::WrongPassword(kWrongPassword);
    } catch (const pr::zip::Error&) {
        // A wrong password passes one entry's one-byte check now and then; the other entries
        // tell it apart from damage.
        for (const pr::zip::Entry& entry : entries)
            if (archive_->RefusesPassword(entry.index))
                throw pr::zip::WrongPassword(kWrongPassword);
        throw pr::zip::Error(pr::text::Format(kUnreadableSettings, {settingsFileName_}));
    }
    pr::InternalCheck(!bytes.empty(), "Файл настроек не заполнен\r\n");
    try {
        settings_ = pr::xml::Document::Parse(bytes);
        ParseSettings();
    } catch (const pr::xml::Error& e) {
        throw pr::xml::Error(pr::text::Format(kBadSettings, {settingsFileName_, e.what()}));
    }
}

std::string TcRunnerPath::VersionSetting(std::initializer_list<std::string_view> tags) {
    const std::string version = GetSettingText(tags);
    if (!versionPattern_.Matches(version))
        pr::RaiseInternalCheck("\"" + version + "\" - невірний формат номера версії.\r\n");
    return version;
}

void TcRunnerPath::ParseSettings() {
    conditions_.ProgramName = GetSettingText({"PROGRAM_NAME"});
    const std::string type = GetSettingText({"TYPE"});
    const std::optional<std::int32_t> mode = pr::text::TryStrToInt(type);
    if (!mode)
        throw pr::Error(pr::text::Format(kBadUpdateMode, {settingsFileName_, type}));
    updateMode_ = *mode;
    user_ = GetSettingText({"DATABASE", "USER"});
    conditions_.Begin = VersionSetting({"VERSION", "RANGE", "BEGIN"});
    conditions_.End = VersionSetting({"VERSION", "RANGE", "END"});
    progVerParamName_ = GetSettingText({"PROG_VER_PARAM_NAME"});
    pr::InternalCheck(!progVerParamName_.empty(),
                      "Не задано имя параметра, который отвечает за номер версии\r\n");
    if (updateMode_ == ExtModuleMode) {
        module_ = GetSettingText({"MODULE"});
        conditions_.MainModule = WithoutBlanks(GetSettingText({"VERSION", "MAIN_MODULE"}));
    }
    conditions_.ReadSetting = [this](const std::string& name) { return ReadDictSetting(name); };
    // Only modes 2 and 3 have a checker; every other mode is refused here.
    if (updateMode_ == ExtModuleMode)
        checker_ = std::make_unique<TExtModuleConditionChecker>(conditions_);
    else if (updateMode_ == MainProgramMode)
        checker_ = std::make_unique<TMainProgrVerConditionChecker>(conditions_);
    else
        pr::RaiseInternalCheck(pr::text::Format(
            "Для данного режима обновления \"%d\"\r\nобработчик не предусмотрен\r\n",
            {updateMode_}));
    // The driver reads the algorithm only when it runs; a broken one is refused here already,
    // before a run has taken its backup.
    TcDirPriorityTable().Build(*settings_);
}

std::string TcRunnerPath::GetSettingText(std::initializer_list<std::string_view> tags) {
    pr::InternalCheck(settings_.has_value());
    pr::xml::Element element = settings_->Root();
    for (std::string_view tag : tags) {
        pr::InternalCheck(!tag.empty(), "Массив не может содержать ничего кроме строк тэгов\r\n");
        element = element.ChildOrCreate(std::string(tag));
    }
    return pr::text::Trim(element.Text());
}

std::string TcRunnerPath::ReadDictSetting(const std::string& settingName) {
    return GetDictSetting(connection_->GetSession(), settingName);
}

std::string TcRunnerPath::GetCurrentVersion() {
    const std::string version = ReadDictSetting(progVerParamName_);
    if (!version.empty())
        return version;
    pr::InternalCheck(updateMode_ == ExtModuleMode, "Не вказана версія основної програми\r\n");
    return kNoVersion;
}

bool TcRunnerPath::CheckConditions() {
    if (!connection_->Connect()) {
        AddConditionMessage("Підключення до бази даних відсутнє");
        return false;
    }
    if (!connection_->IsConnectedAs(user_)) {
        AddConditionMessage("Патч призначений для виконання під іншим користувачем");
        return false;
    }
    conditions_.Installed = GetCurrentVersion();
    interruptedVersion_.clear();
    if (!checker_->Check()) {
        AddConditionMessage(checker_->Message());
        return false;
    }
    // A folder an earlier run did not finish is applied again only while it is newer than the
    // installed version; a row behind an installed one is stale and names nothing to redo.
    const std::string interrupted = ReadDictSetting(UpdateVersionSetting(VersionProgramName()));
    if (!interrupted.empty() && versionPattern_.Matches(interrupted) &&
        CompareVersions(conditions_.Installed, interrupted) < 0)
        interruptedVersion_ = interrupted;
    return true;
}

bool TcRunnerPath::IsSingleSession() {
    TOracleSessionEx& session = connection_->GetSession();
    // The server keeps one picture of its sessions per transaction, and ours stays open.
    session.Execute("select pg_stat_clear_snapshot()");
    const pr::db::Value count = OraQueryGetValue(
        "select count(*) us from pg_stat_activity v "
        "where v.backend_type = 'client backend' and lower(v.usename) = lower(:user_name)",
        "US", session, {OraParam(":USER_NAME", user_)});
    return count.AsInt() == 1;
}

std::string TcRunnerPath::GetLastMessage() const {
    return messages_.empty() ? std::string() : messages_.back();
}

void TcRunnerPath::PrepareAlgorithm() {
    // Every entry is read once in full before the first step: a damaged entry found only when
    // its folder comes would leave the folders before it applied.
    pr::InternalCheck(archive_ != nullptr);
    const std::vector<pr::zip::EntryFailure> damaged = archive_->Test();
    if (!damaged.empty())
        throw pr::Error(
            pr::text::Format(kDamagedEntry, {archive_->Entries().at(damaged.front().index).name}));
    if (!algorithm_)
        pr::InternalCheck(CreateAlgorithm(conditions_.ProgramName, this, progress_, algorithm_));
}

void TcRunnerPath::Execute() {
    PrepareAlgorithm();
    // The steps run on the host's session.
    GetOraScript().SetSession(&connection_->GetSession());
    algorithm_->Execute(*this);
}

bool TcRunnerPath::HasErrors() const {
    return (algorithm_ && algorithm_->HasErrors()) || !messages_.empty();
}

TRunPlan TcRunnerPath::Plan() {
    PrepareAlgorithm();
    TcAlgorithmPatch* driver = Driver(algorithm_);
    pr::InternalCheck(driver != nullptr);
    return driver->Plan();
}

std::string TcRunnerPath::RunError() const {
    const TcAlgorithmPatch* driver = Driver(algorithm_);
    return driver ? driver->RunError() : std::string();
}

std::string TcRunnerPath::ClosingMessage() const {
    const TcAlgorithmPatch* driver = Driver(algorithm_);
    return driver ? driver->ClosingMessage() : std::string();
}

const std::string& TcRunnerPath::VersionProgramName() const {
    return updateMode_ == ExtModuleMode ? module_ : conditions_.ProgramName;
}

int TcRunnerPath::GetParams(const TParamItems& items, TParamStruct& params) {
    int filled = 0;
    const auto fill = [&](TParamItem item, const auto& set) {
        if (items.Has(item)) {
            set();
            ++filled;
        }
    };
    fill(TParamItem::Settings, [&] { params.Settings = settings_; });
    fill(TParamItem::Archive, [&] { params.Archive = archive_; });
    fill(TParamItem::CurrentVersion, [&] { params.CurrentVersion = GetCurrentVersion(); });
    fill(TParamItem::SettingsFileName, [&] { params.SettingsFileName = settingsFileName_; });
    fill(TParamItem::ProgramName, [&] { params.ProgramName = VersionProgramName(); });
    fill(TParamItem::TargetVersion, [&] { params.TargetVersion = conditions_.End; });
    return filled;
}
