#include "async.h"

#include <deque>
#include <mutex>

namespace quorvia {

QThreadPool* workerPool() {
    static QThreadPool* pool = [] {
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
            next = std::move(waiting.jobs.front());
            waiting.jobs.pop_front();
        }
        next();
    });
}

} // namespace quorvia
