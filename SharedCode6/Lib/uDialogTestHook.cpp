/*
 * Stands in for the dialog backend in tests. Answers queued by the Answer methods are taken in
 * order by the dialogs that need them, and every dialog and wait-window call is recorded for Shown
 * and MessageTexts. The constructor installs the backend and keeps the one it replaced; the
 * destructor puts that one back, so nested hooks must end in reverse order. A dialog shown with no
 * answer queued takes its default result, or is declined.
 */
#include "SharedCode6/Lib/uDialogTestHook.h"

#include "platform/core/InternalCheck.h"

#include <optional>

namespace {

struct TAnswer {
    // A default TAnswer is a Cancel, which is what AnswerCancel queues.
    enum Kind { Result, Credentials, SavePath, Cancel };
    Kind What = Cancel;
    int32_t Code = 0;
    std::string Login;
    std::string Password;
    std::string Path;
};

// Names the kind for the internal-check message of a mismatched answer.
const char* KindName(TAnswer::Kind kind) {
    switch (kind) {
    case TAnswer::Result:
        return "a result code";
    case TAnswer::Credentials:
        return "credentials";
    case TAnswer::SavePath:
        return "a save path";
    case TAnswer::Cancel:
        break;
    }
    return "cancel";
}

} // namespace

class TDialogTestHook::Backend : public IDialogBackend {
  public:
    std::deque<TAnswer> answers;
    std::vector<TShownDialog> shown;

    int32_t ShowMessage(const TMsgDialogRequest& request) override {
        TShownDialog dialog = Record(TShownDialog::Message, request.Title, request.Text);
        dialog.Type = request.Type;
        dialog.Buttons = request.Buttons;
        // With no answer queued, the message dialog takes the default result of its buttons. A
        // queued cancel answers msg_result::Closed instead of a code.
        dialog.Answer = MsgDlgDefaultResult(request.Buttons);
        if (const auto answer = Take(TAnswer::Result, "a message dialog"))
            dialog.Answer = answer->What == TAnswer::Cancel ? msg_result::Closed : answer->Code;
        shown.push_back(dialog);
        return dialog.Answer;
    }

    bool AskCredentials(std::string& login, std::string& password) override {
        // The recorded text is the login passed in, before any answer replaces it.
        TShownDialog dialog = Record(TShownDialog::Credentials, kCredentialsDialogTitle, login);
        const auto answer = Take(TAnswer::Credentials, "the credentials dialog");
        // A cancel, or an empty queue, declines: login and password stay as given and the recorded
        // answer is 0.
        const bool accepted = answer && answer->What == TAnswer::Credentials;
        if (accepted) {
            login = answer->Login;
            password = answer->Password;
        }
        dialog.Answer = accepted ? 1 : 0;
        shown.push_back(dialog);
        return accepted;
    }

    bool AskSaveFile(const TSaveFileRequest& request, std::string& path) override {
        TShownDialog dialog = Record(TShownDialog::SaveFile, request.Title, {});
        dialog.Folder = request.Folder;
        dialog.FileName = request.FileName;
        dialog.Filter = request.Filter;
        dialog.DefaultExt = request.DefaultExt;
        const auto answer = Take(TAnswer::SavePath, "the save-file dialog");
        // As with credentials, only a save-path answer accepts. The path stays untouched
        // otherwise.
        const bool accepted = answer && answer->What == TAnswer::SavePath;
        if (accepted)
            path = answer->Path;
        dialog.Answer = accepted ? 1 : 0;
        shown.push_back(dialog);
        return accepted;
    }

    // Wait-window calls take no answer; they are recorded with their caption as the text.
    void ShowWait(const std::string& caption) override { Wait(TShownDialog::WaitShow, caption); }
    void SetWaitText(const std::string& caption) override { Wait(TShownDialog::WaitText, caption); }
    void HideWait() override { Wait(TShownDialog::WaitHide, {}); }

  private:
    // The queued answer for a dialog of this kind, if any. An answer meant for another kind of
    // dialog is a mistake in the test.
    std::optional<TAnswer> Take(TAnswer::Kind expected, const char* dialog) {
        // An empty queue is not an error; the dialog falls back to its default.
        if (answers.empty())
            return std::nullopt;
        TAnswer answer = answers.front();
        // A cancel fits every dialog kind. A mismatch raises before the answer is popped, so it
        // stays at the front of the queue.
        if (answer.What != expected && answer.What != TAnswer::Cancel)
            pr::RaiseInternalCheck(std::string("Dialog test hook: ") + dialog +
                                   " was answered with " + KindName(answer.What));
        answers.pop_front();
        return answer;
    }

    static TShownDialog Record(TShownDialog::Kind kind, const std::string& title,
                               const std::string& text) {
        TShownDialog dialog;
        dialog.What = kind;
        dialog.Title = title;
        dialog.Text = text;
        return dialog;
    }

    void Wait(TShownDialog::Kind kind, const std::string& caption) {
        shown.push_back(Record(kind, {}, caption));
    }
};

TDialogTestHook::TDialogTestHook()
    : backend_(std::make_shared<Backend>()), previous_(TDialogs::SetBackend(backend_)) {}

TDialogTestHook::~TDialogTestHook() {
    TDialogs::SetBackend(previous_);
}

// Each Answer method returns the hook so answers can be chained in the order the dialogs will
// appear.
TDialogTestHook& TDialogTestHook::AnswerResult(int32_t result) {
    TAnswer answer;
    answer.What = TAnswer::Result;
    answer.Code = result;
    backend_->answers.push_back(answer);
    return *this;
}

TDialogTestHook& TDialogTestHook::AnswerCredentials(const std::string& login,
                                                    const std::string& password) {
    TAnswer answer;
    answer.What = TAnswer::Credentials;
    answer.Login = login;
    answer.Password = password;
    backend_->answers.push_back(answer);
    return *this;
}

TDialogTestHook& TDialogTestHook::AnswerSavePath(const std::string& path) {
    TAnswer answer;
    answer.What = TAnswer::SavePath;
    answer.Path = path;
    backend_->answers.push_back(answer);
    return *this;
}

TDialogTestHook& TDialogTestHook::AnswerCancel() {
    backend_->answers.push_back(TAnswer{});
    return *this;
}

const std::vector<TShownDialog>& TDialogTestHook::Shown() const {
    return backend_->shown;
}

// Only message dialogs count; wait captions and credential logins are left out.
std::vector<std::string> TDialogTestHook::MessageTexts() const {
    std::vector<std::string> texts;
    for (const TShownDialog& dialog : backend_->shown)
        if (dialog.What == TShownDialog::Message)
            texts.push_back(dialog.Text);
    return texts;
}

// A count above zero after a test means some queued answer was never asked for.
size_t TDialogTestHook::PendingAnswers() const {
    return backend_->answers.size();
}
