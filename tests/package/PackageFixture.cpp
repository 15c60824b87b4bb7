/*
 * Support code for the package reader's tests. Settings::Xml assembles a settings file from its
 * fields. Two builders write a package named patch.pdt: one with the builder's library and one
 * entry by entry. TestConnection and TestHost give the engine a session-backed connection, and
 * ErrorMessage turns an action's exception into comparable text.
 */
#include "tests/package/PackageFixture.h"

#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "platform/text/Case.h"
#include "platform/zip/Writer.h"

namespace packagetest {

namespace {

// The text goes in without escaping, so it may itself carry markup.
std::string Element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

} // namespace

// The order is PROGRAM_NAME, TYPE, DATABASE/USER and VERSION/RANGE, with an optional MAIN_MODULE,
// then the optional PROG_VER_PARAM_NAME and MODULE; algorithm is appended raw, so an empty one
// leaves ALGORITHM out.
std::string Settings::Xml() const {
    std::string version = "<VERSION><RANGE>" + Element("BEGIN", begin) + Element("END", end) +
                          "</RANGE>";
    if (!mainModule.empty())
        version += Element("MAIN_MODULE", mainModule);
    version += "</VERSION>";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SETTINGS>" +
                      Element("PROGRAM_NAME", programName) + Element("TYPE", type) +
                      "<DATABASE>" + Element("USER", user) + "</DATABASE>" + version;
    if (!progVerParamName.empty())
        xml += Element("PROG_VER_PARAM_NAME", progVerParamName);
    if (!module.empty())
        xml += Element("MODULE", module);
    return xml + algorithm + "</SETTINGS>\r\n";
}

// The package files go into dir/package, and the result is always dir/patch.pdt, the same name
// WriteEncryptedZip uses.
std::filesystem::path BuildPackageFile(const testsupport::TempDir& dir, const Files& files,
                                       const std::string& secret) {
    const std::filesystem::path package = dir / "patch.pdt";
    testsupport::WriteFile(package, testsupport::BuildPackageBytes(dir / "package", files, secret));
    return package;
}

std::filesystem::path WriteEncryptedZip(const testsupport::TempDir& dir, const Files& entries,
                                        const std::string& secret) {
    pr::zip::Writer writer = pr::zip::Writer::OpenMemory();
    // Every entry gets the same options, including the password that MakeArchivePassword derives
    // from secret.
    for (const auto& [name, bytes] : entries)
        writer.AddBytes(name, bytes, {9, MakeArchivePassword(secret)});
    // Close finishes the in-memory archive before its bytes are taken.
    writer.Close();
    const std::filesystem::path package = dir / "patch.pdt";
    testsupport::WriteFile(package, writer.TakeBytes());
    return package;
}

// An exception while connecting is swallowed, so a failed connect shows up only as a false return
// from the session's state.
bool TestConnection::Connect() {
    try {
        session_.SetConnected(true);
    } catch (const std::exception&) {
        // the state below tells
    }
    return session_.Connected();
}

// This is true only when the session is connected and its user name matches, ignoring letter case.
bool TestConnection::IsConnectedAs(const std::string& userName) {
    return session_.Connected() && pr::text::SameText(session_.UserName(), userName);
}

// session is declared before connection, so it is constructed in time for the connection to keep a
// reference to it.
TestHost::TestHost(const std::string& user, const std::string& password)
    : connection(std::make_shared<TestConnection>(session)) {
    session.SetLogon(user, password);
}

// Only an internal check loses its text from the last " (runner\" onward; other std::exception
// messages come back whole, and anything that is not a std::exception passes through.
std::string ErrorMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const pr::EInternalCheck& e) {
        const std::string text = e.what();
        const auto at = text.rfind(" (runner\\");
        return at == std::string::npos ? text : text.substr(0, at);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

} // namespace packagetest
