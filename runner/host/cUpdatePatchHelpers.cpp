#include "runner/host/cUpdatePatchHelpers.h"

#include "SharedCode6/Class/cProgressControler.h"
#include "SharedCode6/Lib/libDOA.h"
#include "platform/core/InternalCheck.h"

#include <utility>

TManageBaseConnect::TManageBaseConnect(TOracleSessionEx* session) : session_(session) {
    pr::InternalCheck(session_ != nullptr);
}

void TManageBaseConnect::SetCredentialsCallback(TCredentialsCallback callback) {
    credentials_ = std::move(callback);
}

bool TManageBaseConnect::IsConnected() {
    return session_->Connected();
}

void TManageBaseConnect::Disconnect() {
    session_->SetConnected(false);
}

void TManageBaseConnect::Connect() {
    session_->SetConnected(true);
}

TOracleSessionEx& TManageBaseConnect::GetSession() {
    return *session_;
}

std::string TManageBaseConnect::GetLogin() {
    return session_->UserName();
}

std::string TManageBaseConnect::GetPassword() {
    return session_->Password();
}

bool TManageBaseConnect::AskCredentials(std::string& login, std::string& password) {
    if (!credentials_)
        throw EMustntQuest();
    return credentials_(login, password);
}
