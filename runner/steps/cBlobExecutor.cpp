#include "runner/steps/cBlobExecutor.h"

#include "platform/core/Error.h"
#include "platform/core/InternalCheck.h"
#include "platform/core/ScopeExit.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/text/Case.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"

namespace {

// A value as an SQL string literal: quotes doubled (standard conforming strings).
std::string Literal(const std::string& value) {
    std::string literal = "'";
    literal += pr::text::ReplaceAll(value, "'", "''");
    literal += '\'';
    return literal;
}

std::string Extension(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

} // namespace

bool TcBlobExecutor::Execute(const TrExecutorParams& params) {
    const bool result = TcBaseExecutor::Execute(params);
    if (!Params.MemoryStream())
        return result;
    OpenBlobPackage();
    const pr::ScopeExit close([this] { CloseBlobPackage(); });
    LoadDescriptor();
    return ApplyDescriptor();
}

void TcBlobExecutor::OpenBlobPackage() {
    CloseBlobPackage();
    try {
        package_.emplace(pr::zip::Reader::OpenMemory(Params.MemoryStream()->Memory));
    } catch (const pr::zip::Error& e) {
        throw pr::Error(pr::text::Format("Пакет даних \"%s\" не є zip-архівом або пошкоджений: %s",
                                         {Params.FileName, e.what()}));
    }
}

void TcBlobExecutor::CloseBlobPackage() noexcept {
    package_.reset();
    descriptor_.reset();
}

void TcBlobExecutor::LoadDescriptor() {
    std::optional<std::uint64_t> found;
    for (const pr::zip::Entry& entry : package_->Entries()) {
        if (entry.IsFolder() || pr::text::UpperAscii(Extension(entry.fileName)) != ".XML")
            continue;
        // Which of several descriptors was meant cannot be told.
        if (found)
            throw pr::Error(pr::text::Format(
                "Пакет даних \"%s\" містить більше одного опису (файлу .xml)", {Params.FileName}));
        found = entry.index;
    }
    if (!found)
        throw pr::Error(pr::text::Format("Пакет даних \"%s\" не містить опису (файлу .xml)",
                                         {Params.FileName}));
    descriptor_.emplace(pr::xml::Document::Parse(package_->Read(*found)));
}

bool TcBlobExecutor::ApplyDescriptor() {
    bool result = true;
    const pr::xml::Element root = descriptor_->Root();
    for (const pr::xml::Node& child : root.Children()) {
        if (child.Name() != "table")
            continue;
        const TrBlobUpdate update = BuildUpdate(child.AsElement());
        if (!ApplyUpdate(update))
            result = false;
    }
    return result;
}

bool TcBlobExecutor::ApplyUpdate(const TrBlobUpdate& update) {
    TcOraScript& script = GetOraScript();
    pr::db::Session* session = script.GetSession();
    pr::InternalCheck(session != nullptr);
    if (update.BlockText.empty()) {
        // Nothing to run: the element names no column and no rows.
        script.ErrLog.push_back(
            pr::text::Format("Опис таблиці \"%s\" у пакеті даних \"%s\" не містить полів",
                             {update.Table, Params.FileName}));
        return false;
    }

    pr::db::Query query(*session);
    query.SetSQL(UpdateStatement(update));
    const std::string data = LoadLobData(update.DataEntry);
    if (update.TypeCode == kClobTypeCode) {
        query.DeclareVariable("blob_field", pr::db::VariableType::TextLob);
        query.SetVariable("blob_field", pr::text::DecodeInput(data));
    } else {
        query.DeclareVariable("blob_field", pr::db::VariableType::BinaryLob);
        query.SetVariable("blob_field", pr::db::Bytes(data.begin(), data.end()));
    }
    for (std::size_t i = 0; i < update.Keys.size(); ++i) {
        const std::string name = "key_" + std::to_string(i + 1);
        query.DeclareVariable(name, pr::db::VariableType::String);
        query.SetVariable(name, update.Keys[i].second);
    }

    script.ExecLog.push_back(LoggedBlockText(update.BlockText));
    return Timed([&] {
        try {
            query.Execute();
            return true;
        } catch (const pr::db::Error& e) {
            script.ErrLog.push_back(e.what());
            return false;
        }
    });
}

TrBlobUpdate TcBlobExecutor::BuildUpdate(const pr::xml::Element& table) {
    TrBlobUpdate update;
    update.Table = table.Attribute("table_name").value_or("");
    if (!table.HasChildNodes())
        return update;
    std::string condition;
    for (const pr::xml::Node& node : table.Children()) {
        if (!node.IsElement())
            continue;
        const pr::xml::Element child = node.AsElement();
        if (!child.IsTextElement())
            continue;
        const std::string name = child.Name();
        const std::string text = child.Text();
        const std::string field = child.Attribute("field").value_or("");
        if (name == "key_field") {
            if (!condition.empty())
                condition += " and ";
            condition += field;
            condition += " = ";
            condition += Literal(text);
            update.Keys.emplace_back(field, text);
        } else if (name == "field_type") {
            if (pr::text::UpperAscii(text) == "CLOB")
                update.TypeCode = kClobTypeCode;
        } else if (name == "blob_field") {
            update.DataEntry = text + ".vbv";
            update.Column = field;
        }
    }
    update.BlockText = "begin\r  update " + update.Table + "\r  set    " + update.Column +
                       " = :blob_field\r  where  " + condition + ";\rend;";
    return update;
}

std::string TcBlobExecutor::UpdateStatement(const TrBlobUpdate& update) {
    std::string condition;
    for (std::size_t i = 0; i < update.Keys.size(); ++i) {
        if (i > 0)
            condition += " and ";
        condition += update.Keys[i].first;
        condition += " = :key_";
        condition += std::to_string(i + 1);
    }
    return "update " + update.Table + " set " + update.Column + " = :blob_field where " + condition;
}

std::string TcBlobExecutor::LoggedBlockText(const std::string& blockText) {
    // As a string list holds it.
    return pr::text::JoinLinesCrLf(pr::text::SplitLines(blockText));
}

std::string TcBlobExecutor::LoadLobData(const std::string& entryName) const {
    for (const pr::zip::Entry& entry : package_->Entries())
        if (!entry.IsFolder() && pr::text::SameText(entry.fileName, entryName))
            return package_->Read(entry.index);
    return {};
}
