/*
 * Tests the patch runner's database connection object against a live test database: the
 * interactive connect that reopens a credentials dialog while the server rejects the password, the
 * quiet connects, and the helpers it hands to the update code. The fixture wires one session, a
 * log vector and a scripted dialog into a TcPatchExecutorConnection, and records what every dialog
 * opened with so that each test can count and inspect the openings. The session starts with a
 * wrong password, so a test that wants a connection must either set the right one or script a
 * right answer. TManageBaseConnect is tested both through the connection and on its own.
 */
#include "runner/host/fMainPatchExecuteConnect.h"

#include "SharedCode6/Class/cProgressControler.h"
#include "SharedCode6/Lib/libDOA.h"
#include "SharedCode6/Lib/uDialogTestHook.h"
#include "platform/core/InternalCheck.h"
#include "platform/db/Error.h"
#include "platform/text/Case.h"
#include "runner/host/uServerKey.h"
#include "tests/support/PgDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// One answer of the credentials dialog: the texts typed, or nothing for a cancel.
struct Typed {
    std::string login, password;
};
using Answer = std::optional<Typed>;

class Connection : public ::testing::Test {
  protected:
    Connection()
        : connection(session, [this](const std::string& line) {
              log.push_back(line);
              return static_cast<int32_t>(log.size() - 1);
          }) {
        // With a wrong password every connect fails unless a test sets the right password or a
        // dialog answer supplies it.
        session.SetLogon(db.User(), "Wrong-Password-1");
        connection.SetCredentialsDialog([this](std::string& login, std::string& password) {
            opened.push_back({login, password});
            // Running past the scripted answers counts as a cancel, the same as a nullopt entry,
            // and next still advances.
            if (next >= answers.size() || !answers[next]) {
                ++next;
                return false;
            }
            login = answers[next]->login;
            password = answers[next++]->password;
            return true;
        });
    }

    // Keeps only message dialogs, so the count matches the error dialogs and excludes other
    // recorded dialogs.
    std::vector<TShownDialog> ErrorDialogs() const {
        std::vector<TShownDialog> shown;
        for (const auto& d : hook.Shown())
            if (d.What == TShownDialog::Message)
                shown.push_back(d);
        return shown;
    }

    std::string Date() {
        return std::string(session.Execute("select date '2024-01-31'").Text(0, 0));
    }

    testsupport::PgDatabase db;
    TOracleSessionEx session;
    std::vector<std::string> log;
    // The initializer builds connection from session and log, so those members must stay declared
    // above it.
    TcPatchExecutorConnection connection;
    TDialogTestHook hook;
    std::vector<Answer> answers;
    std::size_t next = 0;
    std::vector<Typed> opened; // what each credentials dialog opened with
};

struct RetryCase {
    const char* name;
    bool rightAtStart;
    // Only the right password connects; a wrong one must bring another dialog; a cancel ends the
    // attempt.
    std::vector<int> answers; // 1 right password, 0 wrong, -1 cancel
    bool connected;
    bool cancelled;
    friend void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }
};

