#include "engine/platform_sdl/SdlPlatform.h"

#include <SDL.h>

bool SdlPlatformServices::OpenUrl(const std::string& url, std::string* error) {
    if (SDL_OpenURL(url.c_str()) == 0) return true;
    *error = SDL_GetError();
    return false;
}

std::string SdlPlatformServices::UserFolder(const AppIdentity& who, std::string* error) {
    // Needs no SDL_Init: a headless run finds the same folder as a windowed one.
    char* dir = SDL_GetPrefPath(who.organisation.c_str(), who.name.c_str());
    if (!dir) {
        *error = SDL_GetError();
        return "";
    }
    std::string path = dir;
    SDL_free(dir);
    return path;
}
