// Session-end requests: a SIGTERM wakes a watcher thread through a pipe; the watcher queues the question for
// the main thread and writes its answer to the process's file under state/sessions, where `EndSession`
// reads it.
#include "platform/SessionEnd.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/MessageQueue.h"
#include "platform/posix/Machine.h"

namespace tw::platform {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The bytes sent through the pipe: kRequest comes from the SIGTERM handler and asks for one
// answer, and kStop ends the watcher thread's loop.
constexpr char kRequest = 'q';
constexpr char kStop = 's';

std::string SessionsFolder() {
    return posix::CurrentMachine().StateFolder() + "/sessions";
}

// For process 1234 this gives "<folder>/1234.answer"; the bare file "<folder>/1234" is the marker
// that lets EndSession find the process.
std::string AnswerFile(const std::string& folder, int64_t process) {
    return folder + "/" + std::to_string(process) + ".answer";
}

// One watch, shared by the watcher thread, the question posted to the main thread and
// StopWatchingSessionEnd; mutex and answered carry the main thread's reply back to Answer.
struct Watcher {
    int pipe[2] = {-1, -1};
    std::thread thread;
    std::function<bool()> query;
    std::function<void()> hung;
    std::string folder;
    uint32_t timeoutMs = kDefaultHungProgramTimeoutMs;
    struct sigaction previous {};
    std::mutex mutex;
    std::condition_variable answered;
};

// Shared with the questions queued for the main thread, which may run after the watching stopped.
std::shared_ptr<Watcher> watcher;
// The pipe's write end as a plain int for the signal handler, which cannot touch the shared_ptr;
// -1 while nothing is watched.
int signalPipe = -1;

// Runs in signal context, so it only writes one byte and restores errno for the code it
// interrupted.
void OnTerminate(int) {
    const int saved = errno;
    if (signalPipe >= 0 && write(signalPipe, &kRequest, 1) < 0) {
        // Nothing can be done about a full pipe: a request is waiting already.
    }
    errno = saved;
}

// The answer goes to a ".new" file that is then renamed over the answer file, so EndSession, which
// polls that file, never reads a half-written line.
void WriteAnswer(const std::string& folder, const char* answer) {
    const std::string file = AnswerFile(folder, getpid());
    std::ofstream(file + ".new") << answer << "\n";
    std::error_code ignored;
    fs::rename(file + ".new", file, ignored);
}

// One request: the main thread answers it, unless it does not get to it in time.
void Answer(const std::shared_ptr<Watcher>& shared) {
    Watcher& w = *shared;
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The closure holds shared and done by value, so it still works if it runs after Answer has
    // timed out and returned.
    PostToMainThread([shared, done] {
        const bool agreed = shared->query();
        WriteAnswer(shared->folder, agreed ? "agreed" : "refused");
        std::lock_guard lock(shared->mutex);
        *done = true;
        shared->answered.notify_all();
    });
    std::unique_lock lock(w.mutex);
    // On timeout the marker and any answer are removed, so a later EndSession no longer lists this
    // process, and then hung is called.
    if (!w.answered.wait_for(lock, std::chrono::milliseconds(w.timeoutMs), [&] { return done->load(); })) {
        lock.unlock();
        std::error_code ignored;
        fs::remove(w.folder + "/" + std::to_string(getpid()), ignored);
        fs::remove(AnswerFile(w.folder, getpid()), ignored);
        w.hung();
    }
}

void Watch(std::shared_ptr<Watcher> w) {
    // Requests are answered one at a time, each blocking until answered or timed out; kStop, end
    // of file or a read error ends the loop.
    for (char byte = 0; read(w->pipe[0], &byte, 1) == 1 && byte != kStop;) Answer(w);
}

bool ProcessAlive(int64_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string pid, name, state;
    // The third field of /proc/<pid>/stat is the state letter; a missing file counts as not alive,
    // as do Z and X.
    if (!(stat >> pid >> name >> state)) return false;
    return state != "Z" && state != "X";
}

} // namespace

void WatchSessionEnd(std::function<bool()> query, std::function<void()> hung) {
    // A previous watch is stopped first, so one handler and one watcher thread exist at a time.
    StopWatchingSessionEnd();
    auto w = std::make_shared<Watcher>();
    w->query = std::move(query);
    w->hung = std::move(hung);
    w->folder = SessionsFolder();
    w->timeoutMs = HungProgramTimeoutMs();
    std::error_code ignored;
    fs::create_directories(w->folder, ignored);
    std::ofstream(w->folder + "/" + std::to_string(getpid())) << getpid() << "\n";
    // If the pipe cannot be made, no handler or thread is set up and watcher stays empty.
    if (::pipe2(w->pipe, O_CLOEXEC) != 0) return;
    signalPipe = w->pipe[1];
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // The handler in place before is kept in previous so StopWatchingSessionEnd can put it back.
    sigaction(SIGTERM, &action, &w->previous);
    w->thread = std::thread(Watch, w);
    watcher = w;
}

void StopWatchingSessionEnd() {
    if (!watcher) return;
    // Moving it out empties watcher, so a second call returns at once.
    std::shared_ptr<Watcher> w = std::move(watcher);
    sigaction(SIGTERM, &w->previous, nullptr);
    // The thread is joined only if the stop byte reached it; otherwise it is detached, since it
    // might never wake.
    if (write(w->pipe[1], &kStop, 1) == 1)
        w->thread.join();
    else
        w->thread.detach();
    signalPipe = -1;
    close(w->pipe[0]);
    close(w->pipe[1]);
    std::error_code error;
    // The last answer stays for the log-off that asked, which may read it after the process ended.
    fs::remove(w->folder + "/" + std::to_string(getpid()), error);
}

std::vector<SessionEndAnswer> EndSession() {
    std::vector<SessionEndAnswer> answers;
    const std::string folder = SessionsFolder();
    // Each process gets twice the hung timeout, leaving room for its own wait on the main thread;
    // a 5000 ms timeout gives 10000 ms.
    const auto waitMs = std::chrono::milliseconds(2 * uint64_t(HungProgramTimeoutMs()));
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Only names made of digits are markers, so "1234.answer" and "1234.answer.new" are
        // skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int64_t process = std::stoll(name);
        const std::string answerFile = AnswerFile(folder, process);
        // A stale answer is removed before signalling, so only an answer to this request is read.
        fs::remove(answerFile, error);
        // A dead process, or one that cannot be signalled, loses its marker and gets no entry in
        // the result.
        if (!ProcessAlive(process) || kill(static_cast<pid_t>(process), SIGTERM) != 0) {
            fs::remove(entry.path(), error);
            continue;
        }
        // "ended" stays when the process exits or the deadline passes without an answer.
        SessionEndAnswer answer{process, "ended"};
        const auto deadline = Clock::now() + waitMs;
        // The loop polls every 20 ms, and liveness is read before the file, so an answer written
        // just before the process exits is still picked up on that pass.
        for (bool alive = true; alive && Clock::now() < deadline;) {
            alive = ProcessAlive(process);
            std::ifstream in(answerFile);
            if (std::string text; in >> text) {
                answer.answer = text;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        fs::remove(answerFile, error);
        answers.push_back(answer);
    }
    return answers;
}

} // namespace tw::platform
