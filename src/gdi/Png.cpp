/*
 * Writes bitmaps as PNG and reads them back, with its own deflate compressor, decompressor and
 * checksums. Encoding turns the pixels into unfiltered RGB rows, compresses them as one stream and
 * wraps that in chunks. Decoding walks the chunks, joins the compressed data, inflates it to
 * exactly the size the header implies and undoes the row filters. It takes 8-bit RGB or RGBA
 * without interlacing and yields a 32-bit bitmap whose pixels are opaque. Bad input gives an empty
 * pointer.
 */
#include "gdi/Png.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

namespace gdi {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Indexed by length symbol minus 257: the match length is the base plus the value of as many extra
// bits as kLengthExtra gives. The writer and the reader share these tables.
constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol itself, with kDistExtra giving the number of extra bits in the
// same way.
constexpr int kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Inverts the value on entry and on exit, so the result for one piece of data can be passed as crc
// to continue with the next piece.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Sum a starts at 1 and b adds up the successive values of a. The single byte 97 gives a = 98 and
// b = 98, so 0x00620062; empty data gives 1.
std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// Packs bits into bytes from the lowest bit up. Finish must follow the last code, or the bits of
// an incomplete byte are lost; it leaves the unused high bits zero. The output vector is borrowed
// and must outlive the writer.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
    void Bits(std::uint32_t value, int count) { // least significant bit first
        for (int i = 0; i < count; ++i) {
            m_acc |= ((value >> i) & 1u) << m_count;
            if (++m_count == 8)
                Flush();
        }
    }
    void Code(std::uint32_t code, int length) { // Huffman codes go most significant bit first
        for (int i = length - 1; i >= 0; --i)
            Bits((code >> i) & 1u, 1);
    }
    void Finish() {
        if (m_count > 0)
            Flush();
    }

private:
    void Flush() {
        m_out.push_back(static_cast<std::uint8_t>(m_acc));
        m_acc = 0;
        m_count = 0;
    }
    std::vector<std::uint8_t>& m_out;
    std::uint32_t m_acc = 0;
    int m_count = 0;
};

// Writes any symbol of the fixed code, so the end mark 256 and the length symbols as well as
// literal bytes. Byte 65 becomes 0x30 + 65 = 0x71 in 8 bits. The four ranges must agree with the
// code lengths that Inflate sets up for fixed blocks.
void WriteLiteral(BitWriter& w, int symbol) {
    if (symbol < 144)
        w.Code(0x30u + symbol, 8);
    else if (symbol < 256)
        w.Code(0x190u + (symbol - 144), 9);
    else if (symbol < 280)
        w.Code(static_cast<std::uint32_t>(symbol - 256), 7);
    else
        w.Code(0xC0u + (symbol - 280), 8);
}

// Needs a length of 3 to 258 and a distance of 1 to 32768, else the searches run off the tables.
// Length 20 with distance 30 picks base 19, so symbol 269 and the value 1 in 2 bits, then base 25,
// so distance symbol 9 and the value 5 in 3 bits.
void WriteMatch(BitWriter& w, int length, int distance) {
    // Searching from the top gives length 258 its own symbol without extra bits, although the
    // entry before it (227 plus 5 bits) could reach it too.
    int li = 28;
    while (kLengthBase[li] > length)
        --li;
    WriteLiteral(w, 257 + li);
    w.Bits(static_cast<std::uint32_t>(length - kLengthBase[li]), kLengthExtra[li]);
    int di = 29;
    while (kDistBase[di] > distance)
        --di;
    w.Code(static_cast<std::uint32_t>(di), 5);
    w.Bits(static_cast<std::uint32_t>(distance - kDistBase[di]), kDistExtra[di]);
}

