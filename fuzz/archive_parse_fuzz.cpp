// libdsk's archive readers and kova's glue around them, in this process and
// without the jail, for speed: what the jailed child does, then the parent's
// decoding of that answer, which must take every answer an honest child
// gives. A crash in libdsk here is libdsk's, which the jail turns into a
// damaged archive: scripts/fuzz.sh runs this harness with libFuzzer's fork
// mode, keeps going past such crashes, and checks each through the archive
// harness (the jail) before it goes to fuzz/regressions/archive/.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "tools/images/archive_answer.h"
#include "tools/images/archive_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    for (const tools::ArchiveKinds kinds :
         {tools::ArchiveKinds::Marked, tools::ArchiveKinds::Headerless}) {
        const std::vector<uint8_t> answer = tools::UnjailedArchiveAnswer(bytes, kinds);
        if (!tools::DecodeArchiveAnswer(answer))
            fuzz::OracleFailed("the parent refuses an answer the reader gave honestly");
    }
    return 0;
}
