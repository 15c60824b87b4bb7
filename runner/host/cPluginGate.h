#pragma once
// The update-handler plug-in at the run's events. Without IsNeedVerify it is never touched and
// every event passes; with it, the plug-in is written from the patch executable into the run
// folder and loaded on first use, and a failure to load or a failing handler is shown and stops
// what the event guards.
#include "runner/host/cUpdateHandlerMethodMapper.h"

#include <cstdint>
#include <memory>
#include <string>

class TcRunFolder;
class TOracleSessionEx;

class TcPluginGate {
  public:
    // The session's logon is handed to the plug-in when it is loaded.
    TcPluginGate(const TcRunFolder& folder, TOracleSessionEx& session)
        : folder_(folder), session_(session) {}

    // Sends the event; true when the run may go on.
    bool HandleEvent(uint8_t event, bool flag);
    // Why the last event that answered false did: the text its dialog showed, or, for the
    // plug-in's own refusal, that text without a reason.
    const std::string& LastRefusal() const { return lastRefusal_; }

  private:
    bool Load(std::string& error);

    const TcRunFolder& folder_;
    TOracleSessionEx& session_;
    std::unique_ptr<TUpdateHandlerMethodMapper> plugin_;
    std::string lastRefusal_;
};