class Retry : public Connection, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(Retry, AsksAgainWhileThePasswordIsRefused) {
    const RetryCase& c = GetParam();
    if (c.rightAtStart)
        session.SetPassword(db.Password());
    int typed = 0;
    // For {0, 0, 1} the script is other_user_1/Wrong-1, other_user_2/Wrong-2, then other_user_3
    // with the right password. The dialogs open with (user, ""), then with each earlier typed
    // pair, and two error dialogs appear.
    for (int a : c.answers) {
        ++typed;
        if (a < 0)
            answers.push_back(std::nullopt);
        else // the typed user name must not be taken
            answers.push_back(Typed{"other_user_" + std::to_string(typed),
                                    a ? db.Password() : "Wrong-" + std::to_string(typed)});
    }
    // Starting at true lets the test see the call set it to false when the attempt did not end in
    // a cancel.
    bool cancelled = true;
    EXPECT_EQ(c.connected, connection.ConnectInteractively(cancelled));
    EXPECT_EQ(c.cancelled, cancelled);
    EXPECT_EQ(c.connected, session.Connected());
    EXPECT_EQ(c.answers.size(), opened.size());
    for (std::size_t i = 0; i < opened.size(); ++i) {
        // The first dialog opens with the schema user and no password, later ones with what
        // was typed last.
        const Typed expected = i == 0 ? Typed{db.User(), ""} : *answers[i - 1];
        EXPECT_EQ(expected.login, opened[i].login) << i;
        EXPECT_EQ(expected.password, opened[i].password) << i;
    }
    // Each wrong answer must produce exactly one error dialog; a cancel or the final right answer
    // adds none.
    const auto wrong = std::count(c.answers.begin(), c.answers.end(), 0);
    const auto errors = ErrorDialogs();
    ASSERT_EQ(static_cast<std::size_t>(wrong), errors.size());
    for (const auto& d : errors) {
        EXPECT_EQ(TMsgDlgType::Error, d.Type);
        EXPECT_EQ(TcPatchExecutorConnection::kWrongPassword, d.Text);
    }
    // The session keeps the schema user, although every dialog answer typed another login.
    EXPECT_EQ(db.User(), session.UserName());
    // Confirmation is set only when a dialog supplied the password, so RightAtOnce connects and
    // leaves it false.
    EXPECT_EQ(c.connected && !c.rightAtStart, connection.CredentialsConfirmed());
    if (c.connected) {
        EXPECT_TRUE(connection.IsConnectedAs(db.User()));
        EXPECT_EQ("31.01.2024", Date());
    }
    EXPECT_TRUE(log.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Retry,
    ::testing::Values(RetryCase{"RightAtOnce", true, {}, true, false},
                      RetryCase{"RightOnFirstRetry", false, {1}, true, false},
                      RetryCase{"RightAfterTwoWrong", false, {0, 0, 1}, true, false},
                      RetryCase{"CancelAtOnce", false, {-1}, false, true},
                      RetryCase{"CancelAfterWrong", false, {0, -1}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Connection, ConfirmedCredentialsGoOnceSilentlyToTheNextRequester) {
    answers = {Typed{"other_user", db.Password()}, Typed{"third", "typed-in-dialog"}};
    bool cancelled = false;
    ASSERT_TRUE(connection.ConnectInteractively(cancelled));
    ASSERT_EQ(1u, opened.size());

    // The manager hands the confirmed credentials to its first AskCredentials call without opening
    // a dialog and clears the confirmation, so the second call does open one.
    auto manager = connection.MakeManageBaseConnect();
    std::string login = "x", password = "y";
    EXPECT_TRUE(manager->AskCredentials(login, password));
    // The login comes back as the schema user, not as the other_user typed in the dialog.
    EXPECT_EQ(db.User(), login);
    EXPECT_EQ(db.Password(), password);
    EXPECT_EQ(1u, opened.size()); // no dialog
    EXPECT_FALSE(connection.CredentialsConfirmed());

    EXPECT_TRUE(manager->AskCredentials(login, password));
    EXPECT_EQ(2u, opened.size());
    EXPECT_EQ("third", login);
    EXPECT_EQ("typed-in-dialog", password);
    login = "kept";
    // The script is exhausted, so the dialog cancels; login and password keep their values because
    // the dialog writes nothing on a cancel.
    EXPECT_FALSE(manager->AskCredentials(login, password)); // cancelled
    EXPECT_EQ("kept", login);
    EXPECT_EQ("typed-in-dialog", password);
}

TEST_F(Connection, OtherFailuresEndTheAttemptWithoutAsking) {
    // An unreachable socket folder makes the connect fail for a reason other than the password,
    // which ends the attempt at once with cancelled false and shows no dialog at all.
    session.SetDatabase("host=/nonexistent/socket/folder");
    bool cancelled = true;
    EXPECT_FALSE(connection.ConnectInteractively(cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(hook.Shown().empty());
    EXPECT_FALSE(connection.ConnectQuietly());
    EXPECT_FALSE(connection.Connect());
}

TEST_F(Connection, AServerGoneDuringTheRetriesIsNotCalledAWrongPassword) {
    answers = {Typed{db.User(), "still-wrong"}, Typed{db.User(), db.Password()}};
    // This dialog breaks the server address on its first call, so the retry fails for a reason
    // other than the password: the loop stops after one dialog, shows no wrong-password error and
    // never reads the second answer.
    connection.SetCredentialsDialog([&](std::string& login, std::string& password) {
        opened.push_back({login, password});
        session.SetDatabase("host=/nonexistent/socket/folder"); // the server went away
        login = answers[next]->login;
        password = answers[next++]->password;
        return true;
    });
    bool cancelled = true;
    EXPECT_FALSE(connection.ConnectInteractively(cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(1u, opened.size());
    EXPECT_TRUE(ErrorDialogs().empty());
}

TEST_F(Connection, QuietConnectAndTheSessionAnswers) {
    // Connect does not ask: with the wrong password it only returns false.
    EXPECT_FALSE(connection.Connect()); // wrong password, no dialog
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(hook.Shown().empty());
    EXPECT_FALSE(connection.IsConnectedAs(db.User()));
    session.SetPassword(db.Password());
    EXPECT_TRUE(connection.Connect());
    EXPECT_EQ(&session, &connection.GetSession());
    // The user comparison ignores case, but the whole name must match, so a suffix or an empty
    // name fails.
    EXPECT_TRUE(connection.IsConnectedAs(pr::text::Upper(db.User())));
    EXPECT_TRUE(connection.IsConnectedAs(db.User()));
    EXPECT_FALSE(connection.IsConnectedAs(db.User() + "x"));
    EXPECT_FALSE(connection.IsConnectedAs(""));
}

TEST_F(Connection, ApplicationParamsShowLogAndAsk) {
    // ShowError logs the text at index 0 and also shows an error dialog with a fixed prefix and
    // only an OK button.
    connection.ShowError("Немає файлу");
    // The hook hands back its queued results in order, so the first question gets 6 and the second
    // gets 7.
    hook.AnswerResult(6).AnswerResult(7);
    EXPECT_EQ(6, connection.AskYesNo("Далі?"));
    EXPECT_EQ(7, connection.AskYesNo("Далі?"));
    // AddLog returns the index of the new line, which is 1 because ShowError added the first.
    EXPECT_EQ(1, connection.AddLog("нотатка"));
    EXPECT_EQ((std::vector<std::string>{"Немає файлу", "нотатка"}), log);
    const auto& shown = hook.Shown();
    ASSERT_EQ(3u, shown.size());
    EXPECT_EQ(TMsgDlgType::Error, shown[0].Type);
    EXPECT_EQ("Операцію перервано. \r\nНемає файлу", shown[0].Text);
    EXPECT_EQ(MsgButtonsOf({TMsgDlgBtn::OK}), shown[0].Buttons);
    EXPECT_EQ(TMsgDlgType::Confirmation, shown[1].Type);
    EXPECT_EQ("Далі?", shown[1].Text);
    EXPECT_EQ(MsgButtonsOf({TMsgDlgBtn::Yes, TMsgDlgBtn::No}), shown[1].Buttons);
    std::string key;
    connection.GetServerRegistryKey(key);
    EXPECT_EQ(GetServerRegistryKey(), key);
}

TEST(ManageBaseConnect, NeedsASessionAndACallbackToAsk) {
    try {
        TManageBaseConnect manager(nullptr);
        FAIL() << "created";
    } catch (const pr::EInternalCheck& e) {
        // rfind from position 0 gives 0 only when the message starts with the prefix.
        EXPECT_EQ(0u, std::string(e.what()).rfind(
                          "Assertion failure (runner\\cUpdatePatchHelpers, line ", 0))
            << e.what();
    }
    TOracleSessionEx session;
    TManageBaseConnect manager(&session);
    std::string login = "a", password = "b";
    try {
        // Without a callback, asking is refused with EMustntQuest and its fixed message.
        manager.AskCredentials(login, password);
        FAIL() << "asked";
    } catch (const EMustntQuest& e) {
        EXPECT_EQ("В даному режимі немає можливости \r\nотримати логін та пароль користувача",
                  std::string(e.what()));
    }
    // The callback's edits stay in login and password even though it returns false, and that false
    // comes back as the result.
    manager.SetCredentialsCallback([](std::string& l, std::string& p) {
        l += "1";
        p += "2";
        return false;
    });
    EXPECT_FALSE(manager.AskCredentials(login, password));
    EXPECT_EQ("a1", login);
    EXPECT_EQ("b2", password);
}

TEST(ManageBaseConnect, ReconnectsWithTheSettingsInForce) {
    testsupport::PgDatabase db;
    TOracleSessionEx session;
    session.SetLogon(db.User(), db.Password());
    TManageBaseConnect manager(&session);
    // Creating the manager does not connect; Connect later uses the logon already set on the
    // session.
    EXPECT_FALSE(manager.IsConnected());
    manager.Connect();
    EXPECT_TRUE(manager.IsConnected());
    EXPECT_EQ(db.User(), manager.GetLogin());
    EXPECT_EQ(db.Password(), manager.GetPassword());
    EXPECT_EQ(&session, &manager.GetSession());
    // The committed DateStyle change lasts only for that logon: after the reconnect the day-first
    // format is back.
    session.Execute("set DateStyle = 'ISO, MDY'");
    session.Commit();
    manager.Disconnect();
    EXPECT_FALSE(manager.IsConnected());
    manager.Connect();
    EXPECT_EQ("31.01.2024", std::string(session.Execute("select date '2024-01-31'").Text(0, 0)));

    manager.Disconnect();
    // Unlike TcPatchExecutorConnection::Connect, the manager throws on a rejected logon, and the
    // error's kind tells this case apart from other failures.
    session.SetPassword("Wrong-Password-1");
    try {
        manager.Connect();
        FAIL() << "connected";
    } catch (const pr::db::Error& e) {
        EXPECT_EQ(pr::db::ErrorKind::LogonRejected, e.Kind());
    }
    EXPECT_FALSE(manager.IsConnected());
}

} // namespace
