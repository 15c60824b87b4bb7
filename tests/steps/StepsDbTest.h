#pragma once
#include "SharedCode6/Lib/libDOA.h"
#include "runner/steps/cTEZExecutor.h"
#include "tests/support/PgDatabase.h"

#include <gtest/gtest.h>

#include <string>

// A fresh database, a session logged on to it as the application role, and a fresh shared
// script runner on that session.
class StepsDbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ReleaseOraScript();
        session_.SetLogon(db.User(), db.Password());
        session_.Connect();
        GetOraScript().SetSession(&session_);
    }
    void TearDown() override {
        ReleaseOraScript();
        session_.Disconnect();
    }

    TOracleSessionEx& session() { return session_; }

    static std::string ErrLogText() {
        std::string text;
        GetErrLogText(text);
        return text;
    }

    testsupport::PgDatabase db;

  private:
    TOracleSessionEx session_;
};
