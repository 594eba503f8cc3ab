// The PCX decoder in vector code: see pcx_vector.h.
#include "formats/pcx_vector.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include "formats/pcx_vector_bits.h"
#include "platform/cpu.h"

namespace formats::pcx_vector {

namespace {

// pack[m] moves the bytes of m's set bits (8 of them) to the front, in order.
struct pack_shuffles {
    std::uint8_t pack[256][8];
};

constexpr pack_shuffles make_pack_shuffles() {
    pack_shuffles s{};
    for (int m = 0; m < 256; ++m) {
        int p = 0;
        for (int j = 0; j < 8; ++j)
            if (m >> j & 1) s.pack[m][p++] = static_cast<std::uint8_t>(j);
        while (p < 8) s.pack[m][p++] = 0x80;
    }
    return s;
}

alignas(64) constexpr pack_shuffles tables = make_pack_shuffles();

constexpr std::uint64_t even_bits = 0x5555555555555555u;

// Bit k of bits as byte k, all ones or none: the way back from mask_of.
LUMPIX_AVX2 __m256i bytes_of(std::uint32_t bits) {
    const __m256i byte_of_bit = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2,
                                                 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201u));
    const __m256i spread =
        _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)), byte_of_bit);
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

LUMPIX_AVX2 __m128i load8(const std::uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Of 64 code bytes starting at a code's start, which are counts, given which
// are 192 or above. A run of such bytes starts at a code's start (after a
// literal or a count's value), and alternates count, value, count, ... so its
// counts are its bytes of its start's parity. Adding each even start to the
// bits carries through its run and clears it: what is cleared are the runs
// that start at even bytes.
std::uint64_t counts_among(std::uint64_t high) {
    const std::uint64_t starts = high & ~(high << 1);
    const std::uint64_t from_even = high & ~(high + (starts & even_bits));
    return (from_even & even_bits) | (high & ~from_even & ~even_bits);
}

// 64 code bytes from a code's start, read for packing: literals and runs of
// one (193 and a value) only drop their counts; a run of two (194) has its
// count replaced by its value, so that both bytes are its pixels. The other
// runs (counts 192 and 195 to 255) are left to the caller, between segments.
struct block {
    __m256i lo, hi;       // the code bytes, counts of two replaced
    std::uint64_t counts; // every count
    std::uint64_t keep;   // the bytes that are pixels
    std::uint64_t runs;   // the counts of the other runs
    unsigned end;         // 64, or 63 when the last byte is a count: it waits for its value
};

// Reads 65 bytes: the byte after the block, for a count of two as its last but one.
LUMPIX_AVX2 block read_block(const std::uint8_t* p) {
    const __m256i one = _mm256_set1_epi8(-63), two = _mm256_set1_epi8(-62);
    block b;
    b.lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    b.hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    b.counts = counts_among(mask_of(high_bytes(b.lo), high_bytes(b.hi)));
    b.end = 64 - static_cast<unsigned>(b.counts >> 63);
    const std::uint64_t inside = ~std::uint64_t{0} >> (64 - b.end);
    const std::uint64_t counts = b.counts &= inside;
    const std::uint64_t ones =
        counts & mask_of(_mm256_cmpeq_epi8(b.lo, one), _mm256_cmpeq_epi8(b.hi, one));
    const std::uint64_t twos =
        counts & mask_of(_mm256_cmpeq_epi8(b.lo, two), _mm256_cmpeq_epi8(b.hi, two));
    b.runs = counts & ~ones & ~twos;
    b.keep = (~counts | twos) & ~(b.runs << 1) & inside;
    const __m256i next_lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i next_hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
    b.lo = _mm256_blendv_epi8(b.lo, next_lo, bytes_of(static_cast<std::uint32_t>(twos)));
    b.hi = _mm256_blendv_epi8(b.hi, next_hi, bytes_of(static_cast<std::uint32_t>(twos >> 32)));
    return b;
}

// The kept bytes of 16 (the low 16 bits of keep) to out, in order; answers
// where they end. Two 8-byte shuffles in one register, stored 8 bytes each:
// what they store past the end is garbage.
LUMPIX_AVX2 std::uint8_t* pack16(__m128i bytes, std::uint64_t keep, std::uint8_t* out) {
    const unsigned lo = keep & 0xFF, hi = keep >> 8 & 0xFF;
    const __m128i order =
        _mm_add_epi8(_mm_unpacklo_epi64(load8(tables.pack[lo]), load8(tables.pack[hi])),
                     _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8));
    const __m128i packed = _mm_shuffle_epi8(bytes, order);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + count_of(lo)),
                     _mm_unpackhi_epi64(packed, packed));
    return out + count_of(keep & 0xFFFF);
}

// A block without other runs: its 64 bytes straight through.
LUMPIX_AVX2 std::uint8_t* pack_block(const block& b, std::uint8_t* out) {
    out = pack16(_mm256_castsi256_si128(b.lo), b.keep, out);
    out = pack16(_mm256_extracti128_si256(b.lo, 1), b.keep >> 16, out);
    out = pack16(_mm256_castsi256_si128(b.hi), b.keep >> 32, out);
    return pack16(_mm256_extracti128_si256(b.hi, 1), b.keep >> 48, out);
}

