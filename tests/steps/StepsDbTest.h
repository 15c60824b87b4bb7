#pragma once
#include "runner/steps/cTEZExecutor.h"
#include "runner/host/dataMain.h"
#include "tests/support/PgDatabase.h"

#include <gtest/gtest.h>

#include <string>

// A fresh database, the program's session logged on to it as the application role, and a
// fresh shared script runner on that session.
class StepsDbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ReleaseOraScript();
        session().SetLogon(db.User(), db.Password());
        session().Connect();
    }
    void TearDown() override {
        session().Disconnect();
        session().SetLogon("", "", "");
        ReleaseOraScript();
    }

    static TOracleSessionEx& session() { return dmMain().ossnMain; }

    static std::string ErrLogText() {
        std::string text;
        GetErrLogText(text);
        return text;
    }

    testsupport::PgDatabase db;
};
