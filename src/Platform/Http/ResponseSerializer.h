#pragma once

#include <Platform/Http/HTTPURLResponse.h>
#include <Platform/Http/HttpError.h>

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

namespace sv {

// Turns a reply into the object a request-operation manager hands its caller: parsed JSON
// (QVariantMap / QVariantList / scalars; an empty body gives an invalid QVariant), a QImage,
// or the raw bytes. Replies outside 200-299, or with a content type the serializer does not
// take, are failures.
class ResponseSerializer {
public:
    enum class Kind { JSON, Image, Raw };

    [[nodiscard]] static ResponseSerializer json();
    [[nodiscard]] static ResponseSerializer image();
    [[nodiscard]] static ResponseSerializer raw();

    struct Result {
        QVariant object;
        std::optional<Error> error;
    };
    [[nodiscard]] Result responseObjectForResponse(
        const std::optional<HTTPURLResponse>& response, const QByteArray& data) const;

    [[nodiscard]] Kind kind() const { return m_kind; }
    // Content types accepted (empty: any). A reply without a content type is accepted.
    QSet<QString> acceptableContentTypes;

private:
    explicit ResponseSerializer(Kind kind)
        : m_kind(kind)
    {
    }
    Kind m_kind;
};

// The error domain of replies a serializer rejects.
inline constexpr const char* kResponseSerializationErrorDomain = "net.skyvane.http.serialization";

} // namespace sv
