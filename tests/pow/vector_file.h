/*
 * Returns each kept line of the named file, found through source_path, as a vector of its
 * tab-separated fields, and throws std::runtime_error when the file cannot be opened.
 */
#pragma once
// Reads the known-answer files under tests/pow/vectors: lines split on tabs,
// comment lines (#) and blank lines skipped.
#include "support/test_paths.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

inline std::vector<std::vector<std::string>> read_vector_rows(const std::string& name)
{
    std::ifstream in(source_path("tests/pow/vectors/" + name));
    if (!in) throw std::runtime_error("cannot open vector file " + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            // At the last field tab is npos and substr takes the rest of the line; adjacent tabs
            // give empty fields, so "a\t\tb" yields a, an empty field, and b.
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}
