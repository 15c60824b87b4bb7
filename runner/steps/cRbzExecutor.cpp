#include "runner/steps/cRbzExecutor.h"

#include "SharedCode6/Lib/libReportLoading.h"
#include "platform/core/Error.h"
#include "platform/core/InternalCheck.h"
#include "platform/db/DefaultSearchPath.h"
#include "platform/text/Format.h"
#include "platform/zip/Error.h"

#include <optional>

namespace {

std::string Banner(const std::string& fileName, const std::string& text) {
    return pr::text::Format("%s\r\n/* %s */\r\n%s\r\n%s\r\n",
                            {kStepBannerRule, fileName, text, kStepBannerRule});
}

} // namespace

bool TcRbzExecutor::Execute(const TrExecutorParams& params) {
    TcBaseExecutor::Execute(params);
    TcOraScript& script = GetOraScript();
    TMemoryStream* stream = Params.MemoryStream();
    pr::InternalCheck(stream != nullptr, "Invalid class typecast");
    pr::db::Session* session = script.GetSession();
    pr::InternalCheck(session != nullptr);

    std::optional<TReportLoading> loading;
    try {
        loading.emplace(stream->Memory, *session, showDialogs_);
    } catch (const pr::zip::Error& e) {
        throw pr::Error(pr::text::Format("Пакет звітів \"%s\" не є zip-архівом або пошкоджений: %s",
                                         {Params.FileName, e.what()}));
    } catch (const pr::Error& e) {
        throw pr::Error(pr::text::Format("Пакет звітів \"%s\": %s", {Params.FileName, e.what()}));
    }
    Log.clear();
    bool refused = false;
    {
        const pr::db::DefaultSearchPath path(*session);
        refused = loading->LoadReports(Log);
    }
    if (refused) {
        script.ErrLog.push_back(Banner(Params.FileName, "Звіти не експортовано"));
        return false;
    }
    script.ExecLog.insert(script.ExecLog.end(), Log.begin(), Log.end());
    for (const TReportFailure& failure : loading->Failures())
        script.ErrLog.push_back(
            Banner(Params.FileName, pr::text::Format("Звіт \"%s\" не завантажено:\r\n%s",
                                                     {failure.ReportId, failure.Message})));
    return loading->Failures().empty();
}