// zlib stream of one fixed-Huffman block with greedy LZ77 matching.
std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& data) {
    // The zlib header: the low four bits of the first byte are 8, and 0x7801 = 30721 is a multiple
    // of 31, as Inflate demands.
    std::vector<std::uint8_t> out = {0x78, 0x01};
    BitWriter w(out);
    w.Bits(1, 1); // final block
    w.Bits(1, 2); // fixed codes
    constexpr int kHashSize = 1 << 15;
    constexpr int kWindow = 32768;
    // Hash chains: head holds the latest position for a hash, and prev links each position to the
    // one before it with the same hash. -1 ends a chain.
    std::vector<int> head(kHashSize, -1);
    std::vector<int> prev(data.size(), -1);
    const int n = static_cast<int>(data.size());
    // Reads three bytes, so callers must check i + 2 < n first. Different bytes may share a hash;
    // the byte comparison below settles whether they match.
    auto hash = [&](int i) {
        return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & (kHashSize - 1);
    };
    auto insert = [&](int i) {
        if (i + 2 < n) {
            const int h = hash(i);
            prev[i] = head[h];
            head[h] = i;
        }
    };
    int i = 0;
    while (i < n) {
        int bestLength = 0;
        int bestDistance = 0;
        if (i + 2 < n) {
            int candidate = head[hash(i)];
            // At most 64 candidates are tried, which bounds the time on repetitive data at the
            // price of sometimes missing a longer match.
            for (int tries = 0; candidate >= 0 && tries < 64; ++tries) {
                // Chains run from near to far, so once one candidate lies outside the window the
                // rest do too.
                if (i - candidate > kWindow)
                    break;
                int length = 0;
                // The match may run on into the bytes being encoded. For "aaaa", the first a is a
                // literal and the rest is a match of length 3 at distance 1.
                while (length < 258 && i + length < n &&
                       data[candidate + length] == data[i + length])
                    ++length;
                // Strictly longer only, so among equal matches the nearest wins, which never needs
                // more extra bits.
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = i - candidate;
                    if (length == 258)
                        break;
                }
                candidate = prev[candidate];
            }
        }
        // Three is the shortest length the format can express; a shorter find goes out as a
        // literal.
        if (bestLength >= 3) {
            WriteMatch(w, bestLength, bestDistance);
            // Every position covered by the match is entered, so later matches can start inside
            // it.
            for (int k = 0; k < bestLength; ++k)
                insert(i + k);
            i += bestLength;
        } else {
            WriteLiteral(w, data[i]);
            insert(i);
            ++i;
        }
    }
    WriteLiteral(w, 256);
    // The last partial byte must be out before the checksum, which starts on a byte boundary, high
    // byte first.
    w.Finish();
    const std::uint32_t adler = Adler32(data);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(adler >> shift));
    return out;
}

// Inflate: stored, fixed and dynamic blocks.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // Gives the bits of each byte from the lowest up, matching BitWriter, and false at the end of
    // the data without moving.
    bool Bit(int& bit) {
        if (m_pos >= m_size)
            return false;
        bit = (m_data[m_pos] >> m_bit) & 1;
        if (++m_bit == 8) {
            m_bit = 0;
            ++m_pos;
        }
        return true;
    }
    // The first bit read is the lowest: 1, 0, 1 gives 5. A count of 0 succeeds with 0, which
    // symbols without extra bits rely on.
    bool Bits(int count, int& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            int b = 0;
            if (!Bit(b))
                return false;
            value |= b << i;
        }
        return true;
    }
    // Drops the rest of a partly read byte and does nothing on a boundary. Position and Skip count
    // whole bytes, so this must come before them.
    void AlignToByte() {
        if (m_bit != 0) {
            m_bit = 0;
            ++m_pos;
        }
    }
    std::size_t Position() const { return m_pos; }
    void Skip(std::size_t n) { m_pos += n; }
    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    int m_bit = 0;
};

