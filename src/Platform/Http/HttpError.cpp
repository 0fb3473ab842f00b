#include <Platform/Http/HttpError.h>

namespace sv {

bool Error::isCancellation() const
{
    return domain == QLatin1String(kURLErrorDomain) && code == qint64(URLErrorCode::Cancelled);
}

Error urlError(URLErrorCode code, const QString& description)
{
    QString text = description;
    if (text.isEmpty()) {
        switch (code) {
        case URLErrorCode::Cancelled:
            text = QStringLiteral("cancelled");
            break;
        case URLErrorCode::BadURL:
            text = QStringLiteral("unsupported URL");
            break;
        case URLErrorCode::TimedOut:
            text = QStringLiteral("The request timed out.");
            break;
        case URLErrorCode::CannotFindHost:
            text = QStringLiteral("A server with the specified hostname could not be found.");
            break;
        case URLErrorCode::CannotConnectToHost:
            text = QStringLiteral("Could not connect to the server.");
            break;
        case URLErrorCode::NetworkConnectionLost:
            text = QStringLiteral("The network connection was lost.");
            break;
        case URLErrorCode::BadServerResponse:
            text = QStringLiteral("The server returned an unacceptable response.");
            break;
        case URLErrorCode::SecureConnectionFailed:
            text = QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
            break;
        default:
            text = QStringLiteral("An unknown error occurred.");
            break;
        }
    }
    return Error { QString::fromLatin1(kURLErrorDomain), qint64(code), text, {} };
}

} // namespace sv
