#include <Platform/UI/Appearance.h>

namespace sv {

Appearance& Appearance::shared()
{
    static Appearance appearance;
    return appearance;
}

Appearance::Bar& Appearance::navigationBar(const QString& containerClassName)
{
    return m_navigationBars[containerClassName];
}

Appearance::Bar& Appearance::toolbar(const QString& containerClassName)
{
    return m_toolbars[containerClassName];
}

Appearance::Bar Appearance::resolve(const QHash<QString, Bar>& table, const QString& containerClassName)
{
    Bar result = table.value(QString());
    if (containerClassName.isEmpty() || !table.contains(containerClassName))
        return result;
    const Bar& scoped = table[containerClassName];
    if (scoped.backgroundImage)
        result.backgroundImage = scoped.backgroundImage;
    if (scoped.shadowImage)
        result.shadowImage = scoped.shadowImage;
    if (scoped.barTintColor)
        result.barTintColor = scoped.barTintColor;
    if (scoped.tintColor)
        result.tintColor = scoped.tintColor;
    return result;
}

Appearance::Bar Appearance::resolvedNavigationBar(const QString& containerClassName) const
{
    return resolve(m_navigationBars, containerClassName);
}

Appearance::Bar Appearance::resolvedToolbar(const QString& containerClassName) const
{
    return resolve(m_toolbars, containerClassName);
}

void Appearance::reset()
{
    *this = Appearance();
}

} // namespace sv
