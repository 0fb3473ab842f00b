#include <ViewControllers/ListView/TextOrder.h>

namespace TextOrder {

namespace {
bool isPlainASCII(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}
} // namespace

QString sortKey(const QString& text)
{
    return isPlainASCII(text) ? text : text.normalized(QString::NormalizationForm_C);
}

int compareKeys(const QString& a, const QString& b)
{
    return QStringView(a).compare(QStringView(b), Qt::CaseSensitive);
}

bool less(const QString& a, const QString& b)
{
    return lessKeys(sortKey(a), sortKey(b));
}

} // namespace TextOrder
