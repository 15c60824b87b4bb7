#pragma once
// What the package reader hands to the algorithm driver.
#include "platform/xml/Document.h"

#include <cstdint>
#include <initializer_list>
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
class TParamItems {
  public:
    TParamItems() = default;
    TParamItems(std::initializer_list<TParamItem> items) {
        for (TParamItem item : items)
            bits_ = static_cast<std::uint8_t>(bits_ | Bit(item));
    }
    static TParamItems All() {
        return {TParamItem::Settings,         TParamItem::Archive,
                TParamItem::CurrentVersion,   TParamItem::SettingsFileName,
                TParamItem::ProgramName,      TParamItem::TargetVersion};
    }
    bool Has(TParamItem item) const { return (bits_ & Bit(item)) != 0; }

  private:
    static std::uint8_t Bit(TParamItem item) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(item));
    }
    std::uint8_t bits_ = 0;
};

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