// A canonical Huffman code held as the number of codes per length and the symbols sorted by
// length, then by value. The codes themselves are never stored, since they follow from that order.
struct Huffman {
    std::array<int, 16> count{};
    std::vector<int> symbols;
    // Lengths must be 0 to 15, where 0 means the symbol is unused. Lengths {2, 1, 2} sort the
    // symbols as 1, 0, 2 and imply the codes 0, 10 and 11.
    bool Build(const int* lengths, int n) {
        count.fill(0);
        for (int i = 0; i < n; ++i)
            ++count[static_cast<std::size_t>(lengths[i])];
        // Unused symbols were counted too; clearing them keeps the offsets of length 1 starting at
        // 0.
        count[0] = 0;
        std::array<int, 16> offsets{};
        for (int len = 1; len < 16; ++len)
            offsets[static_cast<std::size_t>(len)] = offsets[len - 1u] + count[len - 1u];
        symbols.assign(static_cast<std::size_t>(n), 0);
        for (int i = 0; i < n; ++i) {
            if (lengths[i] != 0)
                symbols[static_cast<std::size_t>(offsets[static_cast<std::size_t>(lengths[i])]++)] =
                    i;
        }
        return true;
    }
    // Extends the code one bit at a time; first is the lowest code of the current length and index
    // the place of its symbol. With the lengths {2, 1, 2}, bits 1, 1 pass length 1, then code 3
    // against first 2 and index 1 gives entry 2, which is symbol 2.
    bool Decode(BitReader& r, int& symbol) const {
        int code = 0;
        int first = 0;
        int index = 0;
        for (int len = 1; len < 16; ++len) {
            int bit = 0;
            if (!r.Bit(bit))
                return false;
            code |= bit;
            const int c = count[static_cast<std::size_t>(len)];
            if (code - c < first) {
                const int at = index + (code - first);
                if (at < 0 || at >= static_cast<int>(symbols.size()))
                    return false;
                symbol = symbols[static_cast<std::size_t>(at)];
                return true;
            }
            index += c;
            first += c;
            first <<= 1;
            code <<= 1;
        }
        return false;
    }
};

// Decodes symbols until the end mark 256. The limit is checked before the output grows, so a small
// input cannot expand beyond the size the caller expects.
bool InflateBlock(BitReader& r, const Huffman& lit, const Huffman& dist,
                  std::vector<std::uint8_t>& out, std::size_t limit) {
    for (;;) {
        int symbol = 0;
        if (!lit.Decode(r, symbol))
            return false;
        if (symbol < 256) {
            if (out.size() >= limit)
                return false;
            out.push_back(static_cast<std::uint8_t>(symbol));
            continue;
        }
        if (symbol == 256)
            return true;
        symbol -= 257;
        // The fixed code also contains 286 and 287, which stand for no length and have no table
        // entry.
        if (symbol >= 29)
            return false;
        int extra = 0;
        if (!r.Bits(kLengthExtra[symbol], extra))
            return false;
        const int length = kLengthBase[symbol] + extra;
        int ds = 0;
        if (!dist.Decode(r, ds) || ds >= 30)
            return false;
        if (!r.Bits(kDistExtra[ds], extra))
            return false;
        const std::size_t distance = static_cast<std::size_t>(kDistBase[ds] + extra);
        // A distance greater than the output so far would point before its start.
        if (distance > out.size() || out.size() + static_cast<std::size_t>(length) > limit)
            return false;
        // Copies byte by byte because the source may overlap what is being written: distance 1
        // repeats the last byte length times.
        for (int k = 0; k < length; ++k)
            out.push_back(out[out.size() - distance]);
    }
}

