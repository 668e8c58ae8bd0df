#include "app/StopGuard.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstring>

#include "script/Host.h"

namespace vandra::app {
namespace {

std::atomic<bool> g_stop{false};
volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_signals = 0;
std::atomic<int64_t> g_stopAt{0};  // steady nanoseconds of the first stop request
pthread_t g_mainThread;
// Wakes the watchdog: posted by a stop request (sem_post may be called from a signal handler)
// and when the guard goes.
sem_t g_wake;

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Say(const char* text) {
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void Stop() {
    int64_t expected = 0;
    g_stopAt.compare_exchange_strong(expected, Now());
    g_stop = true;
    script::Host::RequestStop();
    sem_post(&g_wake);
}

void OnSignal(int sig) {
    const std::sig_atomic_t seen = g_signals;
    g_signals = seen + 1;
    if (seen > 0) {
        Say("vandra: second signal, exiting now\n");
        ::_exit(128 + sig);
    }
    g_signal = sig;
    Stop();
}

// Sent by the watchdog to the main thread, so the stop hook is armed on the thread that
// runs the scripts.
void OnBound(int) { Stop(); }

}  // namespace

StopGuard::StopGuard(double seconds, double graceSeconds) : seconds_(seconds), grace_(graceSeconds) {
    g_mainThread = pthread_self();
    sem_init(&g_wake, 0, 0);
    struct sigaction sa {};
    sa.sa_handler = &OnSignal;
    sa.sa_flags = SA_RESTART;  // a blocking read in progress carries on after the handler
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sa.sa_handler = &OnBound;
    sigaction(SIGALRM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // The watchdog never takes the process's signals: they go to the main thread.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    thread_ = std::thread([this] { Watch(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

StopGuard::~StopGuard() {
    done_ = true;
    sem_post(&g_wake);
    thread_.join();
}

const std::atomic<bool>& StopGuard::stop() const { return g_stop; }
int StopGuard::signal() const { return g_signal; }

void StopGuard::Watch() {
    constexpr int64_t kSecond = 1'000'000'000;
    bool boundSent = false;
    while (!done_.load()) {
        const int64_t now = Now();
        int64_t wakeAt = -1;  // none: sleep until woken
        if (const int64_t at = g_stopAt.load()) {
            const int64_t end = at + static_cast<int64_t>(grace_ * 1e9);
            if (now > end) {
                Say("vandra: the scripts did not stop after the stop request; exiting now\n");
                ::_exit(g_signal ? 128 + g_signal : 1);
            }
            wakeAt = end + 1;
        }
        if (seconds_ >= 0 && !boundSent) {
            // A frame that has not begun yet cannot pass the bound within a second.
            int64_t look = now + kSecond;
            if (watch_.inFrame.load()) {
                const double left = seconds_ - watch_.gameTimeAtStart.load();
                const int64_t due = watch_.wallAtStart.load() + static_cast<int64_t>((left + 1.0) * 1e9);
                if (now > due) {  // the bound passed while one frame kept running
                    boundSent = true;
                    Say("vandra: the run's --seconds bound passed during a frame that is still running; stopping it\n");
                    pthread_kill(g_mainThread, SIGALRM);
                    continue;
                }
                look = std::min(look, due + 1);
            }
            wakeAt = wakeAt < 0 ? look : std::min(wakeAt, look);
        }
        if (wakeAt < 0) {
            while (sem_wait(&g_wake) != 0 && errno == EINTR) {}
        } else {
            timespec until{static_cast<time_t>(wakeAt / kSecond), static_cast<long>(wakeAt % kSecond)};
            while (sem_clockwait(&g_wake, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {}
        }
    }
}

}  // namespace vandra::app
