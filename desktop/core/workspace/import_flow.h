#pragma once

#include "work_scope.h"
#include "workspace/workspace.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>

namespace quorvia {

// The one import of every screen: each chosen file that is a local regular file, in the order
// given, is brought into the category that `categoryOf` names (copied under a free name,
// or found in the root), and `brought` hears where it is. The first failure passes on; files
// brought before it stay. Nothing more happens once `token` has ended (its owner is gone).
QCoro::Task<void> importEach(ManagedWorkspace workspace, QStringList files,
                             std::function<QString(const QString& file)> categoryOf, WorkScope::Token token,
                             std::function<void(const ImportedFile& imported, const QString& category)> brought);

} // namespace quorvia
