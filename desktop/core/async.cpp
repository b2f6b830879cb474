/*
 * Runs jobs away from the caller's thread, either on a shared pool or on a worker's single thread.
 * Both keep jobs in a mutex-guarded deque and move each one out before running it, so the lock is
 * free while the job works and other threads can keep posting.
 */
#include "async.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace quorvia {

QThreadPool* workerPool() {
    static QThreadPool* pool = [] {
        // At least four threads: a two-core machine gets 4, a twelve-core one gets 12.
        auto* p = new QThreadPool;
        // File-system work waits on the disk more than on the processor.
        p->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return p;
    }();
    return pool;
}

namespace {

struct JobQueue {
    std::mutex lock;
    std::deque<std::function<void()>> jobs;
};

JobQueue& jobQueue() {
    static auto* queue = new JobQueue; // never destroyed: pool threads may still take from it at exit
    return *queue;
}

} // namespace

void runOnWorkerPool(std::function<void()> job) {
    JobQueue& queue = jobQueue();
    {
        std::lock_guard guard(queue.lock);
        queue.jobs.push_back(std::move(job));
    }
    // One task per job; each takes the oldest job waiting.
    workerPool()->start([] {
        JobQueue& waiting = jobQueue();
        std::function<void()> next;
        {
            std::lock_guard guard(waiting.lock);
            // The deque cannot be empty here: a job is pushed before its task starts, and each
            // task takes exactly one.
            next = std::move(waiting.jobs.front());
            waiting.jobs.pop_front();
        }
        next();
    });
}

struct SerialWorker::State {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool ending = false;
};

SerialWorker::SerialWorker() : state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_] {
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock guard(state->lock);
                state->wake.wait(guard, [&] { return state->ending || !state->jobs.empty(); });
                // Reached with no jobs only when ending is set, so jobs still queued at
                // destruction run first.
                if (state->jobs.empty()) {
                    return;
                }
                next = std::move(state->jobs.front());
                state->jobs.pop_front();
            }
            next();
        }
    });
}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard guard(state_->lock);
        // Set under the lock, so the worker cannot miss it between testing its condition and
        // falling asleep.
        state_->ending = true;
    }
    state_->wake.notify_one();
    thread_.join();
}

void SerialWorker::post(std::function<void()> job) {
    {
        std::lock_guard guard(state_->lock);
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

} // namespace quorvia
