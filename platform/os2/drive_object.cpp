// Drives opened for direct access: the category 8 controls onto the media
// layer's drive, and the CD-ROM driver's drive-letter query.
#include <cstdio>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "encoding/byte_order.h"
#include "platform/media/drive.h"
#include "platform/os2/device_control.h"
#include "platform/os2/device_params_packet.h"
#include "platform/os2/doscalls.h"
#include "platform/os2/drives.h"
#include "platform/os2/open_object.h"

namespace os2::detail {
namespace {

// Handles opened on one drive object share its device: the first open opens
// it, the last close closes it (an alias letter shares its drive's object).
std::mutex& openMutex = *new std::mutex;  // never destroyed, like the handle table
std::map<const media::Drive*, int>& openCounts = *new std::map<const media::Drive*, int>;

struct TrackLayoutView {
    BYTE command;
    USHORT head, cylinder, firstSector, count;
    const BYTE* table;
    USHORT Number(std::size_t k) const { return encoding::GetU16(table + TRACK_LAYOUT_ENTRY * k); }
    USHORT Size(std::size_t k) const {
        return encoding::GetU16(table + TRACK_LAYOUT_ENTRY * k + 2);
    }
};

TrackLayoutView ReadLayout(const BYTE* parms) {
    encoding::ByteReader in(parms);
    TrackLayoutView v{};
    v.command = in.U8();
    v.head = in.U16();
    v.cylinder = in.U16();
    v.firstSector = in.U16();
    v.count = in.U16();
    v.table = parms + TRACK_LAYOUT_HEADER;
    return v;
}

class DriveObject : public OpenObject {
public:
    DriveObject(char letter, std::shared_ptr<media::Drive> drive, bool readOnly)
        : letter_(letter), drive_(std::move(drive)), readOnly_(readOnly) {}
    ~DriveObject() override { Close(); }

    char Letter() const override { return letter_; }

    USHORT Close() override {
        if (!drive_) return NO_ERROR;
        std::shared_ptr<media::Drive> drive = std::move(drive_);
        std::lock_guard lock(openMutex);
        if (--openCounts[drive.get()] > 0) return NO_ERROR;
        openCounts.erase(drive.get());
        return drive->Close();
    }

    USHORT DevIOCtl(void* data, void* parms, USHORT function, USHORT category) override {
        if (category != IOCTL_DISK) return ERROR_INVALID_CATEGORY;
        if (!drive_) return ERROR_INVALID_HANDLE;
        BYTE* d = static_cast<BYTE*>(data);
        const BYTE* p = static_cast<const BYTE*>(parms);
        if (!p || !d) return ERROR_INVALID_PARAMETER;
        switch (function) {
            case DSK_LOCKDRIVE:
                return drive_->Lock();
            case DSK_UNLOCKDRIVE:
                return drive_->Unlock();
            case DSK_BLOCKREMOVABLE: {
                bool removable = true;
                USHORT rc = drive_->QueryRemovable(removable);
                if (rc == NO_ERROR) d[0] = removable ? 0 : 1;
                return rc;
            }
            case DSK_GETLOGICALMAP: {
                // The source writes the answer where its drive does: the
                // table's drives only on success, so a failure keeps the preset.
                std::uint8_t answer = d[0];
                USHORT rc = Drives()->LogicalMap(letter_, answer);
                d[0] = answer;
                return rc;
            }
            case DSK_SETDEVICEPARAMS:
                if (p[0] > SETPARAMS_MEDIUM) return ERROR_INVALID_PARAMETER;
                return drive_->SetParams(static_cast<media::SetCommand>(p[0]),
                                         UnpackDriveParams(d));
            case DSK_GETDEVICEPARAMS: {
                media::DriveParams params;
                USHORT rc;
                if (p[0] == GETPARAMS_RECOMMENDED) rc = drive_->GetDefaultParams(params);
                else if (p[0] == GETPARAMS_MEDIUM) rc = drive_->GetMediumParams(params);
                else return ERROR_INVALID_PARAMETER;
                if (rc == NO_ERROR) PackDriveParams(params, d);
                return rc;
            }
            // A handle opened for reading only changes nothing on the medium.
            case DSK_WRITETRACK:
                return readOnly_ ? ERROR_ACCESS_DENIED : Transfer(ReadLayout(p), d, true);
            case DSK_READTRACK:
                return Transfer(ReadLayout(p), d, false);
            case DSK_FORMATVERIFY:
                return readOnly_ ? ERROR_ACCESS_DENIED : Format(p);
            default:
                return ERROR_INVALID_FUNCTION;
        }
    }

private:
    // The sectors of the layout's table from its first entry on. A layout that
    // says it holds consecutive sectors goes to the drive as one transfer;
    // otherwise each sector is its own transfer, in table order.
    USHORT Transfer(const TrackLayoutView& v, BYTE* data, bool write) {
        std::size_t offset = 0;
        auto move = [&](USHORT sector, USHORT count, std::size_t bytes) -> USHORT {
            USHORT rc = write ? drive_->WriteTrack(v.cylinder, v.head, sector, count,
                                                   std::span<const BYTE>(data + offset, bytes))
                              : drive_->ReadTrack(v.cylinder, v.head, sector, count,
                                                  std::span<BYTE>(data + offset, bytes));
            offset += bytes;
            return rc;
        };
        if (v.count == 0) return NO_ERROR;
        if (v.command & 1) {
            std::size_t bytes = 0;
            for (std::size_t k = v.firstSector; k < std::size_t{v.firstSector} + v.count; ++k)
                bytes += v.Size(k);
            return move(v.Number(v.firstSector), v.count, bytes);
        }
        for (std::size_t k = v.firstSector; k < std::size_t{v.firstSector} + v.count; ++k)
            if (USHORT rc = move(v.Number(k), 1, v.Size(k)); rc != NO_ERROR) return rc;
        return NO_ERROR;
    }

