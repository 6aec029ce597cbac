#pragma once
// Application-wide settings and requests: frame pacing, quality level, opening web
// links, quitting, and the lifecycle notifications the platform loop sends.
#include <functional>
#include <string>
#include <vector>

enum class AppLifecycle { Background, FocusLost, Quitting };

class Application {
public:
    // -1: the platform default (vertical sync or as fast as possible); else 1..1000.
    static int targetFrameRate();
    static void SetTargetFrameRate(int framesPerSecond);  // 0 or less means -1; above 1000 clamped
    // 0: no vertical sync; n: present every n-th vertical blank (1..4).
    static int vSyncCount();
    static void SetVSyncCount(int count);  // clamped to 0..4

    // "Low", "Medium", "High", "Ultra"; the renderer maps the index to its settings.
    static const std::vector<std::string>& QualityNames();
    static int qualityLevel();
    static const std::string& qualityName();
    static void SetQualityLevel(int index);         // clamped to the list, logged when out of it
    static bool SetQualityLevel(const std::string& name);  // case-insensitive; false (logged) when unknown
    // Sets the level and holds it: SetQualityLevel changes nothing after this (a
    // benchmark compares two builds at the same settings). False when unknown.
    static bool PinQualityLevel(const std::string& name);
    static bool qualityPinned();

    // Only well-formed http:// and https:// links are opened (scheme in any case;
    // printable ASCII only, no spaces, no user:password@ part, a valid host and port).
    // Anything else is refused and logged. Returns whether the link was handed on.
    static bool OpenURL(const std::string& url);
    // Whether OpenURL would hand url on; *why says what is wrong when not.
    static bool IsOpenableURL(const std::string& url, std::string* why = nullptr);
    using UrlOpener = std::function<bool(const std::string& url)>;
    // Replaces the system opener (the installed platform's, see Platform.h); tests and
    // headless runs pass a fake. Null restores the system opener.
    static void SetUrlOpener(UrlOpener opener);

    // The frame loop ends after the frame in which Quit was asked for.
    static void Quit();
    static bool quitRequested();
    static void CancelQuit();

    // Called by the platform loop: going to the background, losing focus, quitting.
    // Preferences flush on each. Returns an id for RemoveLifecycleHook.
    static int AddLifecycleHook(std::function<void(AppLifecycle)> hook);
    static void RemoveLifecycleHook(int id);
    static void NotifyLifecycle(AppLifecycle event);

    // Settings back to their defaults and the system opener back (hooks are kept).
    static void Reset();
};
