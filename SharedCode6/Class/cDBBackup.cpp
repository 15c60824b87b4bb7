/*
 * Implements the database backup in two steps. IsPrepare checks the installed server, the logon,
 * the database inventory and the free disk space. IsExecute then stops the server, archives and
 * tests the files, and starts the server again. Both steps run through Conclude, so each ends with
 * one log or error line, and IsExecute requires a successful IsPrepare before it. The live
 * inventory is owned by inventory_ and also reached through live_, so execution can reread files
 * from disk.
 */
#include "SharedCode6/Class/cDBBackup.h"

#include "SharedCode6/Lib/uDialogs.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "platform/text/Format.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

const char* const kPrepareFailed = "Підготовка до резервного копіювання завершена з помилками";

} // namespace

// A file that does not exist, or whose existence cannot be told, is accepted at once; otherwise
// the user's answer decides.
bool TcDBBackup::IsCorrectArchiveName(const std::string& fileName) {
    std::error_code ignored;
    return !std::filesystem::exists(fileName, ignored) ||
           params_->AskYesNo("Вказаний файл вже існує. Замінити?") == 6;
}

// Archiving spans 5 to 75 and testing 75 to 95. An archiver at 50 percent gives 50*70/100+5 = 40
// in bsArchive and 50*20/100+75 = 85 in bsTest.
int32_t TcDBBackup::GetTotalPercent(int32_t stage, int32_t percent) {
    switch (stage) {
    case bsInit:
        return 0;
    case bsArchive:
        return percent * 70 / 100 + 5;
    case bsTest:
        return percent * 20 / 100 + 75;
    case bsRestart:
        return 95;
    default:
        pr::RaiseInternalCheck("Розробнику, не могли потрапити в case-else");
    }
}

// ---- preparation

bool TcDBBackup::IsPrepare(const std::string& archiveName, const std::string& comment) {
    // Both are cleared before any check, so a failed preparation leaves the object unprepared and
    // without a free-space reading.
    prepared_ = false;
    freeMB_.reset();
    return Conclude(
        [&] {
            AddLog("Підготовка до резервного копіювання...");
            pr::InternalCheck(!archiveName.empty(), "Розробнику, файл повинен був бути вибраний "
                                                    "ще до виклику PrepareBackUpDatabase");
            // The name is stored before Prepare, which needs it for the free-space check and its
            // message.
            archiveName_ = archiveName;
            return Prepare(comment);
        },
        [] { return std::string("Підготовка до резервного копіювання успішно завершена"); },
        kPrepareFailed);
}

bool TcDBBackup::Prepare(const std::string& comment) {
    AddLog("Перевірка, чи встановлений сервер Oracle");
    if (!IsServerInstalled()) {
        ShowError("На даному компьютері не встановлений сервер Oracle");
        return false;
    }
    AddLog("Сервер знайдено за шляхом: \r\n" + serverFolder_);
    AddLog("Перевірка можливості підключення до серверу");
    bool connected = false;
    if (!AskCanConnect(connected))
        return false;
    if (!connected) {
        ShowError("Неможливо приєднатися до сервера Oracle");
        return false;
    }
    AddLog("Перевірка можливості підключення до серверу пройдена успішна");
    if (!CreateInventory())
        return false;
    AddLog("Інформація про БД:\r\n" + GetServerInfoText());
    AddLog("Перевірка наяності необхідного місця на диску");
    // size_ gets the estimate for the listed files, which the free-space check then compares with
    // the space on the archive's folder.
    size_ = EstimateArchiveSizeMB(inventory_->FullPaths());
    if (!IsCheckNeedFreeSpace()) {
        ShowError(pr::text::Format(
            "На жорсткому диску %s недостатньо місця\r\nдля створення архівної копії БД",
            {VolumeOf(archiveName_)}));
        return false;
    }
    SetArchiveAttributes(comment);
    prepared_ = true;
    // Once preparation succeeds, the own session is disconnected again.
    CloseOwnSession();
    return true;
}

// A server that does not let the role read where its files are, or files that cannot be
// listed, end the preparation with the reason; a developer check goes on.
bool TcDBBackup::CreateInventory() {
    // Both pointers are cleared first, so a failed creation leaves neither pointing at an older
    // inventory.
    inventory_.reset();
    live_ = nullptr;
    try {
        auto live = std::make_unique<TcLiveDBInformation>(params_.get(), &GetOwnSession(true));
        // live_ is a non-owning pointer to the object inventory_ owns, kept for ReadFilesFromDisk,
        // which only the live kind offers.
        live_ = live.get();
        inventory_ = std::move(live);
    } catch (const pr::EInternalCheck&) {
        throw;
    } catch (const pr::Error& e) {
        CloseOwnSession();
        ShowError(e.what());
        return false;
    }
    return true;
}

