/*
 * Holds the application's global settings and quit flag, passes lifecycle events to hooks, and
 * decides which links may be opened. The settings live in one static struct, so Reset can restore
 * them all together. OpenURL first runs the link through IsOpenableURL, then gives it to a custom
 * opener if one is set, or else to the installed platform. A refusal carries its reason back
 * through an optional string, which OpenURL logs.
 */
#include "engine/services/Application.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "engine/core/Event.h"
#include "engine/services/Log.h"
#include "engine/services/Platform.h"

namespace {

// An index into QualityNames, so the two must stay in step.
constexpr int kDefaultQuality = 2;  // "High"
constexpr size_t kMaxUrlLength = 4096;

struct AppState {
    int targetFrameRate = -1;
    int vSyncCount = 1;
    int quality = kDefaultQuality;
    bool qualityPinned = false;
    bool quit = false;
    Application::UrlOpener opener;
};

// Built on first use, so it can be called while other statics are still being initialised.
AppState& State() {
    static AppState state;
    return state;
}

Event<AppLifecycle>& Hooks() {
    static Event<AppLifecycle> hooks;
    return hooks;
}

bool SystemOpen(const std::string& url) {
    PlatformServices* platform = Platform::Installed();
    if (!platform) {
        Log::Warn("application: cannot open " + url + ": no platform to open links with");
        return false;
    }
    std::string error;
    if (!platform->OpenUrl(url, &error)) {
        Log::Warn("application: cannot open " + url + ": " + error);
        return false;
    }
    return true;
}

// The URL as it may appear in a log line: control and non-ASCII bytes escaped, long
// text cut, so a hostile link cannot forge or flood log lines.
std::string Printable(const std::string& url) {
    std::string out;
    for (unsigned char c : url) {
        // Checked before each byte, so a cut text holds at most 204 characters plus the dots: an
        // escape may start at length 200 and adds four.
        if (out.size() > 200) {
            out += "...";
            break;
        }
        if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The cast matters: passing a negative char to the cctype functions is undefined.
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Always returns false, so a check can store its reason and refuse in one statement; why may be
// null.
bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

bool ValidHost(const std::string& host, std::string* why) {
    if (host.empty()) return Fail(why, "no host");
    if (host.front() == '[') {
        // The shortest form accepted is four characters, such as "[::]".
        if (host.size() < 4 || host.back() != ']') return Fail(why, "malformed IPv6 host");
        for (size_t i = 1; i + 1 < host.size(); ++i)
            if (!IsHex(host[i]) && host[i] != ':' && host[i] != '.') return Fail(why, "malformed IPv6 host");
        return true;
    }
    size_t labelStart = 0;
    // Runs one step past the last character so that the final label is closed like the others. For
    // "a.bc" the labels end at 1 and 4, with lengths 1 and 2. A trailing dot leaves an empty label
    // and is refused.
    for (size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            size_t len = i - labelStart;
            if (len == 0 || len > 63) return Fail(why, "malformed host name");
            if (host[labelStart] == '-' || host[i - 1] == '-') return Fail(why, "malformed host name");
            labelStart = i + 1;
        } else if (!IsAlnum(host[i]) && host[i] != '-' && host[i] != '_') {
            return Fail(why, "malformed host name");
        }
    }
    return true;
}

}  // namespace

int Application::targetFrameRate() { return State().targetFrameRate; }
// Zero and negative values are stored as -1, and 5000 becomes 1000.
void Application::SetTargetFrameRate(int fps) { State().targetFrameRate = fps <= 0 ? -1 : std::min(fps, 1000); }
int Application::vSyncCount() { return State().vSyncCount; }
void Application::SetVSyncCount(int count) { State().vSyncCount = std::clamp(count, 0, 4); }

const std::vector<std::string>& Application::QualityNames() {
    static const std::vector<std::string> names = {"Low", "Medium", "High", "Ultra"};
    return names;
}

int Application::qualityLevel() { return State().quality; }
const std::string& Application::qualityName() { return QualityNames()[State().quality]; }

void Application::SetQualityLevel(int index) {
    // A pinned level ignores the call silently, before the range is even checked.
    if (State().qualityPinned) return;
    const int last = static_cast<int>(QualityNames().size()) - 1;
    if (index < 0 || index > last) {
        Log::Warn("application: quality level " + std::to_string(index) + " is outside 0.." + std::to_string(last) +
                  "; clamped");
        index = std::clamp(index, 0, last);
    }
    State().quality = index;
}

bool Application::SetQualityLevel(const std::string& name) {
    const auto& names = QualityNames();
    for (size_t i = 0; i < names.size(); ++i) {
        // The sizes are compared first because std::equal reads as many characters from the second
        // range as the first one has.
        if (names[i].size() == name.size() &&
            std::equal(name.begin(), name.end(), names[i].begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                   std::tolower(static_cast<unsigned char>(b)); })) {
            // A known name returns true even when the pin keeps the level as it is.
            if (!State().qualityPinned) State().quality = static_cast<int>(i);
            return true;
        }
    }
    Log::Warn("application: unknown quality level \"" + Printable(name) + "\"");
    return false;
}

