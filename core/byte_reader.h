// A bounds-checked reader over untrusted bytes. Every read past the end
// fails cleanly: the reader remembers the failure, returns 0 and reads
// nothing more, so a parser can read a whole header and test ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    ByteReader(const void* data, size_t size)
        : bytes_(static_cast<const uint8_t*>(data), size) {}

    bool ok() const { return ok_; }
    size_t position() const { return pos_; }
    size_t size() const { return bytes_.size(); }
    size_t remaining() const { return ok_ ? bytes_.size() - pos_ : 0; }
    bool at_end() const { return remaining() == 0; }
    const uint8_t* data() const { return bytes_.data(); }
    // The unread bytes, or nullptr when count of them are not there.
    const uint8_t* peek(size_t count) const { return has(count) ? bytes_.data() + pos_ : nullptr; }

    bool has(size_t count) const { return ok_ && bytes_.size() - pos_ >= count; }

    bool skip(size_t count) {
        if (!has(count)) return fail();
        pos_ += count;
        return true;
    }
    bool seek(size_t position) {
        if (!ok_ || position > bytes_.size()) return fail();
        pos_ = position;
        return true;
    }
    bool read_bytes(void* out, size_t count) {
        if (!has(count)) return fail();
        std::memcpy(out, bytes_.data() + pos_, count);
        pos_ += count;
        return true;
    }
    // A sub-reader over the next count bytes (empty and failed when they are not there).
    ByteReader take(size_t count) {
        if (!has(count)) {
            fail();
            ByteReader none;
            none.ok_ = false;
            return none;
        }
        ByteReader part(bytes_.subspan(pos_, count));
        pos_ += count;
        return part;
    }

    uint8_t read_u8() { return static_cast<uint8_t>(read_le(1)); }
    uint16_t read_u16le() { return static_cast<uint16_t>(read_le(2)); }
    uint32_t read_u32le() { return static_cast<uint32_t>(read_le(4)); }
    int16_t read_s16le() { return static_cast<int16_t>(read_u16le()); }
    int32_t read_s32le() { return static_cast<int32_t>(read_u32le()); }
    uint16_t read_u16be() { return static_cast<uint16_t>(read_be(2)); }
    uint32_t read_u24be() { return static_cast<uint32_t>(read_be(3)); }
    uint32_t read_u32be() { return static_cast<uint32_t>(read_be(4)); }
    // Four-character code as it stands in the file ("RIFF" reads as 'R','I','F','F').
    bool read_fourcc(char out[4]) { return read_bytes(out, 4); }

private:
    bool fail() {
        ok_ = false;
        return false;
    }
    uint64_t read_le(size_t count) {
        if (!has(count)) return fail(), 0;
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i) value |= uint64_t(bytes_[pos_ + i]) << (8 * i);
        pos_ += count;
        return value;
    }
    uint64_t read_be(size_t count) {
        if (!has(count)) return fail(), 0;
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i) value = (value << 8) | bytes_[pos_ + i];
        pos_ += count;
        return value;
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Little-endian stores for writers of fixed records (saves, tools, fixtures).
inline void store_u16le(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void store_u32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// Loads from bytes the caller has already bounds-checked.
inline uint16_t load_u16le(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t load_u24le(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }
inline uint32_t load_u32le(const uint8_t* p) { return load_u24le(p) | (uint32_t(p[3]) << 24); }
inline uint16_t load_u16be(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t load_u32be(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
