#include "runner/package/cVerConditionChecker.h"

#include "SharedCode6/Util/uUtilites.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "runner/driver/uVersionRecords.h"

#include <sstream>

bool TBaseVerConditionChecker::Refuse(std::string message) {
    message_ = std::move(message);
    return false;
}

bool TBaseVerConditionChecker::CheckRange() {
    const std::string& installed = conditions_.Installed;
    if (CompareVersions(installed, conditions_.Begin) >= 0 &&
        CompareVersions(installed, conditions_.End) < 0)
        return true;
    return Refuse(pr::text::Format(
        "Поточна версія \"%s\" продукту не потрапляє \r\nв діапазон модифікації \"%s - %s\"",
        {installed, conditions_.Begin, conditions_.End}));
}

bool TMainProgrVerConditionChecker::Check() {
    return CheckRange();
}

bool TExtModuleConditionChecker::Check() {
    return CheckMainModule() && CheckRange();
}

bool TExtModuleConditionChecker::CheckMainModule() {
    const std::string main =
        conditions_.ReadSetting(ProgramVersionSetting(conditions_.ProgramName));
    std::istringstream items(conditions_.MainModule);
    // A main program without a version never fits, whatever empty items the list holds.
    for (std::string item; !main.empty() && std::getline(items, item, ',');)
        if (pr::text::SameText(item, main))
            return true;
    return Refuse(pr::text::Format("Поточна версія (%s) головного програмного модуля є "
                                   "несумісною.\r\nМодуль потребує версій %s",
                                   {main, conditions_.MainModule}));
}