// Checks run from the whole string to its parts: length and bytes, scheme, authority, port, host,
// then the rest. The first failure sets why and ends the check; on success why is left untouched.
bool Application::IsOpenableURL(const std::string& url, std::string* why) {
    if (url.empty()) return Fail(why, "empty");
    if (url.size() > kMaxUrlLength) return Fail(why, "too long");
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f) return Fail(why, "contains a space, control character or non-ASCII byte");

    const size_t colon = url.find(':');
    if (colon == std::string::npos) return Fail(why, "no scheme");
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") return Fail(why, "only http and https links are opened");
    // For a bare "http:" the start equals the string's size, which compare allows; it then sees an
    // empty piece and the link is refused.
    if (url.compare(colon + 1, 2, "//") != 0) return Fail(why, "no // after the scheme");

    const size_t authStart = colon + 3;
    // With no path, query or fragment the search returns npos, and min turns that into the end of
    // the string.
    const size_t authEnd = std::min(url.find_first_of("/?#", authStart), url.size());
    const std::string authority = url.substr(authStart, authEnd - authStart);
    if (authority.find('@') != std::string::npos) return Fail(why, "user or password in the link");

    std::string host = authority;
    const size_t portColon = authority.rfind(':');
    const size_t bracket = authority.rfind(']');
    // A colon counts as the port separator only after the closing bracket. In "[::1]:80" the last
    // colon is at 5 and the bracket at 4, so the port is 80; in "[::1]" the last colon is at 2 and
    // belongs to the address.
    if (portColon != std::string::npos && (bracket == std::string::npos || portColon > bracket)) {
        host = authority.substr(0, portColon);
        const std::string port = authority.substr(portColon + 1);
        // The digit and length checks must come before stol, which throws on text without digits
        // or on overflow; five digits reach 99999 at most.
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return Fail(why, "malformed port");
        const long value = std::stol(port);
        if (value < 1 || value > 65535) return Fail(why, "port out of range");
    }
    if (!ValidHost(host, why)) return false;

    // Path, query and fragment: URL characters only, percent escapes complete, one '#'.
    static const std::string kAllowed = "-._~!$&'()*+,;=:@/?";
    bool inFragment = false;
    for (size_t i = authEnd; i < url.size(); ++i) {
        const char c = url[i];
        if (IsAlnum(c) || kAllowed.find(c) != std::string::npos) continue;
        if (c == '%') {
            // An escape needs two hex digits after it, so "%4" at the end of the link is refused.
            if (i + 2 >= url.size() || !IsHex(url[i + 1]) || !IsHex(url[i + 2]))
                return Fail(why, "malformed percent escape");
            i += 2;
            continue;
        }
        // The first '#' starts the fragment; a second one falls through to the refusal.
        if (c == '#' && !inFragment) {
            inFragment = true;
            continue;
        }
        return Fail(why, "character not allowed in a link (percent-encode it)");
    }
    return true;
}

bool Application::OpenURL(const std::string& url) {
    std::string why;
    if (!IsOpenableURL(url, &why)) {
        Log::Warn("application: refused to open \"" + Printable(url) + "\": " + why);
        return false;
    }
    // The check above let through only printable ASCII of limited length, so the link is logged
    // without escaping.
    Log::Info("application: opening " + url);
    const auto& opener = State().opener;
    // A custom opener replaces the platform completely, and its result is returned as is.
    return opener ? opener(url) : SystemOpen(url);
}

void Application::SetUrlOpener(UrlOpener opener) { State().opener = std::move(opener); }

void Application::Quit() { State().quit = true; }
bool Application::quitRequested() { return State().quit; }
void Application::CancelQuit() { State().quit = false; }

int Application::AddLifecycleHook(std::function<void(AppLifecycle)> hook) { return Hooks().Subscribe(std::move(hook)); }
void Application::RemoveLifecycleHook(int id) { Hooks().Unsubscribe(id); }
void Application::NotifyLifecycle(AppLifecycle event) { Hooks().Invoke(event); }

bool Application::PinQualityLevel(const std::string& name) {
    // The old pin must be lifted first, or SetQualityLevel would accept the name without changing
    // the level. An unknown name therefore leaves the level unpinned but unchanged.
    State().qualityPinned = false;
    if (!SetQualityLevel(name)) return false;
    State().qualityPinned = true;
    return true;
}

bool Application::qualityPinned() { return State().qualityPinned; }

// Also drops the pin, a pending quit and the custom opener. Lifecycle hooks are kept elsewhere and
// stay subscribed.
void Application::Reset() { State() = AppState{}; }
