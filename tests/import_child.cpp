// Imports one file into a category of an existing root, so that a test can kill it mid-copy.
#include "workspace/workspace.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: import_child ROOT SOURCE CATEGORY\n");
        return 2;
    }
    const quorvia::ManagedWorkspace workspace(QString::fromLocal8Bit(argv[1]));
    workspace.importFileBlocking(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    return 0;
}
