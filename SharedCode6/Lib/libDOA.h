#pragma once
// The program's database session: the layer's session with the settings every logon of the
// program gets.
#include "platform/db/Session.h"

// Strings are not trimmed and a disconnect rolls back (both as the layer does); debugging is
// off. After every logon, while connected:
//   DateStyle day.month.year (so dates read and print as dd.mm.yyyy hh24:mi:ss);
//   application_name = user + "_" + yyyymmddhh24mi and the server's random generator seeded
//   from ours; a failure of this step is ignored;
//   with SQL trace on, every statement of the session is logged by the server.
// Failures of the other statements reach the caller of Connect, which finds the session
// disconnected. The settings are committed at once: here they belong to the transaction, and
// a later rollback must not undo them.
class TOracleSessionEx : public pr::db::Session {
  public:
    TOracleSessionEx();

    bool SQLTrace() const { return sqlTrace_; }
    void SetSQLTrace(bool on) { sqlTrace_ = on; }

    // The statements above, in order; installed as the after-logon hook.
    void AfterLogon();

  private:
    void ApplyLogonSettings();

    bool sqlTrace_ = false;
};
