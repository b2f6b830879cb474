#include "async.h"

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

} // namespace quorvia
