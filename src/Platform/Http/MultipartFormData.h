#pragma once

#include <QByteArray>
#include <QString>

namespace sv {

// The body of a multipart/form-data POST, built part by part.
class MultipartFormData {
public:
    MultipartFormData();

    void appendPartWithFormData(const QByteArray& data, const QString& name);
    void appendPartWithFileData(
        const QByteArray& data, const QString& name, const QString& fileName, const QString& mimeType);

    [[nodiscard]] QByteArray body() const;
    [[nodiscard]] QByteArray contentType() const;
    [[nodiscard]] const QByteArray& boundary() const { return m_boundary; }

private:
    void appendPart(const QByteArray& headers, const QByteArray& data);
    QByteArray m_boundary;
    QByteArray m_parts;
};

} // namespace sv
