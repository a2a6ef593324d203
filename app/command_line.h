#pragma once
// The command line: usage text, integer arguments, the config-file pre-scan and the option scan.
#include "app/startup_settings.h"

#include <optional>
#include <string>

extern const char* const usage_text;

// argv[index] read as stoi reads it; 0 past the end. Throws on no digits or 32-bit overflow.
int int_arg(int argc, char** argv, int index);

// The value of the last "--config-file" (empty when it is the last argument), else start_value.
std::string find_config_file(int argc, char** argv, const std::string& start_value);

// Whether the option scan will read "--no-colors" as the switch (not as the value
// of an option before it); known before the config file is read.
bool find_no_colors_switch(int argc, char** argv);

// Applies every option to the globals and settings. Returns the exit code when
// an option error ended the scan (its message already printed).
std::optional<int> scan_options(int argc, char** argv, startup_settings& settings);
