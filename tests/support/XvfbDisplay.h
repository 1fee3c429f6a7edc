// A private X server (Xvfb) for the few tests that need a real display: started on a free display number, ended
// with the test. Like a desktop's, it keeps its state (the pointer) when its last client leaves. Tests skip when none
// can be started (no Xvfb installed).
#pragma once

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kv::testing {

class XvfbDisplay {
public:
    explicit XvfbDisplay(int width = 1024, int height = 768) {
        const std::string server = FindServer();
        if (server.empty()) return;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        // Everything the child needs is made before the fork: the child of a threaded process may only make
        // async-signal-safe calls until it executes.
        std::vector<std::string> args{server, "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                      std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                                      "-noreset"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM); // a test that crashes leaves no server behind
            fcntl(fds[1], F_SETFD, 0);
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (pid_ > 0 && number.find('\n') == std::string::npos && poll(&p, 1, 10'000) > 0) {
            char buffer[16];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        if (number.empty() || number.find('\n') == std::string::npos) {
            Stop();
            return;
        }
        name_ = ":" + number.substr(0, number.find('\n'));
    }
    ~XvfbDisplay() { Stop(); }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool Available() const { return !name_.empty(); }
    // The DISPLAY value, such as ":3".
    const std::string& Name() const { return name_; }

private:
    static std::string FindServer() {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        for (std::size_t start = 0; start <= dirs.size();) {
            const std::size_t end = std::min(dirs.find(':', start), dirs.size());
            const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / "Xvfb";
            if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
            start = end + 1;
        }
        return {};
    }

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        name_.clear();
    }

    pid_t pid_ = -1;
    std::string name_;
};

} // namespace kv::testing
