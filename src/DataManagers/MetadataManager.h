#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The versioned metadata files: reference data in JSON known by a short name ("airports",
// "markers"). A copy of each ships in the bundle; replies announce newer versions in headers
// named "X-SV-" + NAME + "-METADATA-VERSION", and a newer file is downloaded from the web API
// into Application Support, its version kept in the user default "metadata-versions", and
// "net.tarnwick.metadata.didUpdate" posted. That notification carries the file's name in its
// user info under "name" (the notification centre compares objects by identity only).
class MetadataManager {
public:
    static constexpr const char* kUserDefaultsKey = "metadata-versions";
    static constexpr const char* kDidUpdateMetadataNotificationName = "net.tarnwick.metadata.didUpdate";
    static constexpr const char* kNotificationNameKey = "name";

    // What the update notification carries.
    struct DidUpdatePayload {
        QString name; // the file's name

        [[nodiscard]] QVariantMap toUserInfo() const { return { { QString::fromLatin1(kNotificationNameKey), name } }; }
        [[nodiscard]] static DidUpdatePayload fromUserInfo(const QVariantMap& userInfo)
        {
            return { userInfo.value(QString::fromLatin1(kNotificationNameKey)).toString() };
        }
    };

    [[nodiscard]] static QString userDefaultsKey() { return QString::fromLatin1(kUserDefaultsKey); }
    [[nodiscard]] static QString didUpdateMetadataNotificationName()
    {
        return QString::fromLatin1(kDidUpdateMetadataNotificationName);
    }

    // Starts the download of every file the headers announce newer than its stored version.
    // Runs on any thread: the main thread for live polls, a session's queue for NetworkManager.
    static void updateBasedOnHeaders(const QVariantMap& headers);
    // The downloaded copy when it exists and parses, otherwise the bundle copy.
    [[nodiscard]] static QVariant contentsOfFileWithNamed(const QString& name);
    // The bundle copy; a missing, unreadable or broken one stops the application.
    [[nodiscard]] static QVariant contentsOfBundleFileWithNamed(const QString& name);

    // The names whose download is in flight.
    [[nodiscard]] static QStringList fetchList();
    static void setFetchList(const QStringList& list);
    // The stored version of a name; 0 when there is none.
    [[nodiscard]] static qint64 storedVersion(const QString& name);

    // Makes NetworkManager's session delegate hand every reply's headers to updateBasedOnHeaders.
    static void installHeaderObserver();

    // Whether a name may become a file name: one or more of a-z, 0-9 and "_".
    [[nodiscard]] static bool isValidFileName(const QString& name);
};
