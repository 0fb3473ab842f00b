#pragma once

#include <QString>

namespace sv {

class DeviceInfo {
public:
    // The machine's hardware identifier (the "machine" field of uname, e.g. "x86_64"),
    // not the name the user gave the computer.
    [[nodiscard]] static QString deviceName();
};

} // namespace sv
