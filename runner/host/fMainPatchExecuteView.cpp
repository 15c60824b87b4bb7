/*
 * Keeps the installed window factory in a function-local static. CreatePatchWindowView calls that
 * factory, or returns null when none is installed.
 */
#include "runner/host/fMainPatchExecuteView.h"

namespace {

TPatchWindowFactory& Factory() {
    static TPatchWindowFactory factory;
    return factory;
}

} // namespace

void SetPatchWindowFactory(TPatchWindowFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<IPatchExecutorView> CreatePatchWindowView() {
    return Factory() ? Factory()() : nullptr;
}
