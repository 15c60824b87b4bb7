/*
 * Implements the console command framework: a process-wide command list that registration creates
 * on demand, parsing of named parameters, the help command, and dispatch of argument 1 to a
 * command. ParamStr, ParamCount and every command constructor read the same arguments from the
 * CMDConsole singleton. Dispatch finds a class by its switch. RunCommand then creates the command,
 * prints the banner and executes it only when CheckParams agrees.
 */
#include "SharedCode6/Class/cCMDCommands.h"

#include "platform/core/InternalCheck.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"

namespace {

// GList points at whichever list exists, whether Register created it in GOwnedList or a caller
// constructed one. The list's constructor sets it and its destructor clears it.
TCMDCommandsList* GList = nullptr;
std::unique_ptr<TCMDCommandsList> GOwnedList;

std::string ExecutableName() {
    const std::string path = ParamStr(0);
    const auto slash = path.find_last_of('/');
    // Only the part after the last '/' is kept: "/opt/app/tool" gives "tool".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void PrintUsageLine(const std::string& command) {
    // The whole line is upper-cased, the executable name included: "tool -help [-Params]" prints
    // as "TOOL -HELP [-PARAMS]".
    WriteConsoleLine(
        pr::text::UpperAscii(pr::text::Format("%s -%s [-Params]", {ExecutableName(), command})));
}

// Product name and version, then the maker, as the executable's version strings give them.
void PrintVersionBanner() {
    WriteConsoleLine(std::string(PR_PRODUCT_NAME) + " [Версія " + PR_FILE_VERSION + "]");
    WriteConsoleLine(PR_COMPANY_NAME);
}

void RunCommand(const TCMDCommandClass& commandClass) {
    // The command is constructed before the banner, so its constructor parses the parameters
    // first. It is destroyed when RunCommand returns.
    const std::unique_ptr<TCustomCMDCommand> command = commandClass.Create();
    PrintVersionBanner();
    WriteConsoleLine();
    if (command->CheckParams())
        command->Execute();
    else
        WriteConsoleLine("Команда не була виконана");
}

} // namespace

TCMDConsole& CMDConsole() {
    static TCMDConsole console;
    return console;
}

std::string ParamStr(std::size_t index) {
    const auto& args = CMDConsole().Args;
    // An index past the end gives an empty string instead of failing, which callers use to detect
    // a missing argument.
    return index < args.size() ? args[index] : std::string();
}

std::size_t ParamCount() {
    const auto& args = CMDConsole().Args;
    // Counts the arguments after the executable's path: Args of size 3 gives 2, and an empty Args
    // gives 0.
    return args.empty() ? 0 : args.size() - 1;
}

TCustomCMDCommand::TCustomCMDCommand() {
    // Indices run from 1 to ParamCount inclusive, and arguments without '=' are skipped.
    for (std::size_t i = 1; i <= ParamCount(); ++i) {
        const std::string arg = ParamStr(i);
        const auto eq = arg.find('=');
        if (eq == std::string::npos)
            continue;
        // Only the name is upper-cased; the value keeps its case, so name=Abc becomes NAME=Abc.
        const std::string name = pr::text::UpperAscii(arg.substr(0, eq));
        std::string value = arg.substr(eq + 1);
        // A repeated name keeps the value of its first occurrence.
        for (const std::string& earlier : FParams) {
            const auto earlierEq = earlier.find('=');
            if (pr::text::SameText(earlier.substr(0, earlierEq), name)) {
                value = earlier.substr(earlierEq + 1);
                break;
            }
        }
        FParams.push_back(name + "=" + value);
    }
}

bool TCustomCMDCommand::CheckParams() {
    return true;
}

TCMDCommandsList::TCMDCommandsList() {
    // A second list while one exists fails the check. Help is added first, so it always leads the
    // list.
    pr::InternalCheck(GList == nullptr, "Single using only");
    GList = this;
    Add(CommandClassOf<TCMDHelpCommand>());
}

TCMDCommandsList::~TCMDCommandsList() {
    GList = nullptr;
}

