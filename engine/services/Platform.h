#pragma once
// The few things the services ask of the operating system, behind an interface so the
// services link no platform library. The app installs a back-end at start (the SDL one,
// engine/platform_sdl); without one (tests, tools, fuzzing) links are not opened and
// files stay in the working folder.
#include <string>

// Who the program is, for the per-user folder: the game says, not the engine.
struct AppIdentity {
    std::string organisation;
    std::string name;
    bool empty() const { return organisation.empty() || name.empty(); }
};

class PlatformServices {
public:
    virtual ~PlatformServices() = default;
    // Hands a link, already checked by Application::OpenURL, to the system's browser.
    // False with *error when the system could not open it.
    virtual bool OpenUrl(const std::string& url, std::string* error) = 0;
    // The program's per-user folder, created when missing, ending in a separator;
    // "" with *error when the system has none.
    virtual std::string UserFolder(const AppIdentity& who, std::string* error) = 0;
};

namespace Platform {
// Not owned; null uninstalls. Returns the one it replaces.
PlatformServices* Install(PlatformServices* services);
PlatformServices* Installed();
void SetIdentity(AppIdentity who);
const AppIdentity& Identity();
}  // namespace Platform
