// An environment and a machine for drive-table tests.
#pragma once

#include "platform/media/drive_table.h"

#include <map>
#include <set>

namespace media::testing {

// The map is moved into the returned function, which therefore stays usable after the caller's
// temporary is gone. An unset name gives nullopt, distinct from an empty value.
inline Environment EnvOf(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// Answers come only from the two constructor arguments, so results do not depend on the machine
// running the tests.
class FakeHost final : public HostDrives {
public:
    FakeHost(std::set<std::string> nodes, std::vector<std::string> usb)
        : nodes_(std::move(nodes)), usb_(std::move(usb)) {}
    bool IsBlockDevice(const std::string& path) const override { return nodes_.count(path) != 0; }
    std::vector<std::string> UsbFloppies() const override { return usb_; }

private:
    std::set<std::string> nodes_;
    std::vector<std::string> usb_;
};

inline const FakeHost& NoHostDrives() {
    static const FakeHost none({}, {});
    return none;
}

}  // namespace media::testing
