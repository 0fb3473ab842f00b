#include <Platform/Device/DeviceInfo.h>

#include <sys/utsname.h>

namespace sv {

QString DeviceInfo::deviceName()
{
    struct utsname system { };
    if (uname(&system) != 0)
        return {};
    return QString::fromUtf8(system.machine);
}

} // namespace sv