TCMDCommandsList* TCMDCommandsList::Instance() {
    return GList;
}

void TCMDCommandsList::Add(const TCMDCommandClass& commandClass) {
    FItems.push_back(&commandClass);
}

// A list must exist when a help command is created, because the reference is taken from
// Instance().
TCMDHelpCommand::TCMDHelpCommand() : FList(*TCMDCommandsList::Instance()) {}

std::string TCMDHelpCommand::GetName() {
    return "help";
}

std::string TCMDHelpCommand::GetDescription() {
    return "інформація про режими роботи консольного режиму";
}

void TCMDHelpCommand::PrintHelp() {
    TCustomCMDCommand::PrintHelp();
    WriteConsoleLines({"", "Інформація про можливості використання програми у консольному режимі.",
                       "", "Без параметрів:", " друк списку доступних команд",
                       "Параметр \"назва команди\":", " друк інформації про певну команду",
                       "Параметр \"HELP\":", " друк цієї сторінки"});
}

void TCMDHelpCommand::Execute() {
    WriteConsoleLines({"", "Виконання операцій у консольному режимі.", "", "Інформація", ""});
    // Argument 2 names the command to describe; argument 1 is the help switch itself.
    const std::string name = ParamStr(2);
    if (name.empty())
        PrintCommandList();
    else
        PrintCommandHelp(name);
    WriteConsoleLine();
    WriteConsoleLine();
    WriteConsoleLine("Для завершення натисніть [Enter]");
    WaitForUser();
}

void TCMDHelpCommand::PrintCommandList() {
    PrintUsageLine("COMMAND");
    WriteConsoleLine();
    WriteConsoleLine("Ключ -COMMAND одна з операцій: ");
    for (const TCMDCommandClass* item : FList.Items())
        WriteConsoleLine("  -" + pr::text::UpperAscii(item->GetName()) + "   " +
                         item->GetDescription());
}

void TCMDHelpCommand::PrintCommandHelp(const std::string& name) {
    for (const TCMDCommandClass* item : FList.Items()) {
        // Names compare exactly, so the name after help must match the registered name's case, not
        // the upper-case form the list prints.
        if (item->GetName() == name) {
            PrintUsageLine(item->GetName());
            item->PrintHelp();
            WriteConsoleLine();
            return;
        }
    }
    WriteConsoleLine("Команда " + name + " не підтримується.");
    WriteConsoleLine(
        "Скористайтесь командою HELP щоб дізнатись які команди доступні в командному режимі.");
}

void Register(const TCMDCommandClass& commandClass) {
    // Registration before any list exists creates one, owned by GOwnedList, that already holds
    // help; later calls append to the existing list.
    if (GList == nullptr)
        GOwnedList = std::make_unique<TCMDCommandsList>();
    GList->Add(commandClass);
}

bool IsSwitch(std::size_t index, const std::string& name) {
    const std::string arg = ParamStr(index);
    // Both '-' and '/' prefixes are accepted, and the rest must equal the name exactly: "-help"
    // matches "help", "-HELP" does not.
    return !arg.empty() && (arg.front() == '-' || arg.front() == '/') && arg.substr(1) == name;
}

bool Dispatch() {
    // Without a list, nothing is dispatched and the answer is false.
    if (GList == nullptr)
        return false;
    // Registration order decides: the first class whose name matches argument 1 runs.
    for (const TCMDCommandClass* item : GList->Items()) {
        if (IsSwitch(1, item->GetName())) {
            RunCommand(*item);
            return true;
        }
    }
    return false;
}

void WriteConsoleLine(const std::string& text) {
    // Both cases of the letter are replaced before writing, and every line is flushed at once.
    const std::string latin = pr::text::ReplaceAll(pr::text::ReplaceAll(text, "І", "I"), "і", "i");
    *CMDConsole().Out << latin << '\n' << std::flush;
}

void WriteConsoleLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        WriteConsoleLine(line);
}

void WaitForUser() {
    std::string line;
    // The end of input also returns, with an empty line.
    std::getline(*CMDConsole().In, line);
}
