#pragma once
// What the package reader hands to the algorithm driver.
#include "platform/core/EnumSet.h"
#include "platform/xml/Document.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pr::zip {
class Reader;
}

// The package parameters, fields in their fixed order.
struct TParamStruct {
    std::optional<pr::xml::Document> Settings; // shared with the package reader
    pr::zip::Reader* Archive = nullptr;        // not owned
    std::string CurrentVersion;                // installed version
    std::string TargetVersion;                 // END
    std::string SettingsFileName;              // entry name of the settings file
    std::string ProgramName;                   // PROGRAM_NAME, or MODULE in mode 2
};

// Item numbers of GetParams; they are part of the contract.
enum class TParamItem : std::uint8_t {
    Settings = 0,
    Archive = 1,
    CurrentVersion = 2,
    SettingsFileName = 3,
    ProgramName = 4,
    TargetVersion = 5,
};

// A set of items: TParamItems{TParamItem::Settings, TParamItem::Archive}.
using TParamItems = pr::EnumSet<TParamItem>;
// Every item, as the algorithm factory asks for them.
inline constexpr TParamItems kAllParamItems{
    TParamItem::Settings,         TParamItem::Archive,     TParamItem::CurrentVersion,
    TParamItem::SettingsFileName, TParamItem::ProgramName, TParamItem::TargetVersion};

// The package reader's parameter source. Not reference counted: whoever receives it never
// owns it.
class IPatchParamProvider {
  public:
    // Fills the asked items in ascending order (items not asked leave their fields untouched)
    // and answers how many were filled. The installed version is read anew each time.
    virtual int GetParams(const TParamItems& items, TParamStruct& params) = 0;

  protected:
    ~IPatchParamProvider() = default;
};
