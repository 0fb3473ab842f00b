#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// The hashes every deterministic draw of the service is made from: the simulation and the replies
// built on it call the same functions, so that one seed gives one world.
namespace refsvc::hash {

[[nodiscard]] inline quint64 splitmix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

[[nodiscard]] inline quint64 mix(quint64 seed, quint64 a, quint64 b = 0, quint64 c = 0)
{
    return splitmix(splitmix(splitmix(splitmix(seed) ^ a) ^ b) ^ c);
}

// A hash of a text that is the same in every run (Qt's qHash is seeded per process).
[[nodiscard]] inline quint64 ofText(QByteArrayView text)
{
    quint64 h = 0xCBF29CE484222325ull;
    for (const char c : text)
        h = (h ^ quint64(quint8(c))) * 0x100000001B3ull;
    return splitmix(h);
}

// A draw in [0, 1) from a hash.
[[nodiscard]] inline double unit(quint64 h)
{
    return double(h >> 11) * (1.0 / 9007199254740992.0);
}

} // namespace refsvc::hash
