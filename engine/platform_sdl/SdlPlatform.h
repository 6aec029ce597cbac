#pragma once
// The services' platform calls on SDL: links through the system's browser, the
// per-user folder SDL picks ($XDG_DATA_HOME/<organisation>/<name>/ on Linux).
#include "engine/services/Platform.h"

class SdlPlatformServices final : public PlatformServices {
public:
    bool OpenUrl(const std::string& url, std::string* error) override;
    std::string UserFolder(const AppIdentity& who, std::string* error) override;
};
