// The restore itself: the archive tested, the server stopped, the files put back, the server
// started and tried.
#include "SharedCode6/Class/cDBRestore.h"

#include "SharedCode6/Class/cDBRestoreImp.h"
#include "SharedCode6/Lib/libDOA.h"
#include "SharedCode6/Lib/uDialogs.h"
#include "SharedCode6/Lib/uOracleDOA.h"
#include "platform/core/InternalCheck.h"
#include "platform/zip/Error.h"

#include <chrono>
#include <thread>

namespace {

// Shown by Restart when the test connection to the restored database fails.
const char* const kNotAnswering =
    "Базу відновлено, але підключитися до неї не вдається. Найпоширеніші причини:\r\n - "
    "використано непридатну для відновлення резервну копію;\r\n - некоректна робота сервера "
    "Оракл (імовірно, потрібне перевстановлення).\r\nМожливі подальші дії:\r\n - спробувати "
    "відновити базу з цієї резервної копії ще раз;\r\n - взяти іншу резервну копію;\r\n - "
    "звернутися до служби підтримки.";
const char* const kWaitForServer = "Дочекайтесь відновлення роботи сервера.";
const char* const kInterrupted = "Операцію перервано. ";

} // namespace

// Requires a prepared restore that is possible and has an implementation; Execute is handed to
// Conclude together with the success text, the failure text and a flag.
bool TcDBRestore::IsExecute() {
    pr::InternalCheck(prepared_ && restoreMode_ != kRestoreImpossible && imp_ != nullptr);
    AddLog("Процес відновлення з резервної копії розпочато");
    progress_->BeginProgress("Відновлення з резервної копії; сумарно", "");
    return Conclude([this] { return Execute(); },
                    [] { return std::string("Відновлення з резервної копії успішно завершено"); },
                    "Під час відновлення з резервної копії виникли помилки", true);
}

bool TcDBRestore::Execute() {
    stage_ = bsInit;
    progress_->SetTotalRange(0, 100, 0);
    progress_->SetDetailCaption("Ініціалізація");
    AddLog("Ініціалізація");
    progress_->SetDetailRange(0, 100, 50);
    DisconnectApplication();
    ResetArchiveErrors();
    // The total bar advances through 5, 25 and 95 of 100 as the stages pass.
    progress_->SetTotalRange(0, 100, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    TDialogs::ProcessMessages();

    // A damaged archive is found before the server is touched.
    progress_->SetDetailCaption("Перевірка валідності");
    AddLog("Перевірка архіву");
    stage_ = bsTest;
    progress_->SetDetailRange(0, 100, 0);
    // A failed test or missing rights ends through Restart(false), which starts the server and
    // tries to connect even though it was never stopped.
    if (!TestArchive() || !archiveValid_) {
        ShowError("В процессі перевірки архіву відбулись помилки");
        progress_->SetTotalCaption(kInterrupted);
        progress_->SetDetailCaption(kWaitForServer);
        return Restart(false);
    }
    if (!imp_->IsHaveRights()) {
        progress_->SetTotalCaption(kInterrupted);
        progress_->SetDetailCaption(kWaitForServer);
        ShowError(ECanntChangeSysPassword().what());
        return Restart(false);
    }
    progress_->SetDetailCaption("Зупинка сервера");
    AddLog("Зупинка серверу");
    progress_->SetDetailRange(0, 100, 50);
    if (!StopServer())
        return false; // not started again: it was not stopped by us

    // From here on the server is stopped: whatever happens, it is started again.
    bool result = true;
    try {
        progress_->SetTotalRange(0, 100, 25);
        progress_->SetDetailCaption("Розархівування");
        AddLog("Розпакування");
        stage_ = bsArchive;
        progress_->SetDetailRange(0, 100, 0);
        // RestoreFiles answers false rather than throwing when the user cancels, so the normal
        // Restart follows.
        result = RestoreFiles();
        progress_->SetTotalRange(0, 100, 95);
        progress_->SetDetailCaption("Відновлення роботи сервера");
        progress_->SetDetailRange(0, 100, 50);
    } catch (...) {
        stage_ = bsRestart;
        AddLog("Відновлення роботи серверу");
        StartServer();
        throw;
    }
    return Restart(result);
}

bool TcDBRestore::Restart(bool result) {
    stage_ = bsRestart;
    AddLog("Відновлення роботи серверу");
    // A failed start marks the result false, but the connection is still tried.
    if (!StartServer())
        result = false;
    AddLog("Спроба тестового підключення");
    // An unreachable database returns false before errors_ are reported or the application
    // reconnects.
    if (!IsDatabaseAvailable(connect_->GetSession().Database())) {
        ShowError(kNotAnswering);
        return false;
    }
    errors_.ReportErrors(*params_);
    ReconnectApplication();
    return result;
}

bool TcDBRestore::RestoreFiles() {
    archiveValid_ = false;
    BeginArchiverRun();
    try {
        // RunScript runs only after files were unpacked; a cancel from the zip layer in either
        // step is logged and answers false, while other errors pass to Execute.
        return imp_->RestoreFiles() && imp_->RunScript();
    } catch (const pr::zip::Cancelled&) {
        AddLog("Операцію перервано користувачем");
        return false;
    }
}
