#pragma once
// Real encrypted packages for the package reader's tests, and a test host for the engine's
// connection.
#include "SharedCode6/Lib/libDOA.h"
#include "runner/driver/cPatchExecIntf.h"
#include "tests/support/PatchFixtures.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace packagetest {

inline const std::string kSecret = "K7Q2M9X4B8N1R5T3W6Y0Z2C4V8D1F3";

// The elements of a settings file; an empty optional leaves the element out.
struct Settings {
    std::string programName = "QLAV";
    std::string type = "3";
    std::string user = "app";
    std::string begin = "1.0.0.0";
    std::string end = "1.0.0.5";
    std::string progVerParamName = "QLAV_VERSION";
    std::string module;
    std::string mainModule;
    std::string algorithm = "<ALGORITHM><VER_DIR MASK=\"UPD*\">10<TABLES>20</TABLES></VER_DIR>"
                            "</ALGORITHM>";

    std::string Xml() const;
};

using testsupport::Files;

// Writes the files into a fresh package folder and builds the encrypted package from it with
// the builder's library; answers the package file.
std::filesystem::path BuildPackageFile(const testsupport::TempDir& dir, const Files& files,
                                       const std::string& secret = kSecret);

// An encrypted package written entry by entry, for shapes the builder refuses.
std::filesystem::path WriteEncryptedZip(const testsupport::TempDir& dir, const Files& entries,
                                        const std::string& secret = kSecret);

// The engine-side connection over a session, answered as the run host answers it: a quiet
// connect that swallows the error, the logon name compared ignoring letter case.
class TestConnection : public IParamServerConnection {
  public:
    explicit TestConnection(TOracleSessionEx& session) : session_(session) {}
    TOracleSessionEx& GetSession() override { return session_; }
    bool Connect() override;
    bool IsConnectedAs(const std::string& userName) override;

  private:
    TOracleSessionEx& session_;
};

// A host's session and its engine-side connection.
struct TestHost {
    TestHost(const std::string& user, const std::string& password);
    TOracleSessionEx session;
    std::shared_ptr<TestConnection> connection;
};

using testsupport::RecordingSink;

// The message of the error an action raises, with an internal check's source location cut
// off; "no error" when it raises none.
std::string ErrorMessage(const std::function<void()>& action);

} // namespace packagetest
