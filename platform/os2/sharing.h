// Sharing modes of open files and devices within the process: an open that
// asks for access another open denies, or denies access another open has,
// fails with ERROR_SHARING_VIOLATION.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/os2/os2_types.h"

namespace os2::detail {

// An entry stays in the sharing list as long as its holder lives.
class ShareEntry;
struct ShareRelease {
    void operator()(ShareEntry* entry) const;
};
using ShareHold = std::unique_ptr<ShareEntry, ShareRelease>;

// The object's identity (file device and inode, or a device name), the open
// mode's access and sharing bits. Answers nothing when the modes conflict.
ShareHold AcquireShare(const std::string& key, USHORT openMode);

// Whether the open mode's sharing field is one of the four defined values.
bool ValidShareMode(USHORT openMode);

}  // namespace os2::detail
