/*
 * Finds templates and content files by relative path, with all registrations held in one shared
 * state. Load asks the factories, then the cache, then the loaders in the order they were added.
 * File lookups walk the search paths in order, so an earlier folder hides the same file in a later
 * one. Failures come back as results with an error text or as an empty optional.
 */
#include "engine/core/Resources.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {
struct State {
    std::map<std::string, std::shared_ptr<const Template>> factories;
    std::vector<Resources::Loader> loaders;
    std::map<std::string, std::shared_ptr<const Template>> cache;
    std::vector<std::string> paths;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

void Resources::RegisterTemplate(const std::string& path, std::function<GameObject*(Transform*)> build) {
    auto t = std::make_shared<Template>();
    t->path = path;
    t->build = std::move(build);
    // Registering a path again replaces its factory; holders of the earlier template keep theirs
    // alive through the shared pointer.
    S().factories[path] = std::move(t);
}

void Resources::AddLoader(Loader loader) { S().loaders.push_back(std::move(loader)); }

TemplateResult Resources::Load(const std::string& path) {
    auto& s = S();
    if (auto it = s.factories.find(path); it != s.factories.end()) return {it->second, {}};
    if (auto it = s.cache.find(path); it != s.cache.end()) return {it->second, {}};
    for (auto& l : s.loaders) {
        // An empty optional means the loader doesn't handle this path, and the next one is tried.
        // A result with a null value is a failure and ends the search.
        if (auto r = l(path)) {
            // Only successes are cached, so a failed path goes through the loaders again on the
            // next call.
            if (r->value) s.cache[path] = r->value;
            return std::move(*r);
        }
    }
    return {nullptr, path + ": no such template"};
}

void Resources::ClearCache() { S().cache.clear(); }

void Resources::AddSearchPath(const std::string& dir, bool front) {
    auto& p = S().paths;
    if (front)
        p.insert(p.begin(), dir);
    else
        p.push_back(dir);
}
void Resources::ClearSearchPaths() { S().paths.clear(); }
const std::vector<std::string>& Resources::searchPaths() { return S().paths; }

TextResult Resources::ReadText(const std::string& rel) {
    namespace fs = std::filesystem;
    // Content paths are relative and stay inside their folder.
    fs::path rp(rel);
    // The test is on the raw text, so a name like "a..b" is refused too.
    if (rp.is_absolute() || rel.find("..") != std::string::npos)
        return {std::nullopt, rel, rel + ": content paths must be relative and stay inside the content folder"};
    for (const auto& dir : S().paths) {
        fs::path full = fs::path(dir) / rp;
        std::error_code ec;
        // With the error code, a missing folder just counts as not having the file instead of
        // throwing.
        if (!fs::is_regular_file(full, ec)) continue;
        // Content files are small; a huge one is a mistake, and read whole it would
        // take many times its size in memory.
        if (auto size = fs::file_size(full, ec); !ec && size > kMaxContentBytes)
            return {std::nullopt, full.string(),
                    full.string() + ": " + std::to_string(size) + " bytes; a content file is at most " +
                        std::to_string(kMaxContentBytes)};
        std::ifstream in(full, std::ios::binary);
        if (!in) return {std::nullopt, full.string(), full.string() + ": cannot be read"};
        // Read in blocks: a stream copied into a string stream goes a character at a
        // time, which the web build's start pays for on every content file.
        std::string text;
        // The last read usually falls short and fails, yet gcount still reports its bytes: 40000
        // bytes arrive as 16384, 16384 and 7232.
        char block[16384];
        while (in.read(block, sizeof block) || in.gcount() > 0) text.append(block, static_cast<size_t>(in.gcount()));
        // Reaching the end sets only the eof and fail bits; bad means a real read error, and the
        // partial text is dropped.
        if (in.bad()) return {std::nullopt, full.string(), full.string() + ": cannot be read"};
        return {std::move(text), full.string(), {}};
    }
    return {std::nullopt, rel, rel + ": file not found in the content folders"};
}

std::optional<std::string> Resources::FindFile(const std::string& rel, const std::vector<std::string>& fallbackDirs) {
    namespace fs = std::filesystem;
    fs::path rp(rel);
    if (rp.is_absolute() || rel.find("..") != std::string::npos) return std::nullopt;
    std::error_code ec;
    for (const auto& dir : S().paths)
        if (fs::path full = fs::path(dir) / rp; fs::is_regular_file(full, ec)) return full.string();
    // Fallback folders are searched by file name alone: "Fonts/a.ttf" is looked for as "a.ttf"
    // directly inside each.
    for (const auto& dir : fallbackDirs)
        if (fs::path full = fs::path(dir) / rp.filename(); fs::is_regular_file(full, ec)) return full.string();
    return std::nullopt;
}

std::vector<std::string> Resources::List(const std::string& folder, const std::string& ext) {
    namespace fs = std::filesystem;
    // The set merges files found in several search paths and sorts the result as text, so "Level
    // 10" comes before "Level 2". Subfolders aren't entered, and ext needs its dot, as in ".json".
    std::set<std::string> out;
    for (const auto& dir : S().paths) {
        std::error_code ec;
        fs::path base = fs::path(dir) / folder;
        if (!fs::is_directory(base, ec)) continue;
        for (auto& e : fs::directory_iterator(base, ec))
            if (e.is_regular_file() && e.path().extension() == ext)
                out.insert((fs::path(folder) / e.path().filename()).string());
    }
    return {out.begin(), out.end()};
}

void Resources::Reset() { S() = State{}; }
