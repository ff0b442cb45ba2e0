// Any byte string given to the decoder must be refused or decoded without a
// read outside the buffer; and whatever the encoder writes must decode back
// to the same bytes.
#include "maintenance/huffman_core.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int last = 0;
    const huffman::ProgressFn progress = [&last](int percent) {
        // Percentages only ever change, stay within 1..100, and the call
        // keeps no memory of earlier calls.
        if (percent == last || percent < 1 || percent > 100) std::abort();
        last = percent;
    };

    huffman::ByteBuffer decoded;
    const huffman::Status status = huffman::decode(data, size, decoded, progress);
    if (status == huffman::Status::TooLong) std::abort();

    last = 0;
    huffman::ByteBuffer encoded;
    if (huffman::encode(data, size, encoded, progress) != huffman::Status::Ok) std::abort();
    last = 0;
    huffman::ByteBuffer back;
    if (huffman::decode(encoded.data(), encoded.size(), back, progress) != huffman::Status::Ok) std::abort();
    if (back.size() != size || (size && std::memcmp(back.data(), data, size) != 0)) std::abort();
    return 0;
}
