// Static Huffman coding in the backup container format ("HE3" / "HE0").
//
// Qt-free on purpose: the codec class, the backup and restore windows, the
// benchmark and the fuzzer all share this one implementation of the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace huffman {

// Called with a percentage 1..100 each time the percentage of the running call
// changes; the call continues once it returns.
using ProgressFn = std::function<void(int percent)>;

// Where a result is written. reserve() is called once with an upper bound of
// the result's size and returns room for that many bytes (contents
// unspecified); finish() then gives the exact size written.
class Output {
public:
    virtual ~Output() = default;
    virtual std::uint8_t* reserve(std::size_t capacity) = 0;
    virtual void finish(std::size_t size) = 0;
};

// A plain heap buffer, left uninitialised before it is written.
class ByteBuffer final : public Output {
public:
    std::uint8_t* reserve(std::size_t capacity) override;
    void finish(std::size_t size) override { size_ = size; }
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

// A file read in pieces, from any offset (the encoder reads it twice: once
// to count, once to code). May throw; the call is then abandoned.
class Source {
public:
    virtual ~Source() = default;
    virtual void read(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) = 0;
};

// Where a result goes in pieces, in order. May throw; the call is then
// abandoned.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(const std::uint8_t* data, std::size_t size) = 0;
};

enum class Status {
    Ok,           // the output holds the result
    Unchanged,    // decode: stored length 0, the input stays as it is
    TooLong,      // encode: more bytes than the 32-bit length field can hold
    Corrupt,      // decode: not an "HE3"/"HE0" buffer, or damaged
    Checksum,     // decode: decoded fine but the checksum differs
    Truncated,    // decode: the data end before the stored length is reached
};

// The largest input the format's length field can describe.
constexpr std::uint64_t kMaxInput = 0x7fffffffu;

// Encodes len bytes into their "HE3" or "HE0" form. On anything but Ok the
// output has not been finished.
Status encode(const std::uint8_t* data, std::size_t len, Output& out,
              const ProgressFn& progress = {});

// Decodes an "HE3" or "HE0" buffer. Every read is bounds-checked; on anything
// but Ok the output has not been finished.
Status decode(const std::uint8_t* data, std::size_t len, Output& out,
              const ProgressFn& progress = {});

// The same results, byte for byte and event for event, without holding the
// input or the result whole: len bytes of in, read twice a piece at a time,
// and the result handed to out as it is made. On anything but Ok what out
// got is no result.
Status encode(Source& in, std::uint64_t len, Sink& out, const ProgressFn& progress = {});
Status decode(const std::uint8_t* data, std::size_t len, Sink& out, const ProgressFn& progress = {});
// The same again, reading len bytes of in a window at a time: the memory
// taken does not grow with the input.
Status decode(Source& in, std::uint64_t len, Sink& out, const ProgressFn& progress = {});

// Round half to even, as the progress percentages are rounded.
int roundHalfEven(double value);

}  // namespace huffman
