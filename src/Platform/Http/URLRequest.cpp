#include <Platform/Http/URLRequest.h>

namespace sv {

void URLRequest::setValueForHTTPHeaderField(const QByteArray& value, const QByteArray& name)
{
    for (auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers.append({ name, value });
}

} // namespace sv