// n pixels of v at out, n up to 63: a whole 16 or 64 bytes.
LUMPIX_AVX2 void run(std::uint8_t* out, unsigned n, std::uint8_t v) {
    if (n <= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_set1_epi8(static_cast<char>(v)));
        return;
    }
    const __m256i all = _mm256_set1_epi8(static_cast<char>(v));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), all);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), all);
}

// The pixels of 64 code bytes store at most 64 bytes, a run 64 too. Each goes
// on only with a byte more than that left, so that the row's end is never
// reached here: the plain loop, which finishes rows, is left to finish it.
constexpr std::uint32_t block_room = 65, run_room = 64;

// A block of many runs, code by code: each stores 16 bytes of its value, or 64
// for a run longer than 16, and moves on by its pixels. The masks say where
// each code starts; each start's pixel count and value are worked out for all
// 64 bytes at once into a table, so that no code waits for the one before it
// (nor for the pixels stored before it). Answers the code bytes used: all of
// the block's, or fewer where the room ran out.
LUMPIX_AVX2 unsigned decode_codes(const std::uint8_t* p, const block& b, std::uint8_t* out,
                                  std::uint32_t& col, std::uint32_t room) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i count_lo = bytes_of(static_cast<std::uint32_t>(b.counts));
    const __m256i count_hi = bytes_of(static_cast<std::uint32_t>(b.counts >> 32));
    const __m256i minus_192 = _mm256_set1_epi8(64), one = _mm256_set1_epi8(1);
    alignas(32) std::uint8_t n[64], v[64];
    _mm256_store_si256(reinterpret_cast<__m256i*>(n),
                       _mm256_blendv_epi8(one, _mm256_add_epi8(lo, minus_192), count_lo));
    _mm256_store_si256(reinterpret_cast<__m256i*>(n + 32),
                       _mm256_blendv_epi8(one, _mm256_add_epi8(hi, minus_192), count_hi));
    const __m256i next_lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i next_hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
    _mm256_store_si256(reinterpret_cast<__m256i*>(v), _mm256_blendv_epi8(lo, next_lo, count_lo));
    _mm256_store_si256(reinterpret_cast<__m256i*>(v + 32),
                       _mm256_blendv_epi8(hi, next_hi, count_hi));
    std::uint64_t starts = ~(b.counts << 1) & (~std::uint64_t{0} >> (64 - b.end));
    std::uint32_t c = col;
    while (starts) {
        const unsigned at = first_of(starts);
        if (c + run_room > room) {
            col = c;
            return at;
        }
        run(out + c, n[at], v[at]);
        c += n[at];
        starts &= starts - 1;
    }
    col = c;
    return b.end;
}

// A block with one or two longer runs: the pixels between them packed from
// the block, each run stored on its own. Answers the code bytes used, as
// decode_codes does.
LUMPIX_AVX2 unsigned decode_segments(const std::uint8_t* p, block& b, std::uint8_t* out,
                                     std::uint32_t& col, std::uint32_t room) {
    // Kept as the 16 bytes that each load takes, so that the loads take them
    // straight from the stores.
    alignas(32)
        const __m128i bytes[4] = {_mm256_castsi256_si128(b.lo), _mm256_extracti128_si256(b.lo, 1),
                                  _mm256_castsi256_si128(b.hi), _mm256_extracti128_si256(b.hi, 1)};
    std::uint32_t c = col;
    unsigned at = 0; // the first code byte not yet decoded
    for (;;) {
        if (c + block_room > room) break;
        const unsigned r = b.runs ? first_of(b.runs) : b.end;
        const std::uint64_t segment = r == b.end ? b.keep : b.keep & ((std::uint64_t{1} << r) - 1);
        std::uint8_t* o = out + c;
        for (unsigned q = at & ~15u; q < r; q += 16) o = pack16(bytes[q / 16], segment >> q, o);
        c = static_cast<std::uint32_t>(o - out);
        at = r;
        if (r == b.end || c + run_room > room) break;
        b.keep &= ~segment;
        const unsigned n = p[r] - 192u;
        run(out + c, n, p[r + 1]);
        c += n;
        b.runs &= b.runs - 1;
        at = r + 2;
    }
    col = c;
    return at;
}

} // namespace

bool available() { return platform::has_avx2(); }

// Block by block of 64 code bytes, each starting at a code's start: straight
// through when no run longer than two splits it, else between its runs, or
// code by code when they are many.
LUMPIX_AVX2 std::size_t decode(const std::uint8_t* code, std::size_t len, std::uint8_t* out,
                               std::uint32_t& col, std::uint32_t room) {
    std::size_t i = 0;
    while (i + 65 <= len) {
        block b = read_block(code + i);
        unsigned used = b.end;
        if (!b.runs && col + block_room <= room)
            col = static_cast<std::uint32_t>(pack_block(b, out + col) - out);
        else if (count_of(b.runs) > 2)
            used = decode_codes(code + i, b, out, col, room);
        else
            used = decode_segments(code + i, b, out, col, room);
        i += used;
        if (used < b.end) break;
    }
    return i;
}

} // namespace formats::pcx_vector

#else

namespace formats::pcx_vector {

bool available() { return false; }
std::size_t decode(const std::uint8_t*, std::size_t, std::uint8_t*, std::uint32_t&, std::uint32_t) {
    return 0;
}

} // namespace formats::pcx_vector

#endif
