// Splits an input into pieces of varied sizes, as a socket hands bytes over. The sizes are drawn from
// the input itself, so that an input always splits the same way and a finding replays.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace marlune::fuzz {

class Pieces {
public:
    // Mostly pieces of 1 to `small` bytes, one in eight of up to `large`.
    Pieces(const std::uint8_t *data, std::size_t size, qsizetype small, qsizetype large)
        : small_(small), large_(large) {
        for (std::size_t i = 0; i < size; ++i)
            state_ = (state_ ^ data[i]) * 1099511628211ull;
    }
    qsizetype next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        const auto r = std::uint32_t(state_ >> 33);
        return qsizetype(r % std::uint32_t((r & 7) == 0 ? large_ : small_)) + 1;
    }

private:
    std::uint64_t state_ = 14695981039346656037ull;
    qsizetype small_;
    qsizetype large_;
};

} // namespace marlune::fuzz
