#include "running_jobs.h"

#include <QCoreApplication>

namespace quorvia {

RunningJobs& RunningJobs::instance() {
    static RunningJobs jobs;
    return jobs;
}

RunningJobs::RunningJobs() {
    if (auto* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { instance().endAll(); });
    }
}

RunningJobs::Job::Job(std::function<void()> end) : id_(instance().next_++) {
    instance().jobs_.emplace(id_, std::move(end));
}

RunningJobs::Job::~Job() { instance().jobs_.erase(id_); }

void RunningJobs::endAll() {
    // Children first: a job's files can only go once nothing writes into them.
    const std::set<QProcess*> children = children_;
    for (QProcess* child : children) {
        if (children_.count(child) && child->state() != QProcess::NotRunning) {
            child->kill();
            child->waitForFinished(-1);
        }
    }
    const std::map<int, std::function<void()>> jobs = jobs_;
    for (const auto& [id, end] : jobs) {
        end();
    }
}

} // namespace quorvia
