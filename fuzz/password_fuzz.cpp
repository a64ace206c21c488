// The password derivation and check over a real restorer prefix: the stub of
// this build, prepared as kova build embeds it.
//
// Input: a length byte (password length mod 13), the first header byte, the
// password's bytes, then a check text for the label record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "image/password.h"
#include "image/ports.h"
#include "image/record_parser.h"
#include "image/restore_state.h"
#include "tools/selfrestoring/stub_file.h"

namespace {

// The restorer's own file, as the derivation reads it through ImageFile.
class MemorySource : public image::ImageSource {
public:
    explicit MemorySource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    uint16_t Read(void* buffer, uint16_t length, uint16_t& got) override {
        const std::size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        got = static_cast<uint16_t>(length < left ? length : left);
        std::memcpy(buffer, bytes_.data() + position_, got);
        position_ += got;
        return 0;
    }
    uint16_t Seek(int32_t distance, uint16_t method, uint32_t& position) override {
        const int64_t base = method == 0   ? 0
                             : method == 1 ? int64_t(position_)
                                           : int64_t(bytes_.size());
        const int64_t at = base + distance;
        if (at < 0) return 25;
        position_ = static_cast<std::size_t>(at);
        position = static_cast<uint32_t>(at);
        return 0;
    }

private:
    const std::vector<uint8_t>& bytes_;
    std::size_t position_ = 0;
};

const tools::PreparedStub& RealStub() {
    static const tools::PreparedStub stub = tools::PrepareStub(KOVA_FUZZ_STUB);
    return stub;
}

// Runs CheckPassword with `check` as the label record's check text, in a
// block of exactly its size plus the NUL the parser adds after every block.
bool CheckWithText(const std::string& password, const std::vector<uint8_t>& check,
                   const std::vector<uint8_t>& file) {
    const tools::PreparedStub& stub = RealStub();
    std::vector<char> block(3 + check.size() + 1, '\0');  // "", "", "" and the check text
    if (!check.empty()) std::memcpy(block.data() + 3, check.data(), check.size());
    char* texts[4] = {block.data(), block.data() + 1, block.data() + 2, block.data() + 3};
    image::ResetRestoreState();
    MemorySource source(file);
    image::ImageFile = &source;
    image::ImageOffset = stub.ImageOffset;
    image::PasswordBaseOffset = stub.BaseOffset;
    image::PasswordRequired = 1;
    image::LabelRecord =
        image::TextTable{block.data(), static_cast<uint32_t>(block.size() - 1), texts, 4, true};
    const bool matches = image::CheckPassword(password.c_str());
    image::LabelRecord = image::TextTable{};
    image::ImageFile = nullptr;
    return matches;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const tools::PreparedStub& stub = RealStub();
    const std::size_t length = std::min<std::size_t>(data[0] % 13, size - 2);
    std::string password(reinterpret_cast<const char*>(data + 2), length);
    for (char& c : password)
        if (c == '\0') c = ' ';
    const std::vector<uint8_t> check(data + 2 + length, data + size);
    // The prefix and the first header byte, which ends the derivation's range.
    static std::vector<uint8_t> file = [&] {
        std::vector<uint8_t> bytes = stub.Prefix;
        bytes.push_back(0);
        return bytes;
    }();
    file.back() = data[1];

    // Any check text: a check that succeeds decodes, all its characters, to
    // the password.
    if (CheckWithText(password, check, file)) {
        std::string upper = password;
        image::UpperCasePassword(upper.data());
        if (check.empty() || check[0] != upper.size() || check.size() < 1 + upper.size())
            fuzz::OracleFailed("a check text of another length matched");
        for (std::size_t i = 0; i < upper.size(); ++i)
            if (image::SubstitutionTable[check[1 + i]] != static_cast<uint8_t>(upper[i]))
                fuzz::OracleFailed("a check text that does not decode to the password matched");
    }

    // The builder's side: a derived table is a permutation without fixed
    // points, and the check text made from it matches.
    std::string upper = password;
    image::UpperCasePassword(upper.data());
    const uint32_t start = image::DerivationStart(upper.c_str(), stub.BaseOffset);
    if (upper.empty() || start > stub.ImageOffset) return 0;
    uint8_t table[256];
    const auto byteAt = [&](uint32_t offset) -> uint8_t { return file[offset]; };
    if (!image::DeriveSubstitutionTable(start, stub.ImageOffset, byteAt, table)) return 0;
    bool seen[256] = {};
    for (int v = 0; v < 256; ++v) {
        if (table[v] == v) fuzz::OracleFailed("the derived table maps a byte to itself");
        if (seen[table[v]]) fuzz::OracleFailed("the derived table is not a permutation");
        seen[table[v]] = true;
    }
    uint8_t made[image::MaxPasswordLength + 1];
    const std::size_t madeLength = image::MakeCheckText(upper.c_str(), table, made);
    if (!CheckWithText(password, std::vector<uint8_t>(made, made + madeLength), file))
        fuzz::OracleFailed("the check text made for a password does not match it");
    if (std::memcmp(image::SubstitutionTable, table, sizeof table) != 0)
        fuzz::OracleFailed("the restorers derive another table than the builder");
    return 0;
}
