#pragma once
// One execution of a script; shared by the script component's own files only.
#include "platform/db/Pipeline.h"
#include "platform/db/Script.h"

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pr::db {

struct ScriptCommand;

namespace detail {

// The first word of text and what follows it (blanks around both removed).
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text);

} // namespace detail

class Script::Run {
  public:
    explicit Run(Script& script) : s_(script) {}

    bool Go();

  private:
    struct Pending {
        std::string text;
        bool commit = false; // the commit after a command (AutoCommit)
    };

    bool Shows(bool option) const { return s_.termout_ && option; }

    // Statements, pipelined (ScriptRun.cpp).
    void Do(const ScriptCommand& command);
    void Sql(std::string text);
    void Drain();
    void ReceiveOne();
    void Fail(const Error& error);
    // Ends the script here when the interrupt asks it to; answers whether it did.
    bool Interrupted();
    void GiveUp();
    void WriteRows(const Result& result);

    // The script's own commands (ScriptCommands.cpp).
    void Own(std::string_view written);
    void Define(std::string_view rest);
    void ShowVariable(const std::string& name, const std::string& value);
    void Reconnect(bool connect, std::string_view logon);
    void Set(std::string_view rest);

    Script& s_;
    std::optional<Pipeline> pipe_;
    std::deque<Pending> pending_;
    bool failed_ = false;
    bool stop_ = false;
    bool interrupted_ = false;
};

} // namespace pr::db
