#include "runner/package/cVerConditionChecker.h"

#include "SharedCode6/Util/uUtilites.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "runner/package/cRunnerPath.h"

#include <sstream>

bool TBaseVerConditionChecker::CheckRange() {
    const std::string& installed = runnerPath_.InstalledVersion();
    if (CompareVersions(installed, runnerPath_.Begin()) >= 0 &&
        CompareVersions(installed, runnerPath_.End()) < 0)
        return true;
    runnerPath_.AddConditionMessage(pr::text::Format(
        "Поточна версія \"%s\" продукту не потрапляє \r\nв діапазон модифікації \"%s - %s\"",
        {installed, runnerPath_.Begin(), runnerPath_.End()}));
    return false;
}

bool TMainProgrVerConditionChecker::Check() {
    return CheckRange();
}

bool TExtModuleConditionChecker::Check() {
    return CheckMainModule() && CheckRange();
}

bool TExtModuleConditionChecker::CheckMainModule() {
    const std::string main =
        runnerPath_.ReadDictSetting("PROGRAM_VERSION_" + runnerPath_.ProgramName());
    std::istringstream items(runnerPath_.MainModule());
    // A main program without a version never fits, whatever empty items the list holds.
    for (std::string item; !main.empty() && std::getline(items, item, ',');)
        if (pr::text::SameText(item, main))
            return true;
    runnerPath_.AddConditionMessage(pr::text::Format(
        "Поточна версія (%s) головного програмного модуля є несумісною.\r\n"
        "Модуль потребує версій %s",
        {main, runnerPath_.MainModule()}));
    return false;
}
