/*
 * Keeps the borrowed services pointer and the program's identity for the whole process, with no
 * lock around either.
 */
#include "engine/services/Platform.h"

#include <utility>

namespace {

PlatformServices* gServices = nullptr;

AppIdentity& Who() {
    static AppIdentity who;
    return who;
}

}  // namespace

// The returned pointer lets a caller reinstall the previous services.
PlatformServices* Platform::Install(PlatformServices* services) { return std::exchange(gServices, services); }
PlatformServices* Platform::Installed() { return gServices; }
void Platform::SetIdentity(AppIdentity who) { Who() = std::move(who); }
const AppIdentity& Platform::Identity() { return Who(); }
