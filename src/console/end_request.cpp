/*
 * Keeps one process-wide check in an atomic pointer; until one is set, asking for a request yields
 * 0.
 */
#include "console/end_request.h"

#include <atomic>

namespace vureroz {

namespace {

std::atomic<EndRequestCheck> installedCheck{nullptr};

}  // namespace

void setEndRequestCheck(EndRequestCheck check) {
    installedCheck.store(check);
}

int takeEndRequest() {
    const EndRequestCheck check = installedCheck.load();
    return check != nullptr ? check() : 0;
}

}  // namespace vureroz