// Appends the decoded bytes to out, which together may not exceed limit. On failure, out may hold
// the part decoded so far.
bool Inflate(const std::vector<std::uint8_t>& z, std::vector<std::uint8_t>& out,
             std::size_t limit) {
    // Six bytes are the two of the header plus four of checksum. Also required are the deflate
    // method, a header divisible by 31 and no preset dictionary.
    if (z.size() < 6 || (z[0] & 0x0F) != 8 || ((z[0] << 8) | z[1]) % 31 != 0 || (z[1] & 0x20))
        return false;
    BitReader r(z.data() + 2, z.size() - 2);
    int final = 0;
    do {
        int type = 0;
        if (!r.Bits(1, final) || !r.Bits(2, type))
            return false;
        if (type == 0) {
            r.AlignToByte();
            const std::size_t at = r.Position();
            if (at + 4 > r.Size())
                return false;
            const std::uint8_t* p = r.Data() + at;
            const std::size_t len = p[0] | (p[1] << 8);
            const std::size_t nlen = p[2] | (p[3] << 8);
            // A stored block gives its length twice, the second time with all bits inverted, so a
            // mismatch shows damaged or misread data.
            if ((len ^ 0xFFFF) != nlen || at + 4 + len > r.Size() || out.size() + len > limit)
                return false;
            out.insert(out.end(), p + 4, p + 4 + len);
            r.Skip(4 + len);
        } else if (type == 1) {
            // All 288 lengths are needed although two symbols are refused later: without 286 and
            // 287 the 9-bit codes would start at 0x18C and not at 0x190.
            int lengths[288];
            for (int i = 0; i < 288; ++i)
                lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            Huffman lit;
            Huffman dist;
            lit.Build(lengths, 288);
            int dl[30];
            for (int& v : dl)
                v = 5;
            dist.Build(dl, 30);
            if (!InflateBlock(r, lit, dist, out, limit))
                return false;
        } else if (type == 2) {
            int hlit = 0;
            int hdist = 0;
            int hclen = 0;
            if (!r.Bits(5, hlit) || !r.Bits(5, hdist) || !r.Bits(4, hclen))
                return false;
            // The fields are stored less their minimum. The largest sums are 288 and 32, which
            // together just fill the 320 entries of lengths.
            hlit += 257;
            hdist += 1;
            hclen += 4;
            // The lengths of the length code arrive in this order; those not sent stay 0, so their
            // symbols are unused.
            static constexpr int kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
            int codeLengths[19] = {};
            for (int i = 0; i < hclen; ++i) {
                if (!r.Bits(3, codeLengths[kOrder[i]]))
                    return false;
            }
            Huffman lengthCode;
            lengthCode.Build(codeLengths, 19);
            // Literal and distance lengths form one sequence, and a repeat may cross from one into
            // the other, so they are read together and split at hlit afterwards.
            int lengths[320] = {};
            int at = 0;
            while (at < hlit + hdist) {
                int symbol = 0;
                if (!lengthCode.Decode(r, symbol))
                    return false;
                int repeat = 0;
                int value = 0;
                if (symbol < 16) {
                    lengths[at++] = symbol;
                    continue;
                }
                int extra = 0;
                // 16 repeats the previous length 3 to 6 times and so cannot come first; 17 gives 3
                // to 10 zeros, and 18 gives 11 to 138.
                if (symbol == 16) {
                    if (at == 0 || !r.Bits(2, extra))
                        return false;
                    value = lengths[at - 1];
                    repeat = 3 + extra;
                } else if (symbol == 17) {
                    if (!r.Bits(3, extra))
                        return false;
                    repeat = 3 + extra;
                } else {
                    if (!r.Bits(7, extra))
                        return false;
                    repeat = 11 + extra;
                }
                // Checked before writing, so a repeat cannot run past the announced number of
                // lengths.
                if (at + repeat > hlit + hdist)
                    return false;
                while (repeat-- > 0)
                    lengths[at++] = value;
            }
            Huffman lit;
            Huffman dist;
            lit.Build(lengths, hlit);
            dist.Build(lengths + hlit, hdist);
            if (!InflateBlock(r, lit, dist, out, limit))
                return false;
        } else {
            return false;
        }
    } while (!final);
    return true;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t GetU32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// The length field counts the data alone, while the checksum covers the four type characters and
// the data.
void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32(out, Crc32(out.data() + at, out.size() - at));
}

// Chooses whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. For 50, 60
// and 52 the estimate is 58, the differences are 8, 2 and 6, and b is chosen. The tie order a, b,
// c is fixed by the format.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

} // namespace

// Monochrome bitmaps are written as RGB too, since their pixels are stored in the same words.
std::vector<std::uint8_t> EncodePng(const Bitmap& bitmap) {
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(h) * (1 + 3 * static_cast<std::size_t>(w)));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0); // no filter
        const std::uint32_t* row = bitmap.Bits() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            raw.push_back(static_cast<std::uint8_t>(row[x] >> 16));
            raw.push_back(static_cast<std::uint8_t>(row[x] >> 8));
            raw.push_back(static_cast<std::uint8_t>(row[x]));
        }
    }
    std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
    std::vector<std::uint8_t> header;
    PutU32(header, static_cast<std::uint32_t>(w));
    PutU32(header, static_cast<std::uint32_t>(h));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, no interlace
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", Deflate(raw));
    PutChunk(out, "IEND", {});
    return out;
}

