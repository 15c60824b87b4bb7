#include "SharedCode6/Lib/libDOA.h"

#include "platform/db/Query.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <random>

TOracleSessionEx::TOracleSessionEx() {
    SetDebug(false);
    SetAfterLogon([this](pr::db::Session&) { AfterLogon(); });
}

void TOracleSessionEx::AfterLogon() {
    try {
        ApplyLogonSettings();
    } catch (...) {
        // A logon whose settings failed is no connection to work on: the caller gets the
        // error and finds the session disconnected.
        Disconnect();
        throw;
    }
}

void TOracleSessionEx::ApplyLogonSettings() {
    Execute("set DateStyle = 'German, DMY'");
    try {
        std::mt19937 generator(static_cast<std::mt19937::result_type>(
            std::chrono::system_clock::now().time_since_epoch().count()));
        const auto draw = static_cast<std::int32_t>(generator());
        pr::db::Query query(*this);
        query.SetSQL("select set_config('application_name', "
                     "current_user || '_' || to_char(now(), 'yyyymmddhh24mi'), false), "
                     "setseed(:Seed)");
        query.DeclareVariable("Seed", pr::db::VariableType::Float);
        query.SetVariable("Seed", static_cast<double>(draw) / 2147483648.0); // within [-1, 1)
        query.Execute();
    } catch (const std::exception&) {
        // The session works without a name and a seeded generator.
    }
    if (sqlTrace_)
        Execute("set log_min_duration_statement = 0");
    Commit();
}
