#include "engine_project.h"

#include "path_separator.h"

EngineProject::EngineProject(const std::string& data_folder)
    : assets_path(data_folder + kPathSeparator + "assets"),
      icu_data_path(data_folder + kPathSeparator + "icudtl.dat"),
      app_library_path(data_folder + kPathSeparator + "app.so") {}
