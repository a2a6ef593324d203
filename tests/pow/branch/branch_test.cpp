// The branch operations: primitive and chain known answers, the constant
// operations, and every specialised loop (baseline, AVX2, the chosen one)
// against the plain byte loop.
#include "pow/branch/branch_reference.h"

#include "pow/branch/branch_primitives.h"
#include "pow/branch/pow_branch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>

namespace {

using step_fn = std::function<void(pow_context&)>;

// One way to run a step, with a name that is printed on failure.
struct variant {
    const char* name;
    step_fn step;
};

// "step" goes through pow_branch_step, while "baseline" and "avx2" call the table entry for
// branch_op directly. The AVX2 table is added only when branch_table_avx2 returns a non-null
// pointer, so the list holds two or three variants.
std::vector<variant> variants()
{
    std::vector<variant> v;
    v.push_back({"step", [](pow_context& ctx) { pow_branch_step(ctx); }});
    const branch_fn* baseline = branch_table_baseline();
    v.push_back({"baseline", [baseline](pow_context& ctx) { baseline[ctx.branch_op](ctx); }});
    if (const branch_fn* avx2 = branch_table_avx2())
        v.push_back({"avx2", [avx2](pow_context& ctx) { avx2[ctx.branch_op](ctx); }});
    return v;
}

// The fields the step reads or writes; the 71 KB data buffer plays no part.
void copy_step_fields(pow_context& to, const pow_context& from)
{
    std::memcpy(to.state, from.state, sizeof to.state);
    to.mix_hash = from.mix_hash;
    to.mix_sum = from.mix_sum;
    to.rc4 = from.rc4;
    to.branch_op = from.branch_op;
    to.range_begin = from.range_begin;
    to.range_end = from.range_end;
}

bool same_step_fields(const pow_context& a, const pow_context& b)
{
    // Checks the same fields that copy_step_fields sets, with the RC4 state compared byte for
    // byte.
    return std::memcmp(a.state, b.state, sizeof a.state) == 0 && a.mix_hash == b.mix_hash &&
           a.mix_sum == b.mix_sum && std::memcmp(&a.rc4, &b.rc4, sizeof(RC4_KEY)) == 0 &&
           a.branch_op == b.branch_op && a.range_begin == b.range_begin && a.range_end == b.range_end;
}

// Leaves branch_op and the range for the caller to set. mt19937 yields 32 bits, so each 64-bit
// field joins two draws. RC4 gets a random 16-byte key, which gives it a defined state before the
// step.
void randomize(pow_context& ctx, std::mt19937& rng)
{
    for (auto& b : ctx.state)
        b = static_cast<uint8_t>(rng());
    ctx.mix_hash = (uint64_t{rng()} << 32) | rng();
    ctx.mix_sum = (uint64_t{rng()} << 32) | rng();
    uint8_t key[16];
    for (auto& b : key)
        b = static_cast<uint8_t>(rng());
    RC4_set_key(&ctx.rc4, sizeof key, key);
}

std::unique_ptr<pow_context> random_context(std::mt19937& rng)
{
    // Kept on the heap because the context holds the large data buffer; randomize fills only the
    // step fields.
    auto ctx = std::make_unique<pow_context>();
    randomize(*ctx, rng);
    return ctx;
}

// The chain of one operation on x with operand y, through the library's
// step on a two-byte range (even, so operation 0 does not swap).
uint8_t library_chain(const step_fn& step, unsigned op, uint8_t x, uint8_t y)
{
    // One context is made once and reused by every call, so bytes outside 40..42 keep whatever
    // earlier calls left. Both range bytes start as x, so the check below confirms that each
    // position gets the same chain; y sits at range_end, index 42.
    static const auto ctx = std::make_unique<pow_context>();
    ctx->state[40] = x;
    ctx->state[41] = x;
    ctx->state[42] = y;
    ctx->branch_op = static_cast<uint8_t>(op);
    ctx->range_begin = 40;
    ctx->range_end = 42;
    step(*ctx);
    EXPECT_EQ(ctx->state[40], ctx->state[41]);
    return ctx->state[40];
}

TEST(BranchPrimitives, KnownValuesAt181And60)
{
    const uint8_t x = 181, y = 60;
    struct row {
        const char* name;
        uint8_t expected;
        uint8_t library;
    };
    using namespace branch;
    // The library column is evaluated as the array is built, and the loop then compares both
    // columns with the hand-worked expectation. For 181 (10110101): popxor is 181 ^ 5 = 176, shrx
    // is 181 >> 1 = 90, and and_y is 181 & 60 = 52.
    const row rows[] = {
        {"popxor", 176, popxor::apply(x, y)},  {"rol3", 173, rol<3>::apply(x, y)},
        {"ror3", 182, ror<3>::apply(x, y)},    {"rolx", 182, rolx::apply(x, y)},
        {"shlx", 106, shlx::apply(x, y)},      {"shrx", 90, shrx::apply(x, y)},
        {"sq", 249, sq::apply(x, y)},          {"rev", 173, rev::apply(x, y)},
        {"xor_y", 137, xor_y::apply(x, y)},    {"and_y", 52, and_y::apply(x, y)},
        {"not", 74, not_::apply(x, y)},        {"sub97", 225, sub97::apply(x, y)},
        {"dbl", 106, dbl::apply(x, y)},        {"xrol2", 99, xrol<2>::apply(x, y)},
        {"xror2", 216, xror<2>::apply(x, y)},  {"const0", 0, const0::apply(x, y)},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(branch_reference::primitive(r.name, x, y), r.expected) << r.name;
        EXPECT_EQ(r.library, r.expected) << r.name;
    }
}

TEST(BranchPrimitives, LibraryMatchesReferenceOnEveryByte)
{
    using namespace branch;
    for (unsigned x = 0; x < 256; ++x) {
        const auto b = static_cast<uint8_t>(x);
        // y = 7x + 3 truncated to a byte. None of the primitives below reads y; they cover the
        // rotation counts that the previous test leaves out.
        const uint8_t y = static_cast<uint8_t>(x * 7 + 3);
        EXPECT_EQ(popxor::apply(b, y), branch_reference::primitive("popxor", b, y)) << x;
        EXPECT_EQ(rolx::apply(b, y), branch_reference::primitive("rolx", b, y)) << x;
        EXPECT_EQ(shlx::apply(b, y), branch_reference::primitive("shlx", b, y)) << x;
        EXPECT_EQ(shrx::apply(b, y), branch_reference::primitive("shrx", b, y)) << x;
        EXPECT_EQ(rev::apply(b, y), branch_reference::primitive("rev", b, y)) << x;
        EXPECT_EQ(sub97::apply(b, y), branch_reference::primitive("sub97", b, y)) << x;
        EXPECT_EQ(rol<5>::apply(b, y), branch_reference::primitive("rol5", b, y)) << x;
        EXPECT_EQ(rol<7>::apply(b, y), branch_reference::primitive("rol7", b, y)) << x;
        EXPECT_EQ(ror<1>::apply(b, y), branch_reference::primitive("ror1", b, y)) << x;
        EXPECT_EQ(xrol<6>::apply(b, y), branch_reference::primitive("xrol6", b, y)) << x;
    }
}

TEST(BranchChains, KnownValuesAt181And60)
{
    const struct {
        unsigned op;
        uint8_t expected;
    } rows[] = {{0, 78}, {1, 40}, {2, 25}, {100, 31}, {200, 94}, {253, 57}, {254, 156}, {255, 156}};
    for (const auto& v : variants())
        for (const auto& r : rows) {
            // This reference check does not depend on the variant and is repeated once per
            // variant.
            EXPECT_EQ(branch_reference::apply_chain(r.op, 181, 60), r.expected) << r.op;
            EXPECT_EQ(library_chain(v.step, r.op, 181, 60), r.expected) << v.name << " op " << r.op;
        }
}

TEST(BranchChains, TableShape)
{
    // 100 operations read the operand byte; every non-constant one has at least two results.
    unsigned use_y = 0;
    for (unsigned op = 0; op < 256; ++op) {
        const std::string chain = branch_reference::chains[op];
        // Matches xor_y and and_y, the only primitive names with that suffix.
        if (chain.find("_y") != std::string::npos)
            ++use_y;
    }
    EXPECT_EQ(use_y, 100u);
    // Operations whose chains give one value for every pair; ConstantOperationsOverAllPairs checks
    // those values.
    const std::set<unsigned> constant = {51, 53, 55, 86, 145, 183, 188, 249};
    for (unsigned op = 0; op < 256; ++op) {
        if (constant.count(op))
            continue;
        std::set<uint8_t> results;
        // Walks pairs with x as the low byte and y as the high byte of xy, and stops as soon as
        // two different results appear.
        for (unsigned xy = 0; xy < 65536 && results.size() < 2; ++xy)
            results.insert(branch_reference::apply_chain(op, static_cast<uint8_t>(xy), static_cast<uint8_t>(xy >> 8)));
        EXPECT_GE(results.size(), 2u) << op;
    }
}

TEST(BranchChains, ConstantOperationsOverAllPairs)
{
    const struct {
        unsigned op;
        uint8_t value;
    } rows[] = {{51, 0}, {53, 0}, {55, 0}, {188, 0}, {249, 0}, {145, 0}, {86, 255}, {183, 65}};
    // First over all 65536 (x, y) pairs in the reference.
    for (const auto& r : rows) {
        unsigned wrong = 0;
        for (unsigned x = 0; x < 256; ++x)
            for (unsigned y = 0; y < 256; ++y)
                wrong += branch_reference::apply_chain(r.op, static_cast<uint8_t>(x), static_cast<uint8_t>(y)) != r.value;
        EXPECT_EQ(wrong, 0u) << "reference op " << r.op;
    }
    auto ctx = std::make_unique<pow_context>();
    for (const auto& v : variants())
        for (const auto& r : rows) {
            // Every x once per y: eight 32-byte ranges, the operand byte just after each.
            unsigned wrong = 0;
            for (unsigned y = 0; y < 256; ++y) {
                // Block b fills state[100..131] with 32b to 32b + 31, so the eight blocks cover
                // every x; the operand at 132 must come back untouched.
                for (unsigned block = 0; block < 8; ++block) {
                    for (unsigned i = 0; i < 32; ++i)
                        ctx->state[100 + i] = static_cast<uint8_t>(block * 32 + i);
                    ctx->state[132] = static_cast<uint8_t>(y);
                    ctx->branch_op = static_cast<uint8_t>(r.op);
                    ctx->range_begin = 100;
                    ctx->range_end = 132;
                    v.step(*ctx);
                    for (unsigned i = 0; i < 32; ++i)
                        wrong += ctx->state[100 + i] != r.value;
                    wrong += ctx->state[132] != y;
                }
            }
            EXPECT_EQ(wrong, 0u) << v.name << " op " << r.op;
        }
}

// Every operation, every length 0..32, ranges at the start, in the middle and
// against the end of the state: the whole context equals the plain byte loop.
TEST(BranchOps, EveryOperationEveryLengthMatchesByteLoop)
{
    std::mt19937 rng(20240601);
    auto expected = std::make_unique<pow_context>();
    auto actual = std::make_unique<pow_context>();
    for (const auto& v : variants()) {
        for (unsigned op = 0; op < 256; ++op) {
            for (unsigned len = 0; len <= 32; ++len) {
#ifdef KESTRUNE_SANITIZED
                // Sanitized builds try three starting positions instead of six. 255 - len puts
                // range_end at 255, so the operand is the last state byte, and 128 + len % 5
                // shifts the start as the length changes.
                const unsigned begins[] = {0, 128 + len % 5, 255 - len};
#else
                const unsigned begins[] = {0, 1, 3, 77, 128 + len % 5, 255 - len};
#endif
                for (unsigned begin : begins) {
                    randomize(*expected, rng);
                    expected->branch_op = static_cast<uint8_t>(op);
                    expected->range_begin = static_cast<uint8_t>(begin);
                    expected->range_end = static_cast<uint8_t>(begin + len);
                    // Both contexts start from the same step fields; only expected goes through
                    // the byte loop.
                    copy_step_fields(*actual, *expected);
                    branch_reference::branch_step(*expected);
                    v.step(*actual);
                    // ASSERT stops the test at the first mismatching case, which the message
                    // names.
                    ASSERT_TRUE(same_step_fields(*expected, *actual)) << v.name << " op " << op << " begin " << begin << " length " << len;
                }
            }
        }
    }
}

TEST(BranchOps, EmptyRangeChangesNoByte)
{
    std::mt19937 rng(7);
    auto ctx = std::make_unique<pow_context>();
    auto before = std::make_unique<pow_context>();
    for (const auto& v : variants())
        for (unsigned op = 0; op < 256; ++op) {
            randomize(*ctx, rng);
            ctx->branch_op = static_cast<uint8_t>(op);
            // begin equals end, at 255 for odd operations and at op for even ones, so there is no
            // byte to rewrite and operation 0 sees an even length of zero.
            ctx->range_begin = ctx->range_end = static_cast<uint8_t>(op % 2 ? 255 : op);
            copy_step_fields(*before, *ctx);
            v.step(*ctx);
            EXPECT_EQ(std::memcmp(ctx->state, before->state, 256), 0) << v.name << " op " << op;
            EXPECT_EQ(ctx->mix_hash, before->mix_hash) << v.name << " op " << op;
            EXPECT_EQ(ctx->mix_sum, before->mix_sum) << v.name << " op " << op;
            if (op == 254 || op == 255) {
                // Re-keyed from the state even with nothing to rewrite.
                RC4_KEY fresh;
                RC4_set_key(&fresh, 256, before->state);
                EXPECT_EQ(std::memcmp(&ctx->rc4, &fresh, sizeof fresh), 0) << v.name << " op " << op;
            } else {
                // Every other operation must leave the RC4 state as it was.
                EXPECT_EQ(std::memcmp(&ctx->rc4, &before->rc4, sizeof(RC4_KEY)), 0) << v.name << " op " << op;
            }
        }
}

TEST(BranchOps, OperationZeroSwapsOnOddLength)
{
    std::mt19937 rng(11);
    for (const auto& v : variants()) {
        // One byte at p: state[p] takes rev of the operand, the operand rev of the chain result.
        auto ctx = random_context(rng);
        // The range 90..91 holds one byte, an odd length, so the swap with the operand at 91 takes
        // place.
        const uint8_t old_p = ctx->state[90], old_y = ctx->state[91];
        ctx->branch_op = 0;
        ctx->range_begin = 90;
        ctx->range_end = 91;
        v.step(*ctx);
        EXPECT_EQ(ctx->state[90], branch_reference::bit_reverse(old_y)) << v.name;
        EXPECT_EQ(ctx->state[91], branch_reference::bit_reverse(branch_reference::apply_chain(0, old_p, old_y)))
            << v.name;

        // Odd range ending at 255 writes the last state byte; an even one leaves it.
        for (unsigned len : {31u, 32u}) {
            // The range is [255 - len, 255): 31 bytes starting at 224 swap with the last state
            // byte, while 32 bytes starting at 223 do not.
            auto c = random_context(rng);
            const uint8_t first = c->state[255 - len], last = c->state[255];
            c->branch_op = 0;
            c->range_begin = static_cast<uint8_t>(255 - len);
            c->range_end = 255;
            v.step(*c);
            if (len % 2) {
                EXPECT_EQ(c->state[255], branch_reference::bit_reverse(branch_reference::apply_chain(0, first, last)))
                    << v.name;
                EXPECT_EQ(c->state[255 - len], branch_reference::bit_reverse(last)) << v.name;
            } else {
                EXPECT_EQ(c->state[255], last) << v.name;
            }
        }
    }
}

TEST(BranchOps, Operation253HashesThePrefixAfterEveryByte)
{
    std::mt19937 rng(13);
    for (const auto& v : variants())
        for (unsigned end : {5u, 31u, 32u, 255u}) {
            auto ctx = random_context(rng);
            ctx->branch_op = 253;
            // Three bytes end just before end; for end 5 the range is 2..4 and the operand is
            // state[5], which the hash over the first end bytes leaves out.
            ctx->range_begin = static_cast<uint8_t>(end - 3);
            ctx->range_end = static_cast<uint8_t>(end);
            const uint64_t h0 = ctx->mix_hash, sum0 = ctx->mix_sum;
            // An untouched copy of the starting context, on which the expected sum and hash are
            // replayed.
            auto copy = std::make_unique<pow_context>(*ctx);
            v.step(*ctx);
            // Three bytes: three hashes, the last over the finished prefix.
            EXPECT_EQ(ctx->mix_hash, XXH64(ctx->state, end, 0)) << v.name << " end " << end;
            uint64_t sum = sum0, h = h0;
            // Follows the order in branch_step: rewrite the byte, add the hash held so far to the
            // sum, then rehash the prefix.
            for (unsigned i = end - 3; i < end; ++i) {
                copy->state[i] = branch_reference::apply_chain(253, copy->state[i], copy->state[end]);
                sum += h;
                h = XXH64(copy->state, end, 0);
            }
            EXPECT_EQ(ctx->mix_sum, sum) << v.name << " end " << end;
            EXPECT_EQ(ctx->mix_hash, h) << v.name << " end " << end;
        }
}

}  // namespace
