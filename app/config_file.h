#pragma once
// The JSON configuration file, read before the command line.
#include "app/startup_settings.h"

#include <string>

// Reads the file at path; a missing, unreadable or non-JSON file, or one whose
// top level is no object, is passed over silently.
void read_config_file(const std::string& path, startup_settings& settings);

// The same for content already in memory.
void read_config_text(const std::string& content, startup_settings& settings);
