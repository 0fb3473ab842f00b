#pragma once

#include <QDebug>
#include <QHashFunctions>
#include <QList>

#include <compare>

namespace sv {

// A row of a table or an item of a collection: its section and its position in the section.
struct IndexPath {
    int section = 0;
    int index = 0;

    constexpr IndexPath() = default;
    constexpr IndexPath(int section, int index)
        : section(section)
        , index(index)
    {
    }
    [[nodiscard]] static constexpr IndexPath forRow(int row, int section) { return { section, row }; }
    [[nodiscard]] static constexpr IndexPath forItem(int item, int section) { return { section, item }; }

    [[nodiscard]] constexpr int row() const { return index; }
    [[nodiscard]] constexpr int item() const { return index; }

    friend constexpr auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

inline size_t qHash(const IndexPath& path, size_t seed = 0) noexcept
{
    return qHashMulti(seed, path.section, path.index);
}

inline QDebug operator<<(QDebug debug, const IndexPath& path)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "IndexPath(" << path.section << ", " << path.index << ')';
    return debug;
}

} // namespace sv

Q_DECLARE_TYPEINFO(sv::IndexPath, Q_PRIMITIVE_TYPE);
