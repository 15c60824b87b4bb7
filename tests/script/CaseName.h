#pragma once
#include <cctype>
#include <string>

// Names parameterised cases by their `name` field, as gtest accepts names: letters and
// digits kept, anything else '_'.
struct CaseName {
    template <typename Info> std::string operator()(const Info& info) const {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    }
};
