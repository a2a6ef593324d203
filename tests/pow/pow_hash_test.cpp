// AstroBWT v3 known answers through the library and through the pow-hash tool.
#include "pow/astrobwt_vectors.h"
#include "pow/pow_hash.h"
#include "support/run_program.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<pow_context> make_context()
{
    // A single heap context is set up once and then reused for every input in the test.
    auto ctx = std::make_unique<pow_context>();
    pow_context_init(*ctx);
    return ctx;
}

TEST(PowHash, PublishedVectors)
{
    const auto vectors = load_astrobwt_vectors();
    // The vector file must hold exactly 11 entries, so a short or long file fails here rather than
    // passing quietly.
    ASSERT_EQ(vectors.size(), 11u);
    auto ctx = make_context();
    // Every vector runs through the same context, so any state left over from one input would also
    // show up as a wrong hash.
    for (const auto& v : vectors) {
        uint8_t hash[32];
        pow_hash(*ctx, v.input.data(), v.input.size(), hash);
        EXPECT_EQ(bytes_to_hex(hash, 32), v.expected) << v.kind << " " << v.text;
    }
}

TEST(PowHash, ContextReuseDoesNotLeak)
{
    // The same input after a different one gives the same hash: nothing stale counts.
    const auto vectors = load_astrobwt_vectors();
    auto ctx = make_context();
    uint8_t first[32], again[32];
    // Hashes the last vector, then the first, then the last again; the two results for the last
    // vector must match and must also match its published answer.
    pow_hash(*ctx, vectors.back().input.data(), vectors.back().input.size(), first);
    pow_hash(*ctx, vectors.front().input.data(), vectors.front().input.size(), again);
    pow_hash(*ctx, vectors.back().input.data(), vectors.back().input.size(), again);
    EXPECT_EQ(bytes_to_hex(first, 32), bytes_to_hex(again, 32));
    EXPECT_EQ(bytes_to_hex(first, 32), vectors.back().expected);
}

TEST(PowHashTool, PublishedVectors)
{
    const auto vectors = load_astrobwt_vectors();
    temp_dir dir;
    std::string input;
    for (const auto& v : vectors)
        input += (v.kind == "ascii" ? "ascii:" : "") + v.text + "\n";
    dir.write("input.txt", input);
    const program_result run = run_program(binary_path("pow-hash"), {}, dir.path(), {}, {}, dir.file("input.txt"));
    EXPECT_EQ(run.exit_code, 0);
    const auto lines = output_lines(run.output);
    // The tool must print one line per input line, in the same order as the vectors.
    ASSERT_EQ(lines.size(), vectors.size());
    for (size_t i = 0; i < vectors.size(); ++i)
        EXPECT_EQ(lines[i], vectors[i].expected) << vectors[i].kind << " " << vectors[i].text;
}

}  // namespace
