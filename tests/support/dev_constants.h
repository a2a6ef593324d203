#pragma once
// Known channel constants for tests, restored afterwards. Small enough that
// checksums can be worked out by hand.
#include "net/settings.h"

struct scoped_dev_channel {
    dev_channel_constants saved = dev_channel;

    explicit scoped_dev_channel(const dev_channel_constants& c = test_constants()) { dev_channel = c; }
    ~scoped_dev_channel() { dev_channel = saved; }
    scoped_dev_channel(const scoped_dev_channel&) = delete;
    scoped_dev_channel& operator=(const scoped_dev_channel&) = delete;

    static dev_channel_constants test_constants()
    {
        return {31, 1000003, 999983, 0x1111, 0x2222, 0x0f0f0f0f0f0f0f0full, 0xf0f0f0f0f0f0f0f0ull};
    }
};
