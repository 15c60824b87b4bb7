/*
 * Qt backend for the program's dialog interface. Messages, credentials and save-file requests each
 * become a modal Qt dialog parented to the active window. Wait calls go to TProgressHelper, and
 * ProcessMessages runs pending Qt events. InstallQtDialogs registers the backend only after
 * checking that a widget application object exists.
 */
#include "runner/gui/uQtDialogs.h"

#include "SharedCode6/Lib/gui/fMessageDlg.h"
#include "SharedCode6/Lib/gui/libProgressBars.h"
#include "platform/core/InternalCheck.h"
#include "runner/gui/fChangeLoginPassw.h"

#include <QApplication>
#include <QFileDialog>

int32_t TQtDialogBackend::ShowMessage(const TMsgDialogRequest& request) {
    TfrmMessageDlg dialog(request, QApplication::activeWindow());
    return dialog.Execute();
}

bool TQtDialogBackend::AskCredentials(std::string& login, std::string& password) {
    return TfrmChangeLoginPassw::Execute(login, password, QApplication::activeWindow());
}

bool TQtDialogBackend::AskSaveFile(const TSaveFileRequest& request, std::string& path) {
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.Title),
                       QString::fromStdString(request.Folder));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The caller's own file check asks before an existing file is replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.Filter.empty()) {
        // "Description|mask|..." as Qt's name filters "Description (mask)"; the description
        // usually names the mask already.
        const QStringList parts = QString::fromStdString(request.Filter).split(QLatin1Char('|'));
        QStringList filters;
        // Parts are taken in pairs; a trailing part without a mask is dropped. Example:
        // "Logs|*.log" gives "Logs (*.log)", while "Logs (*.log)|*.log" stays as it is.
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
            filters << (parts[i].contains(parts[i + 1]) ? parts[i]
                                                        : parts[i] + " (" + parts[i + 1] + ")");
        dialog.setNameFilters(filters);
        // With no complete pair the list is empty, and value(0) selects an empty filter.
        dialog.selectNameFilter(filters.value(0));
    }
    dialog.setDefaultSuffix(QString::fromStdString(request.DefaultExt));
    dialog.selectFile(QString::fromStdString(request.FileName));
    // Cancelling or selecting nothing returns false and leaves path unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().front().toStdString();
    return true;
}

void TQtDialogBackend::ShowWait(const std::string& caption) {
    TProgressHelper::ShowWait(caption);
}

void TQtDialogBackend::SetWaitText(const std::string& caption) {
    TProgressHelper::SetWaitText(caption);
}

void TQtDialogBackend::HideWait() {
    TProgressHelper::HideWait();
}

void TQtDialogBackend::ProcessMessages() {
    QCoreApplication::processEvents();
}

void InstallQtDialogs() {
    // A QApplication is required, not only a core application, because the dialogs are widgets.
    pr::InternalCheck(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr,
                      "Розробнику. Діалоги Qt потребують об'єкта програми");
    TDialogs::SetBackend(std::make_shared<TQtDialogBackend>());
}
