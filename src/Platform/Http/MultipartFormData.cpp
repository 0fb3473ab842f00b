#include <Platform/Http/MultipartFormData.h>

#include <QRandomGenerator>

namespace sv {

namespace {

// Quotes are the one character a form-data name cannot carry as it is.
QByteArray quoted(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

} // namespace

MultipartFormData::MultipartFormData()
{
    m_boundary = "Boundary+" + QByteArray::number(QRandomGenerator::global()->generate64(), 16).toUpper();
}

void MultipartFormData::appendPart(const QByteArray& headers, const QByteArray& data)
{
    m_parts += "--" + m_boundary + "\r\n" + headers + "\r\n" + data + "\r\n";
}

void MultipartFormData::appendPartWithFormData(const QByteArray& data, const QString& name)
{
    appendPart("Content-Disposition: form-data; name=" + quoted(name) + "\r\n", data);
}

void MultipartFormData::appendPartWithFileData(
    const QByteArray& data, const QString& name, const QString& fileName, const QString& mimeType)
{
    appendPart("Content-Disposition: form-data; name=" + quoted(name) + "; filename=" + quoted(fileName) + "\r\n"
            + "Content-Type: " + mimeType.toLatin1() + "\r\n",
        data);
}

QByteArray MultipartFormData::body() const
{
    return m_parts + "--" + m_boundary + "--\r\n";
}

QByteArray MultipartFormData::contentType() const
{
    return "multipart/form-data; boundary=" + m_boundary;
}

} // namespace sv
