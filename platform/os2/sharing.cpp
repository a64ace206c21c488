/*
 * Keeps one list of the sharing modes in force and tests each new open against it. AcquireShare
 * decodes the mode, compares it with the entries of the same key and links the new entry, all but
 * the decoding under one lock. The hold it returns unlinks the entry when destroyed.
 */
#include "platform/os2/sharing.h"

#include <list>
#include <mutex>

namespace os2::detail {

class ShareEntry {
public:
    std::string key;
    bool reads = false, writes = false, deniesRead = false, deniesWrite = false;
    bool listed = false;
    std::list<ShareEntry*>::iterator self;
    ~ShareEntry();
};

namespace {

std::mutex& shareMutex = *new std::mutex;  // never destroyed: open files may outlive statics
std::list<ShareEntry*>& entries = *new std::list<ShareEntry*>;

void Decode(USHORT mode, bool& reads, bool& writes, bool& deniesRead, bool& deniesWrite) {
    USHORT access = mode & 0x7;
    reads = access == 0 || access == 2;
    writes = access == 1 || access == 2;
    // 0x10 denies both reading and writing, 0x20 writing, 0x30 reading, and 0x40 nothing.
    USHORT share = mode & 0x70;
    deniesRead = share == 0x10 || share == 0x30;
    deniesWrite = share == 0x10 || share == 0x20;
}

}  // namespace

ShareEntry::~ShareEntry() {
    // A refused entry was never linked, so its iterator must not be used.
    if (!listed) return;
    std::lock_guard lock(shareMutex);
    entries.erase(self);
}

void ShareRelease::operator()(ShareEntry* entry) const { delete entry; }

bool ValidShareMode(USHORT openMode) {
    USHORT share = openMode & 0x70;
    return share >= 0x10 && share <= 0x40;
}

ShareHold AcquireShare(const std::string& key, USHORT openMode) {
    ShareHold entry(new ShareEntry);
    entry->key = key;
    Decode(openMode, entry->reads, entry->writes, entry->deniesRead, entry->deniesWrite);
    std::lock_guard lock(shareMutex);
    for (const ShareEntry* other : entries) {
        if (other->key != key) continue;
        if ((entry->reads && other->deniesRead) || (entry->writes && other->deniesWrite) ||
            (other->reads && entry->deniesRead) || (other->writes && entry->deniesWrite))
            return nullptr;
    }
    entries.push_front(entry.get());
    entry->self = entries.begin();
    entry->listed = true;
    return entry;
}

}  // namespace os2::detail
