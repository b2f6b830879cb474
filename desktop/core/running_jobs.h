#pragma once

#include <QProcess>

#include <functional>
#include <map>
#include <set>

namespace quorvia {

// The work that must not end behind the user's back (a merge) and the child processes that
// end with the app, on the UI thread. Closing the window asks while a job runs; quitting ends
// every job through here before the process exits.
class RunningJobs {
public:
    static RunningJobs& instance();

    // A job while it runs: `end` ends it at once (its children are ended before) and removes
    // what it keeps on disk.
    class Job {
    public:
        explicit Job(std::function<void()> end);
        ~Job();
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;

    private:
        int id_;
    };

    bool any() const { return !jobs_.empty(); }
    // Ends every child process (killed and awaited), then every job. Also at the app's quit.
    void endAll();

    // A child process that must not outlive the app; forgotten at its destruction.
    void addChild(QProcess* process) { children_.insert(process); }
    void removeChild(QProcess* process) { children_.erase(process); }

private:
    RunningJobs();
    std::map<int, std::function<void()>> jobs_;
    std::set<QProcess*> children_;
    int next_ = 0;
};

} // namespace quorvia
