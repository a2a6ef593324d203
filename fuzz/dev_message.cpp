// Any bytes under any receive key: the developer message handling never
// crashes, and stores a job (and moves the key) only when the trailer matches.
#include "app/options.h"
#include "net/dev_channel.h"
#include "net/state.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9) return 0;
    uint64_t key;
    std::memcpy(&key, data, 8);
    dev_node_mode = (data[8] & 1) != 0;
    std::string message(reinterpret_cast<const char*>(data + 9), size - 9);
    if (data[8] & 4) {
        // Seal the bytes as a node would, so that good trailers are common too,
        // then perhaps flip one bit of the wire.
        append_message_checksum(message);
        scramble_message(message, key);
        if (data[8] & 8) message[(data[8] >> 4) % message.size()] ^= 0x01;
    }

    // What the trailer check must say, worked out on a copy.
    std::string copy = message;
    scramble_message(copy, key);
    const bool trailer_matches = message.size() >= 72 && strip_message_checksum(copy);

    dev_receive_key.store(key);
    const uint64_t generation = dev_job_generation.load();
    bool awaiting = (data[8] & 2) != 0;
    bool fresh = false;
    dev_status status = take_dev_message(message, awaiting, fresh);

    const bool stored = dev_job_generation.load() != generation;
    if (stored != trailer_matches || (status == dev_status::ok) != trailer_matches) std::abort();
    if (!stored && dev_receive_key.load() != key) std::abort();
    if (stored && std::memcmp(dev_job.blob, copy.data() + 16, 48) != 0) std::abort();

    // The challenge check takes the same bytes.
    std::string hello;
    accept_dev_challenge(std::string(reinterpret_cast<const char*>(data + 9), size - 9), key, hello);
    if (!hello.empty() && hello.size() != 64) std::abort();
    dev_connected.store(false);
    return 0;
}
