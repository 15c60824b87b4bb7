/*
 * Keeps the display's hooks (the start-up error dialog, the window host and the patch window
 * factory) in function-local statics created on first use. Setting an empty dialog or host
 * restores its console default, which writes to standard error or runs the start directly. An
 * empty factory stays empty, so CreatePatchWindowView then returns null.
 */
#include "runner/host/uDisplayHooks.h"

#include <iostream>

namespace {

void ConsoleErrorDialog(const std::string& text) {
    std::cerr << text << std::endl;
}

std::function<void(const std::string&)>& ErrorDialog() {
    static std::function<void(const std::string&)> dialog = ConsoleErrorDialog;
    return dialog;
}

void RunAsIs(const std::function<void()>& start) {
    start();
}

TWindowHost& WindowHost() {
    static TWindowHost host = RunAsIs;
    return host;
}

TPatchWindowFactory& Factory() {
    static TPatchWindowFactory factory;
    return factory;
}

} // namespace

void SetErrorDialog(std::function<void(const std::string&)> dialog) {
    ErrorDialog() = dialog ? std::move(dialog) : ConsoleErrorDialog;
}

void ShowErrorDialog(const std::string& text) {
    ErrorDialog()(text);
}

void SetWindowHost(TWindowHost host) {
    WindowHost() = host ? std::move(host) : RunAsIs;
}

void RunInWindowHost(const std::function<void()>& start) {
    WindowHost()(start);
}

void SetPatchWindowFactory(TPatchWindowFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<IPatchExecutorView> CreatePatchWindowView() {
    return Factory() ? Factory()() : nullptr;
}
