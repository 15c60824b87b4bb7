#pragma once
// Objects whose published properties are filled from one section of an ini file, one key per
// property, the key being the property's name.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pr::ini {
class IniFile;
}

class TIniSectionContainer {
  public:
    virtual ~TIniSectionContainer() = default;

    // The file must exist (internal check); it is read as UTF-8 or code page 1251.
    void LoadFromFile(const std::string& fileName, const std::string& sectionName);
    // The ini file must be given (internal check).
    void LoadFromIni(const pr::ini::IniFile* ini, const std::string& sectionName);

  protected:
    TIniSectionContainer() = default;
    TIniSectionContainer(const TIniSectionContainer&) = default;
    TIniSectionContainer& operator=(const TIniSectionContainer&) = default;

    // One published property: its name, where it lives, its declared default (none: the
    // minimum 32-bit integer for numbers, false for Booleans).
    struct TPublished {
        std::string Name;
        std::variant<std::string*, std::int32_t*, bool*, double*> Target;
        std::optional<double> Default;
    };
    // In declaration order.
    virtual std::vector<TPublished> Published() = 0;
};

// The run parameters, section "Form" of the embedded parameters file.
class TPatchExecutorParams : public TIniSectionContainer {
  public:
    std::string FormCaption;
    std::string VersionCaption; // with encoded line breaks
    std::string VersionDetail;  // with encoded line breaks
    std::string SchemeLogin;
    std::string SchemePassword;  // secret
    std::string PackagePassword; // secret
    std::string ProgName;
    bool IsNeedVerify = false;

  protected:
    std::vector<TPublished> Published() override;
};
