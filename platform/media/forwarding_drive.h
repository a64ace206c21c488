// Base of the drives that wrap another one (aliases, flags, faults, the log): every operation
// goes to the inner drive unless a wrapper overrides it.
#pragma once

#include "platform/media/drive.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace media {

// Names of the operations, as the media log writes them and faults files name them.
namespace op {
// These texts begin the lines of the media log, so changing one changes the log's format.
inline constexpr std::string_view kOpen = "open";
inline constexpr std::string_view kClose = "close";
inline constexpr std::string_view kLock = "lock";
inline constexpr std::string_view kUnlock = "unlock";
inline constexpr std::string_view kRemovable = "removable";
inline constexpr std::string_view kPresence = "presence";
inline constexpr std::string_view kWriteProtected = "writeprotected";
inline constexpr std::string_view kGetDefault = "getdefault";
inline constexpr std::string_view kGetMedium = "getmedium";
inline constexpr std::string_view kFormat = "format";
inline constexpr std::string_view kWrite = "write";
inline constexpr std::string_view kRead = "read";
std::string_view SetParamsName(SetCommand command);  // setparams0, setparams1, setparams2
}  // namespace op

// Calls go through Drive's virtual methods, so wrappers can be stacked, and one that overrides a
// method changes that answer alone. The inner drive must not be null: every method dereferences it
// unchecked.
class ForwardingDrive : public Drive {
public:
    explicit ForwardingDrive(std::shared_ptr<Drive> inner) : inner_(std::move(inner)) {}

    DriveKind Kind() const override { return inner_->Kind(); }
    // Forwarded so that a wrapper around an alias still names the owner: a logging drive over an
    // alias of A answers A.
    std::optional<char> AliasOf() const override { return inner_->AliasOf(); }
    Code Open() override { return inner_->Open(); }
    Code Close() override { return inner_->Close(); }
    Code Lock() override { return inner_->Lock(); }
    Code Unlock() override { return inner_->Unlock(); }
    Code QueryRemovable(bool& removable) override { return inner_->QueryRemovable(removable); }
    Code QueryPresence() override { return inner_->QueryPresence(); }
    // Drive has a body of its own for this method, as for AliasOf and Refusal, since StandInDrive
    // overrides none of them. Without the forward a wrapper would compile and give Drive's answer
    // instead of the inner drive's.
    Code QueryWriteProtected(bool& writeProtected) override {
        return inner_->QueryWriteProtected(writeProtected);
    }
    std::string Refusal() override { return inner_->Refusal(); }
    Code GetDefaultParams(DriveParams& out) override { return inner_->GetDefaultParams(out); }
    Code GetMediumParams(DriveParams& out) override { return inner_->GetMediumParams(out); }
    Code SetParams(SetCommand command, const DriveParams& params) override {
        return inner_->SetParams(command, params);
    }
    Code FormatTrack(std::uint16_t cylinder, std::uint16_t head,
                     std::span<const SectorId> sectors) override {
        return inner_->FormatTrack(cylinder, head, sectors);
    }
    Code WriteTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                    std::uint16_t count, std::span<const std::uint8_t> data) override {
        return inner_->WriteTrack(cylinder, head, firstSector, count, data);
    }
    Code ReadTrack(std::uint16_t cylinder, std::uint16_t head, std::uint16_t firstSector,
                   std::uint16_t count, std::span<std::uint8_t> data) override {
        return inner_->ReadTrack(cylinder, head, firstSector, count, data);
    }

protected:
    // An override reaches the wrapped drive through this; calling its own method of the same name
    // would recurse without end. The reference is good as long as the wrapper lives.
    Drive& inner() { return *inner_; }

private:
    // Shared ownership lets an owner's drive and its aliases hold the same object, which lives
    // until the last holder is gone.
    std::shared_ptr<Drive> inner_;
};

}  // namespace media