bool TcDBBackup::IsCheckNeedFreeSpace() {
    std::string message;
    // freeMB_ keeps the reading. IsEnoughSpaceForArchive fills message when the space is too
    // small.
    freeMB_ = GetFreeSpace(FolderOf(archiveName_), 20);
    if (IsEnoughSpaceForArchive(size_, *freeMB_, message))
        return true;
    ShowError(message);
    return false;
}

// ---- the backup

bool TcDBBackup::IsExecute() {
    // Execution without a successful preparation fails the internal check.
    pr::InternalCheck(prepared_,
                      "TcDBBackup.IsExecute визываем только после TcDBBackup.IsPrepare\r\n");
    // With endProgress true, the display opened in Execute is closed before the final line, also
    // when an exception passes.
    return Conclude([this] { return Execute(); },
                    [this] {
                        return "Створення резервної копії успішно завершено.\r\nІнформація про "
                               "архів: \r\n" +
                               GetArchiveSummary();
                    },
                    "Під час створення резервної копії відбулись помилки", true);
}

bool TcDBBackup::Execute() {
    progress_->BeginProgress("Створення резервної копії; сумарно", "");
    AddLog("Розпочинається процес створення резервної копії");
    stage_ = bsInit;
    progress_->SetTotalRange(0, 100, 0);
    progress_->SetDetailCaption("Ініціалізація");
    progress_->SetDetailRange(0, 100, 50);
    // The application's connection is dropped before the stop. restart reconnects it only if it
    // was connected and the server started.
    DisconnectApplication();
    progress_->SetDetailRange(0, 100, 50);
    progress_->SetDetailCaption("Зупинка сервера");
    AddLog("Зупинка сервера");
    if (!StopServer())
        return false; // not started again: it was not stopped by us

    // From here on the server is stopped: whatever happens, it is started again. An archive
    // this backup wrote and could not prove is removed; a packing that stopped wrote nothing,
    // and what was at the archive's place before stays.
    bool result = false;
    bool written = false;
    bool tested = false;
    // restart removes the archive only when asked. It moves to the restart stage, starts the
    // server and reports the collected archive errors whatever the start's outcome, then
    // reconnects only after a successful start.
    const auto restart = [this](bool removeArchive) {
        if (removeArchive) {
            std::error_code ignored;
            std::filesystem::remove(archiveName_, ignored);
        }
        stage_ = bsRestart;
        progress_->SetTotalRange(0, 100, 95);
        progress_->SetDetailCaption("Відновлення роботи сервера");
        AddLog("Відновлення роботи сервера");
        progress_->SetDetailRange(0, 100, 50);
        const bool started = StartServer();
        errors_.ReportErrors(*params_);
        // A server that did not start cannot be logged on to: the failure is told already.
        if (started)
            ReconnectApplication();
        return started;
    };
    try {
        // What the stopped server left is what is backed up: a stop writes and removes files.
        live_->ReadFilesFromDisk();
        AddLog("Генерація файлу параметрів архіву");
        SaveArchivInformation();
        AddLog("Налаштування параметрів архіватора");
        // The error handler is emptied before archiving, so errors from an earlier run do not stop
        // this one at its first progress call.
        ResetArchiveErrors();
        result = true;
        progress_->SetTotalRange(0, 100, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        TDialogs::ProcessMessages();
        progress_->SetDetailCaption("Архівація");
        AddLog("Архівація");
        stage_ = bsArchive;
        progress_->SetDetailRange(0, 100, 0);
        // A false answer from ArchiveFiles counts as a cancel. written stays false, so restart
        // leaves whatever was at the archive's path.
        if (!ArchiveFiles()) {
            result = false;
            progress_->SetTotalCaption("Операцію відмінено");
            AddLog("Операцію відмінено");
            progress_->SetDetailCaption("Дочекайтесь відновлення роботи сервера.");
        } else {
            written = true;
            progress_->SetTotalRange(0, 100, 75);
            progress_->SetDetailCaption("Перевірка валідності");
            AddLog("Перевірка архіву");
            stage_ = bsTest;
            progress_->SetDetailRange(0, 100, 0);
            // tested needs both a completed test and a valid archive; a stopped test and a failed
            // one both leave it false.
            tested = TestArchive() && archiveValid_;
            if (!tested) {
                ShowError("Не вдалося створити валідний архів.\r\n");
                result = false;
            }
        }
    } catch (...) {
        // On an exception, a written archive is removed even after a passed test, and the server
        // is started before the exception passes on.
        restart(written);
        throw;
    }
    // On the normal path, a written archive is removed only when it failed the test. A written and
    // tested archive whose server did not start is kept, but the answer is false.
    return restart(written && !tested) && result;
}
