/*
 * Tests the Qt backend of TDialogs. Each test arms a ModalDriver with a callback that runs once a
 * dialog of the given type opens modally; the callback reads what the dialog shows and answers it.
 * Meanwhile the test calls the TDialogs entry point and checks its result. The fixture creates the
 * application and installs the Qt backend before each test, and sets a null backend afterwards.
 */
#include "SharedCode6/Lib/gui/fMessageDlg.h"
#include "SharedCode6/Lib/gui/libProgressBars.h"
#include "runner/gui/fChangeLoginPassw.h"
#include "runner/gui/uQtDialogs.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TempDir.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using B = TMsgDlgBtn;
using guitest::ModalDriver;
using guitest::OnModal;

// Every dialog goes to Qt while the fixture lives.
class QtDialogs : public testing::Test {
  protected:
    void SetUp() override {
        guitest::App();
        InstallQtDialogs();
    }
    void TearDown() override { TDialogs::SetBackend(nullptr); }
};

TEST_F(QtDialogs, MessageDialogShowsTheResolvedTitleAndAnswersTheButton) {
    std::string title, text;
    ModalDriver driver(OnModal<TfrmMessageDlg>([&](TfrmMessageDlg& d) {
        title = d.windowTitle().toStdString();
        text = d.ShownText().toStdString();
        // Clicking the second of {Yes, No} must make MessageDialog return 7.
        QTest::mouseClick(d.Button(1), Qt::LeftButton);
    }));
    EXPECT_EQ(TDialogs::MessageDialog("Залишити останню встановлену версію?",
                                      TMsgDlgType::Confirmation, {B::Yes, B::No}),
              7);
    // No title is passed in; the dialog derives it from the Confirmation type.
    EXPECT_EQ(title, "Підтвердження");
    EXPECT_EQ(text, "Залишити останню встановлену версію?");
}

TEST_F(QtDialogs, CredentialsDialogOpensFilled) {
    std::string shownLogin;
    ModalDriver driver(OnModal<TfrmChangeLoginPassw>([&](TfrmChangeLoginPassw& d) {
        shownLogin = d.Login();
        // The login arrives prefilled from the caller. Only the password is typed, and Apply hands
        // both back through the references.
        QTest::keyClicks(d.edtPassword(), "right");
        QTest::mouseClick(d.btnApply(), Qt::LeftButton);
    }));
    std::string login = "krt_owner", password;
    EXPECT_TRUE(TDialogs::AskCredentials(login, password));
    EXPECT_EQ(shownLogin, "krt_owner");
    EXPECT_EQ(password, "right");
}

TEST_F(QtDialogs, SaveFileDialogStartsInTheFolderWithTheName) {
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    QString title, directory;
    QStringList selected;
    ModalDriver driver(OnModal<QFileDialog>([&](QFileDialog& d) {
        title = d.windowTitle();
        directory = d.directory().absolutePath();
        selected = d.selectedFiles();
        // The test requires the Qt-drawn file dialog rather than a native one.
        EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
        QMetaObject::invokeMethod(&d, "accept");
    }));
    std::string path;
    EXPECT_TRUE(TDialogs::AskSaveFile("Збереження файлу помилку", dir.path().string(),
                                      "patch.pdt.out", path));
    EXPECT_EQ(title.toStdString(), "Збереження файлу помилку");
    EXPECT_EQ(directory, folder);
    // The accepted path joins the starting folder with the suggested file name.
    EXPECT_EQ(path, (dir.path() / "patch.pdt.out").string());

    // On cancel, AskSaveFile returns false and leaves the output string as it was.
    ModalDriver cancel(OnModal<QFileDialog>([](QFileDialog& d) { d.reject(); }));
    std::string untouched = "x";
    EXPECT_FALSE(TDialogs::AskSaveFile("T", dir.path().string(), "f", untouched));
    EXPECT_EQ(untouched, "x");
}

// The archive choice of the silent backup: its filters, the first selected, and the default
// extension added to a name typed without one.
TEST_F(QtDialogs, SaveFileDialogWithFiltersAndADefaultExtension) {
    testsupport::TempDir dir;
    QStringList filters;
    QString selectedFilter;
    ModalDriver driver(OnModal<QFileDialog>([&](QFileDialog& d) {
        filters = d.nameFilters();
        selectedFilter = d.selectedNameFilter();
        d.selectFile(QStringLiteral("chosen"));
        QMetaObject::invokeMethod(&d, "accept");
    }));
    TSaveFileRequest request;
    request.Folder = dir.path().string();
    request.FileName = "UpdateBackup.bkp";
    // Label and pattern alternate, separated by '|'. Only the labels become the dialog's name
    // filters, and the first one starts out selected.
    request.Filter = "Архіви БД (*.bkp)|*.bkp|Всі файли (*.*)|*.*";
    request.DefaultExt = "bkp";
    std::string path;
    EXPECT_TRUE(TDialogs::AskSaveFile(request, path));
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Архіви БД (*.bkp)"),
                                    QStringLiteral("Всі файли (*.*)")}));
    EXPECT_EQ(selectedFilter, QStringLiteral("Архіви БД (*.bkp)"));
    // A name typed without an extension gets DefaultExt appended: "chosen" becomes chosen.bkp in
    // the starting folder.
    EXPECT_EQ(path, (dir.path() / "chosen.bkp").string());
}

TEST_F(QtDialogs, WaitWindowFollowsTheDoor) {
    // ShowWait makes the wait window reachable through TProgressHelper, SetWaitText retitles it,
    // and after HideWait WaitWindow() is null again.
    TDialogs::ShowWait("Збереження архівної копії...");
    ASSERT_NE(TProgressHelper::WaitWindow(), nullptr);
    TDialogs::SetWaitText("Збереження файлу помилки...");
    EXPECT_EQ(TProgressHelper::WaitWindow()->windowTitle().toStdString(),
              "Збереження файлу помилки...");
    TDialogs::HideWait();
    EXPECT_EQ(TProgressHelper::WaitWindow(), nullptr);
}

} // namespace
