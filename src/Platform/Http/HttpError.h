#pragma once

#include <QString>
#include <QVariantMap>

namespace sv {

// An error in the manner of the phone platform's: a domain, a code and a description.
struct Error {
    QString domain;
    qint64 code = 0;
    QString localizedDescription;
    QVariantMap userInfo;

    [[nodiscard]] bool isCancellation() const;
};

// The URL loading system's error domain and the codes this platform produces.
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
enum class URLErrorCode : qint64 {
    Unknown = -1,
    Cancelled = -999,
    BadURL = -1000,
    TimedOut = -1001,
    UnsupportedURL = -1002,
    CannotFindHost = -1003,
    CannotConnectToHost = -1004,
    NetworkConnectionLost = -1005,
    BadServerResponse = -1011,
    CannotDecodeContentData = -1016,
    SecureConnectionFailed = -1200,
    ServerCertificateUntrusted = -1202,
    CannotCreateFile = -3000,
};

[[nodiscard]] Error urlError(URLErrorCode code, const QString& description = {});

} // namespace sv
