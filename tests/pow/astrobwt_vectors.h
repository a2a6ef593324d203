#pragma once
// The published AstroBWT v3 known answers, read from tests/pow/astrobwt_v3.tsv.
#include "support/hex.h"
#include "support/test_paths.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

struct astrobwt_vector {
    std::string kind;      // "ascii" or "hex"
    std::string text;      // the input as written in the file
    std::vector<uint8_t> input;
    std::string expected;  // 64 hex digits, byte 0 first
};

inline std::vector<astrobwt_vector> load_astrobwt_vectors()
{
    std::ifstream file(source_path("tests/pow/astrobwt_v3.tsv"));
    if (!file)
        throw std::runtime_error("cannot open tests/pow/astrobwt_v3.tsv");
    std::vector<astrobwt_vector> vectors;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        astrobwt_vector v;
        std::getline(fields, v.kind, '\t');
        std::getline(fields, v.text, '\t');
        std::getline(fields, v.expected, '\t');
        if (v.kind == "ascii")
            v.input.assign(v.text.begin(), v.text.end());
        else
            v.input = hex_to_bytes(v.text);
        vectors.push_back(std::move(v));
    }
    return vectors;
}