    USHORT Format(const BYTE* parms) {
        encoding::ByteReader in(parms);
        in.U8();  // command
        USHORT head = in.U16();
        USHORT cylinder = in.U16();
        in.U16();  // reserved
        USHORT count = in.U16();
        // Kept between calls: formatting a track allocates nothing once the list
        // has grown to a track's sectors.
        thread_local std::vector<media::SectorId> ids;
        ids.resize(count);
        for (auto& id : ids) {
            id.cylinder = in.U8();
            id.head = in.U8();
            id.sector = in.U8();
            id.sizeCode = in.U8();
        }
        return drive_->FormatTrack(cylinder, head, ids);
    }

    char letter_;
    std::shared_ptr<media::Drive> drive_;
    bool readOnly_;
};

class CdRomDriverObject : public OpenObject {
public:
    USHORT DevIOCtl(void* data, void*, USHORT function, USHORT category) override {
        if (category != IOCTL_CDROMDISK2) return ERROR_INVALID_CATEGORY;
        if (function != CDROMDISK2_DRIVELETTERS) return ERROR_INVALID_FUNCTION;
        if (!data) return ERROR_INVALID_PARAMETER;
        std::vector<char> letters = Drives()->CdRomLetters();
        encoding::ByteWriter out(static_cast<BYTE*>(data));
        out.U16(static_cast<USHORT>(letters.size()));
        out.U16(letters.empty() ? 0 : static_cast<USHORT>(letters.front() - 'A'));
        return NO_ERROR;
    }
};

// A drive that refuses to be used says why on standard error, once for each line; the
// restorer shows the code in its log.
void ReportRefusal(media::Drive& drive, USHORT rc) {
    if (rc != ERROR_INVALID_DRIVE && rc != ERROR_ACCESS_DENIED) return;
    static std::string reported;
    const std::string line = drive.Refusal();
    if (line.empty() || line == reported) return;
    reported = line;
    std::fprintf(stderr, "kova: %s\n", line.c_str());
}

}  // namespace

USHORT OpenDrive(char letter, USHORT openMode, std::shared_ptr<OpenObject>& object) {
    std::shared_ptr<media::Drive> drive = Drives()->At(letter);
    if (drive->Kind() == media::DriveKind::kNone) return ERROR_INVALID_DRIVE;
    {
        std::lock_guard lock(openMutex);
        int& count = openCounts[drive.get()];
        if (count == 0) {
            USHORT rc = drive->Open();
            // A diskette drive without a diskette cannot be opened for direct
            // access: there is no medium to take the parameters from.
            if (rc == NO_ERROR && drive->Kind() == media::DriveKind::kDiskette &&
                drive->QueryPresence() == ERROR_NOT_READY) {
                drive->Close();
                rc = ERROR_NOT_READY;
            }
            if (rc != NO_ERROR) {
                openCounts.erase(drive.get());
                ReportRefusal(*drive, rc);
                return rc;
            }
        }
        ++count;
    }
    bool readOnly = (openMode & 0x7) == OPEN_ACCESS_READONLY;
    object = std::make_shared<DriveObject>(letter, std::move(drive), readOnly);
    return NO_ERROR;
}

USHORT OpenCdRomDriver(std::shared_ptr<OpenObject>& object) {
    if (Drives()->CdRomLetters().empty()) return ERROR_OPEN_FAILED;  // no CD-ROM driver loaded
    object = std::make_shared<CdRomDriverObject>();
    return NO_ERROR;
}

}  // namespace os2::detail
