#include "engine/Log.h"

#include <cstdio>
#include <mutex>

namespace vandra::engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::pair<int, Log::Sink>> sinks;
    int nextId = 1;
    LogLevel consoleLevel = LogLevel::Info;
    bool consoleEnabled = true;
};

LogState& State() {
    static LogState state;
    return state;
}

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

}  // namespace

std::string Log::MaskAddressPasswords(std::string_view text) {
    std::string out(text);
    std::size_t from = 0;
    while (true) {
        const std::size_t scheme = out.find("://", from);
        if (scheme == std::string::npos) break;
        const std::size_t start = scheme + 3;
        // The authority ends at the path, query, fragment, or where the address ends in the text.
        std::size_t end = out.find_first_of("/?#\" \t\r\n'<>", start);
        if (end == std::string::npos) end = out.size();
        const std::size_t at = out.rfind('@', end);
        const std::size_t colon = at == std::string::npos || at < start ? std::string::npos : out.find(':', start);
        if (colon != std::string::npos && colon < at) {
            out.replace(colon + 1, at - colon - 1, "***");
            end = colon + 1 + 3 + 1;
        }
        from = end;
    }
    return out;
}

void Log::Write(LogLevel level, std::string_view text) {
    // Socket completions may log from worker threads; one lock keeps lines whole.
    LogState& s = State();
    LogLine line{level, text.find("://") == std::string_view::npos ? std::string(text) : MaskAddressPasswords(text)};
    std::lock_guard lock(s.mutex);
    if (s.consoleEnabled && level >= s.consoleLevel) {
        std::fprintf(stderr, "[%s] %s\n", LevelName(level), line.text.c_str());
    }
    for (auto& [id, sink] : s.sinks) sink(line);
}

void Log::SetConsoleLevel(LogLevel level) {
    std::lock_guard lock(State().mutex);
    State().consoleLevel = level;
}

void Log::SetConsoleEnabled(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().consoleEnabled = enabled;
}

int Log::AddSink(Sink sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.sinks.emplace_back(id, std::move(sink));
    return id;
}

void Log::RemoveSink(int id) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.sinks, [id](auto& p) { return p.first == id; });
}

LogCapture::LogCapture() {
    id_ = Log::AddSink([this](const LogLine& line) { lines_.push_back(line); });
}

LogCapture::~LogCapture() { Log::RemoveSink(id_); }

bool LogCapture::Contains(std::string_view fragment) const { return Count(fragment) > 0; }

bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
    for (auto& l : lines_)
        if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
    return false;
}

size_t LogCapture::Count(std::string_view fragment) const {
    size_t n = 0;
    for (auto& l : lines_)
        if (l.text.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace vandra::engine
