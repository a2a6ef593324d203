#pragma once
// Framing of the developer channel: every message in either direction ends in an
// 8-byte checksum trailer and is scrambled as a whole with a key stream. Both ends
// use the constants of dev_channel (net/settings.h); these functions read them.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t k_checksum_trailer_size = 8;
constexpr size_t k_dev_challenge_size = 16;   // server value + trailer
constexpr size_t k_dev_hello_size = 64;       // client random + 48-byte brand + trailer
constexpr size_t k_dev_job_message_min = 72;  // job id, difficulty, blob, trailer
constexpr size_t k_cpu_brand_size = 48;

// Two polynomial hashes over the bytes (high and low 32 bits); 0 for no bytes.
uint64_t message_checksum(const void* data, size_t size);
uint64_t message_checksum(const std::string& message);

// Appends the little-endian checksum of the message as it was.
void append_message_checksum(std::string& message);

// Fewer than 8 bytes: false, message untouched. Otherwise the last 8 bytes are cut
// off (also when they do not match) and the result says whether they matched.
bool strip_message_checksum(std::string& message);

// The first `size` bytes of the key stream of `key`: the outputs of a fresh
// mt19937_64 seeded with the key, little-endian, the last one cut short.
std::string message_keystream(uint64_t key, size_t size);

// XORs the key stream into `size` bytes in place; size <= 0 changes nothing.
// Applying it twice with the same key restores the bytes.
void xor_keystream(uint8_t* data, int size, uint64_t key);
void scramble_message(std::string& message, uint64_t key);

// The processor brand string, 48 bytes, NULs and missing leaves as spaces,
// "Not supported" padded with spaces when the extended leaves are absent.
void cpu_brand_string(char out[k_cpu_brand_size]);

// The same over a given CPUID reader (regs: eax, ebx, ecx, edx), for tests.
using cpuid_reader = void (*)(uint32_t leaf, uint32_t regs[4]);
void cpu_brand_string_from(cpuid_reader cpuid, char out[k_cpu_brand_size]);
