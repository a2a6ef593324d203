#pragma once
// Paths of the source and build trees, for tests that read vectors or run programs.
#include <string>

inline std::string source_path(const std::string& relative)
{
    return std::string(KESTRUNE_SOURCE_DIR) + "/" + relative;
}

inline std::string binary_path(const std::string& relative)
{
    return std::string(KESTRUNE_BINARY_DIR) + "/" + relative;
}