std::unique_ptr<Bitmap> DecodePng(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0)
        return nullptr;
    std::size_t at = 8;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colourType = -1;
    std::vector<std::uint8_t> z;
    // Twelve bytes are the length, type and checksum around a chunk's data. Chunks of other types
    // are stepped over.
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = GetU32(bytes.data() + at);
        // The loop condition keeps this subtraction from wrapping, and comparing this way avoids
        // adding an arbitrary length to at.
        if (length > bytes.size() - at - 12)
            return nullptr;
        const std::uint8_t* type = bytes.data() + at + 4;
        const std::uint8_t* data = type + 4;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length < 13)
                return nullptr;
            width = GetU32(data);
            height = GetU32(data + 4);
            if (data[8] != 8 || data[10] != 0 || data[11] != 0 || data[12] != 0)
                return nullptr;
            colourType = data[9];
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // One compressed stream may be spread over several chunks, so it is joined before
            // inflating.
            z.insert(z.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + length;
    }
    // The colour type is still -1 if no header was found. Limiting the sides first also bounds the
    // size below: 32767 x 32767 RGBA needs 4294737923 bytes, which still fits in 32 bits.
    if ((colourType != 2 && colourType != 6) || width == 0 || height == 0 ||
        width > static_cast<std::uint32_t>(kMaxBitmapSide) ||
        height > static_cast<std::uint32_t>(kMaxBitmapSide))
        return nullptr;
    const std::size_t channels = colourType == 6 ? 4 : 3;
    const std::size_t stride = width * channels;
    const std::size_t expected = height * (stride + 1);
    std::vector<std::uint8_t> raw;
    // The expected size serves as the limit and as an exact requirement, so that each row read
    // below is complete.
    if (!Inflate(z, raw, expected) || raw.size() != expected)
        return nullptr;
    auto bitmap = CreateBitmap(static_cast<int>(width), static_cast<int>(height), 32);
    if (!bitmap)
        return nullptr;
    // The row above the first one counts as zeros.
    std::vector<std::uint8_t> prior(stride, 0);
    std::vector<std::uint8_t> line(stride, 0);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* src = raw.data() + y * (stride + 1);
        const int filter = src[0];
        for (std::size_t i = 0; i < stride; ++i) {
            // Neighbours are taken from bytes already restored, one whole pixel to the left, so
            // red is predicted from red.
            const int a = i >= channels ? line[i - channels] : 0;
            const int b = prior[i];
            const int c = i >= channels ? prior[i - channels] : 0;
            int v = src[1 + i];
            switch (filter) {
            case 0:
                break;
            case 1:
                v += a;
                break;
            case 2:
                v += b;
                break;
            case 3:
                v += (a + b) / 2;
                break;
            case 4:
                v += Paeth(a, b, c);
                break;
            default:
                return nullptr;
            }
            // Filters work modulo 256, so 200 + 100 = 300 is stored as 44.
            line[i] = static_cast<std::uint8_t>(v);
        }
        std::uint32_t* row = bitmap->Bits() + y * width;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* p = line.data() + x * channels;
            row[x] = 0xFF000000u | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        }
        // The finished row becomes the one above; the old buffer is fully overwritten by the next
        // row.
        prior.swap(line);
    }
    return bitmap;
}

// Replaces an existing file. The result is false when the file cannot be opened or the write
// fails.
bool WritePng(const Bitmap& bitmap, const std::string& path) {
    const std::vector<std::uint8_t> bytes = EncodePng(bitmap);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// Empty both when the file cannot be opened and when its content cannot be decoded.
std::unique_ptr<Bitmap> ReadPng(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    return DecodePng(bytes);
}

} // namespace gdi
