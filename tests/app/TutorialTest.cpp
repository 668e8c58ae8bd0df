// The README's tutorial, run as written: every file it shows is written, every command it
// shows is run, in a fresh folder that holds the build as build/luajit and the examples.
//
// Each code block of the tutorial follows a marker that says what to do with it:
//   <!-- test: file PATH -->                    the block is the file PATH
//   <!-- test: run -->                          run the block with bash; it must exit 0
//   <!-- test: run, exit N -->                  ... and exit N
//   <!-- test: run, says "TEXT" -->             ... and print TEXT
//   <!-- test: start NAME, wait for "TEXT" -->  start it and leave it running, once it printed TEXT
//   <!-- test: run, then NAME says "TEXT" -->   run the block, then wait until NAME prints TEXT
// and a marker without a block, <!-- test: stop NAME -->, ends NAME as Ctrl+C does. A shell
// block without a marker fails the test, so no command goes untested. The tutorial's port
// (8095) is swapped for a free one: test runs share the machine.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RunShell.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Step {
    std::string marker;  // what follows "test: "
    std::string lang;    // the block's language ("" for a marker without a block)
    std::string body;
    int line = 0;
};

// The steps of the section "## Tutorial" of the README.
std::vector<Step> TutorialSteps(const std::string& readme, std::vector<std::string>& problems) {
    std::istringstream in(readme);
    std::string line;
    bool inside = false, inBlock = false;
    std::vector<Step> steps;
    Step pending;
    bool havePending = false;
    int n = 0;
    const std::regex marker(R"(^<!-- test: (.*) -->\s*$)");
    while (std::getline(in, line)) {
        ++n;
        if (line.rfind("## ", 0) == 0) {
            if (inside) break;
            inside = line == "## Tutorial";
            continue;
        }
        if (!inside) continue;
        if (inBlock) {
            if (line.rfind("```", 0) == 0) {
                inBlock = false;
                steps.push_back(pending);
                havePending = false;
            } else {
                pending.body += line + "\n";
            }
            continue;
        }
        std::smatch m;
        if (std::regex_match(line, m, marker)) {
            if (havePending) steps.push_back(pending);  // a marker of its own (stop)
            pending = {m[1].str(), "", "", n};
            havePending = true;
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            std::string lang = line.substr(3);
            if (!havePending) {
                if (lang == "sh" || lang == "bash" || lang == "shell")
                    problems.push_back("README.md:" + std::to_string(n) + ": a command block without a test marker");
                pending = {"", lang, "", n};  // shown only (output, a picture of the log)
            }
            pending.lang = lang;
            inBlock = true;
            continue;
        }
    }
    if (havePending) steps.push_back(pending);
    std::vector<Step> out;
    for (auto& s : steps)
        if (!s.marker.empty()) out.push_back(s);
    return out;
}

// A command left running, its output read as it comes.
class Background {
public:
    Background(const std::string& command, const std::string& cwd) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            if (chdir(cwd.c_str()) != 0) _exit(127);
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            execl("/bin/bash", "bash", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        out_.Take(fds[0]);
    }
    ~Background() {
        if (pid_ > 0 && !exited_) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool WaitFor(const std::string& text, double seconds = 60) { return out_.WaitFor(text, seconds); }
    // Ctrl+C, then the exit status.
    int Interrupt(double seconds = 30) {
        kill(pid_, SIGINT);
        out_.Drain(apptest::ChildOutput::After(seconds));
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::string& output() const { return out_.text(); }

private:
    pid_t pid_ = -1;
    apptest::ChildOutput out_;
    bool exited_ = false;
};

int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(s);
        return 0;
    }
    close(s);
    return ntohs(a.sin_port);
}

std::string Quoted(const std::string& marker, const std::string& after) {
    auto at = marker.find(after);
    if (at == std::string::npos) return "";
    auto open = marker.find('"', at);
    auto close = marker.rfind('"');
    return open == std::string::npos || close <= open ? "" : marker.substr(open + 1, close - open - 1);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(Tutorial, EveryFileAndCommandOfTheReadmeTutorialWorks) {
    std::ifstream in(VANDRA_SOURCE_DIR "/README.md");
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<std::string> problems;
    std::vector<Step> steps = TutorialSteps(ss.str(), problems);
    for (auto& p : problems) ADD_FAILURE() << p;
    ASSERT_GE(steps.size(), 10u) << "the README has no tutorial with test markers";

    testsupport::TempDir dir;
    fs::create_directories(dir / "build");
    fs::create_directory_symlink(VANDRA_BINARY_DIR, dir / "build/luajit");
    fs::create_directory_symlink(VANDRA_SOURCE_DIR "/examples", dir / "examples");
    const std::string port = std::to_string(FreePort());
    std::map<std::string, std::unique_ptr<Background>> running;

    for (const Step& step : steps) {
        SCOPED_TRACE("README.md:" + std::to_string(step.line) + ": " + step.marker);
        const std::string body = Replace(step.body, "8095", port);
        const std::string& m = step.marker;
        if (m.rfind("file ", 0) == 0) {
            std::string path = m.substr(5);
            while (!path.empty() && path.back() == ' ') path.pop_back();
            dir.Write(path, body);
        } else if (m.rfind("start ", 0) == 0) {
            std::string name = m.substr(6, m.find(',') - 6);
            auto& b = running[name];
            b = std::make_unique<Background>(body, dir.path());
            ASSERT_TRUE(b->WaitFor(Quoted(m, "wait for"))) << b->output();
        } else if (m.rfind("stop ", 0) == 0) {
            auto& b = running[m.substr(5)];
            ASSERT_TRUE(b) << "nothing runs as " << m.substr(5);
            EXPECT_EQ(b->Interrupt(), 0) << b->output();
            b.reset();
        } else if (m.rfind("run", 0) == 0) {
            ASSERT_TRUE(step.lang == "sh") << "a run marker needs a sh block";
            dir.Write(".step.sh", "set -e\n" + body);
            auto r = apptest::RunCommand("cd " + dir.path() + " && bash .step.sh");
            int want = 0;
            if (auto at = m.find("exit "); at != std::string::npos) want = std::stoi(m.substr(at + 5));
            EXPECT_EQ(r.code, want) << body << r.output;
            if (std::string says = Quoted(m, "run, says"); !says.empty()) {
                EXPECT_NE(r.output.find(says), std::string::npos) << says << "\n" << r.output;
            }
            if (auto then = m.find("then "); then != std::string::npos) {
                std::string name = m.substr(then + 5, m.find(' ', then + 5) - then - 5);
                auto& b = running[name];
                ASSERT_TRUE(b) << "nothing runs as " << name;
                EXPECT_TRUE(b->WaitFor(Quoted(m, "says"))) << b->output();
            }
        } else {
            ADD_FAILURE() << "unknown marker";
        }
        if (HasFatalFailure()) return;
    }
}

}  // namespace
