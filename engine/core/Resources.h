#pragma once
// The one way content is read. Templates come from C++ factories registered by path
// and from loaders (the game's JSON level templates); files are looked up through the
// search paths, the first folder that has the file wins.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/World.h"

struct [[nodiscard]] TemplateResult {
    std::shared_ptr<const Template> value;  // null on failure
    std::string error;                      // one line: file, place and fault
    explicit operator bool() const { return value != nullptr; }
};

struct [[nodiscard]] TextResult {
    std::optional<std::string> text;
    std::string path;   // the file that was read (or looked for)
    std::string error;
    explicit operator bool() const { return text.has_value(); }
};

// Largest content file ReadText reads (the shipped ones are a few kilobytes).
constexpr uintmax_t kMaxContentBytes = 4u * 1024 * 1024;

class Resources {
public:
    using Loader = std::function<std::optional<TemplateResult>(const std::string& path)>;

    static void RegisterTemplate(const std::string& path, std::function<GameObject*(Transform*)> build);
    static void AddLoader(Loader loader);   // tried in order for paths with no factory
    // A template by path ("Levels/Level 3"): factories first, then loaders. Results of
    // loaders are cached until ClearCache.
    static TemplateResult Load(const std::string& path);
    static void ClearCache();

    static void AddSearchPath(const std::string& dir, bool front = false);
    static void ClearSearchPaths();
    static const std::vector<std::string>& searchPaths();
    // Reads a content file by relative path through the search paths.
    static TextResult ReadText(const std::string& relativePath);
    // Full path of a content file (the first search path that has it), else of the file
    // in the first of `fallbackDirs` that has it (a system folder, say); none when absent.
    static std::optional<std::string> FindFile(const std::string& relativePath,
                                               const std::vector<std::string>& fallbackDirs = {});
    // Relative paths of files under a content folder (e.g. "Levels"), from every search path.
    static std::vector<std::string> List(const std::string& folder, const std::string& extension);

    static void Reset();  // drops factories, loaders, cache and paths (tests)
};
