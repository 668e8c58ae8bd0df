#pragma once
// Runs a command line (the built `vandra` for RunShell) and gives its exit code and its
// standard output and error together.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace apptest {

struct Result {
    int code;
    std::string output;
};

inline Result RunCommand(const std::string& command) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = pclose(p);
    return {WEXITSTATUS(status), out};
}

inline Result RunShell(const std::string& args) {
    return RunCommand(std::string(VANDRA_BINARY_DIR) + "/src/app/vandra " + args);
}

}  // namespace apptest
