#include "tests/tools/teledisk_lzh.h"

#include <algorithm>
#include <array>

#include "tests/tools/image_file_reader.h"

namespace kovatest {
namespace {

// The adaptive Huffman model of LZHUF: 314 symbols (256 literals and 58
// match lengths) at the leaves of a tree kept ordered by frequency. Nodes
// are indexes; the children of a node lie side by side, the left one at an
// even index, so a node's index parity is the bit that leads to it.
class HuffmanModel {
public:
    static constexpr int Symbols = 256 - 2 + 60;
    static constexpr int Nodes = Symbols * 2 - 1;
    static constexpr int Root = Nodes - 1;
    static constexpr unsigned MaxFrequency = 0x8000;

    HuffmanModel() {
        for (int i = 0; i < Symbols; ++i) {
            freq_[i] = 1;
            son_[i] = i + Nodes;
            parent_[i + Nodes] = i;
        }
        for (int i = 0, j = Symbols; j <= Root; i += 2, ++j) {
            freq_[j] = freq_[i] + freq_[i + 1];
            son_[j] = i;
            parent_[i] = parent_[i + 1] = j;
        }
        freq_[Nodes] = 0xFFFF;  // a sentinel that stops the search in Update
        parent_[Root] = 0;
    }

    // Appends the bits of `symbol`'s code, root first, to `out`; then the
    // model learns the symbol.
    void Encode(int symbol, std::vector<bool>& out) {
        // A leaf's position and each node's above it, up to the root: the
        // parity of each is the bit that leads there from its parent.
        const std::size_t start = out.size();
        for (int position = parent_[symbol + Nodes]; position != Root; position = parent_[position])
            out.push_back(position & 1);
        std::reverse(out.begin() + static_cast<long>(start), out.end());
        Update(symbol);
    }

private:
    void Rebuild() {
        int j = 0;
        for (int i = 0; i < Nodes; ++i) {
            if (son_[i] >= Nodes) {
                freq_[j] = static_cast<uint16_t>((freq_[i] + 1) / 2);
                son_[j] = son_[i];
                ++j;
            }
        }
        for (int i = 0, j2 = Symbols; j2 < Nodes; i += 2, ++j2) {
            const uint16_t f = freq_[j2] = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
            int k = j2 - 1;
            while (f < freq_[k]) --k;
            ++k;
            std::copy_backward(freq_.begin() + k, freq_.begin() + j2, freq_.begin() + j2 + 1);
            freq_[k] = f;
            std::copy_backward(son_.begin() + k, son_.begin() + j2, son_.begin() + j2 + 1);
            son_[k] = static_cast<int16_t>(i);
        }
        for (int i = 0; i < Nodes; ++i) {
            const int k = son_[i];
            if (k >= Nodes) parent_[k] = static_cast<int16_t>(i);
            else parent_[k] = parent_[k + 1] = static_cast<int16_t>(i);
        }
    }

    void Update(int symbol) {
        if (freq_[Root] == MaxFrequency) Rebuild();
        int c = parent_[symbol + Nodes];
        do {
            const unsigned k = ++freq_[c];
            int l = c + 1;
            if (k > freq_[l]) {
                while (k > freq_[++l]) {
                }
                --l;
                freq_[c] = freq_[l];
                freq_[l] = static_cast<uint16_t>(k);
                const int i = son_[c];
                parent_[i] = static_cast<int16_t>(l);
                if (i < Nodes) parent_[i + 1] = static_cast<int16_t>(l);
                const int j = son_[l];
                son_[l] = static_cast<int16_t>(i);
                parent_[j] = static_cast<int16_t>(c);
                if (j < Nodes) parent_[j + 1] = static_cast<int16_t>(c);
                son_[c] = static_cast<int16_t>(j);
                c = l;
            }
        } while ((c = parent_[c]) != 0);
    }

    std::array<uint16_t, Nodes + 1> freq_{};
    std::array<int16_t, Nodes> son_{};
    std::array<int16_t, Nodes + Symbols> parent_{};
};

}  // namespace

std::vector<uint8_t> TelediskAdvanced(const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> out(plain.begin(), plain.begin() + 12);
    out[0] = 't';
    out[1] = 'd';
    const uint16_t crc = Crc16Teledisk(out.data(), 10);
    out[10] = static_cast<uint8_t>(crc);
    out[11] = static_cast<uint8_t>(crc >> 8);

    HuffmanModel model;
    std::vector<bool> bits;
    for (std::size_t i = 12; i < plain.size(); ++i) model.Encode(plain[i], bits);
    bits.resize((bits.size() + 7) / 8 * 8, false);
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        for (std::size_t b = 0; b < 8; ++b) byte = static_cast<uint8_t>(byte << 1 | bits[i + b]);
        out.push_back(byte);
    }
    return out;
}

}  // namespace kovatest
