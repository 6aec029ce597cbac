#pragma once
// Shared by the services and headless tests: a scratch folder and a log recorder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/services/Log.h"

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "roundup-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Collects log lines while it lives; keeps stderr quiet.
class LogCapture {
public:
    LogCapture() {
        wasStderr_ = Log::stderrEnabled();
        Log::SetStderrEnabled(false);
        id_ = Log::AddSink([this](LogLevel level, const std::string& text) { lines.push_back({level, text}); });
    }
    ~LogCapture() {
        Log::RemoveSink(id_);
        Log::SetStderrEnabled(wasStderr_);
    }
    // Lines that contain all the given parts.
    int Count(std::initializer_list<std::string> parts) const {
        int n = 0;
        for (auto& l : lines) {
            bool all = true;
            for (auto& p : parts) all = all && l.text.find(p) != std::string::npos;
            n += all;
        }
        return n;
    }
    std::string All() const {
        std::string s;
        for (auto& l : lines) s += l.text + "\n";
        return s;
    }

    struct Line {
        LogLevel level;
        std::string text;
    };
    std::vector<Line> lines;

private:
    int id_ = 0;
    bool wasStderr_ = true;
};
