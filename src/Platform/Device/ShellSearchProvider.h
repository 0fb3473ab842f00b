#pragma once

#include <Platform/Device/SearchableIndex.h>

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace sv {

// The desktop search's view of the application's searchable index: GNOME Shell's
// "org.gnome.Shell.SearchProvider2" interface on the session bus. The shell asks it for the
// items matching what the user types and for their titles and descriptions; a chosen item goes
// to the activate handler, a search the user takes into the application to the launch-search handler.
class ShellSearchProvider : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")
public:
    static constexpr const char* kInterface = "org.gnome.Shell.SearchProvider2";
    static constexpr const char* kObjectPath = "/net/tarnwick/Skyvane/SearchProvider";
    static constexpr const char* kBusName = "net.tarnwick.Skyvane.SearchProvider";
    // The shell shows no more than a handful; a long list only costs the bus.
    static constexpr int kMaximumResults = 20;

    using ActivateHandler = std::function<void(const SearchableItem& item)>;
    using LaunchSearchHandler = std::function<void(const QStringList& terms)>;

    // `index` is borrowed and must outlive the provider.
    explicit ShellSearchProvider(SearchableIndex& index, QObject* parent = nullptr);
    ~ShellSearchProvider() override;

    void setActivateHandler(ActivateHandler activate) { m_activate = std::move(activate); }
    void setLaunchSearchHandler(LaunchSearchHandler launch) { m_launch = std::move(launch); }
    // Icon name given with every result (the application's installed icon).
    void setIconName(const QString& name) { m_iconName = name; }

    // Puts the object on `connection` and asks for the well-known name. With `replace` it takes
    // the name from a holder that allows it (a provider started by the bus while the
    // application was closed); when `allowReplacement`, a later one may take it in turn.
    // False when the object could not be registered; the name is best effort.
    bool registerOn(QDBusConnection connection, const QString& busName, bool replace, bool allowReplacement);
    [[nodiscard]] bool ownsBusName() const { return m_ownsName; }

public slots:
    QStringList GetInitialResultSet(const QStringList& terms);
    QStringList GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms);
    QList<QVariantMap> GetResultMetas(const QStringList& identifiers);
    void ActivateResult(const QString& identifier, const QStringList& terms, uint timestamp);
    void LaunchSearch(const QStringList& terms, uint timestamp);

signals:
    // Every call from the shell, so that a provider started only for the shell can tell when
    // it has been idle long enough.
    void used();
    // Another process took the well-known name.
    void busNameLost();

private slots:
    void nameLost(const QString& name);

private:
    SearchableIndex& m_index;
    ActivateHandler m_activate;
    LaunchSearchHandler m_launch;
    QString m_iconName;
    QString m_busName;
    QDBusConnection m_connection;
    bool m_registered = false;
    bool m_ownsName = false;
};

} // namespace sv
