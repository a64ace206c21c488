// The stub's own copy of the self-restoring file's constants.
#pragma once

#include <cstdint>

namespace stub {

// ImageOffset and the password base offset as the slot holds them now (the
// builder rewrites the slot in every file it makes).
uint32_t SlotImageOffset();
uint32_t SlotPasswordBaseOffset();

}  // namespace stub
