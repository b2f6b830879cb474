#pragma once

#include <QString>

#include <functional>
#include <ostream>
#include <vector>

namespace quorvia {

struct PluginRegistration {
    QString name;
    std::function<void()> registerPlugin;
};

// The platform plug-ins in registration order: path provider, URL launcher, file picker.
std::vector<PluginRegistration> defaultPlugins();

// Registers each plug-in in its own guard; a failure prints one line and the next one goes on.
void registerPlugins(const std::vector<PluginRegistration>& plugins, std::ostream& out);

} // namespace quorvia
