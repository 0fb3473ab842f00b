#include <MenuAndAccount/TARNHelpElement.h>

#include <Platform/Foundation/Values.h>

namespace TARNHelpParser {

namespace {
// Deeper than any help document needs; a reply nested beyond it is cut there.
constexpr int kMaximumDepth = 32;

std::optional<QList<TARNHelpElement::Pointer>> parseContents(const QVariant& contents, int depth)
{
    if (contents.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<TARNHelpElement::Pointer> elements;
    if (depth > kMaximumDepth)
        return elements;
    for (const QVariant& item : contents.toList()) {
        const QVariantMap fields = item.toMap();
        const QVariant type = fields.value(QStringLiteral("type"));
        const QVariant content = fields.value(QStringLiteral("content"));
        if (sv::isNil(type) || sv::isNil(content))
            continue;
        const QString title = sv::stringValue(fields.value(QStringLiteral("title")));
        if (type.toString() == QLatin1String("SECTION")) {
            auto section = std::make_shared<TARNHelpSectionElement>();
            section->title = title;
            section->content = parseContents(content, depth + 1).value_or(QList<TARNHelpElement::Pointer>());
            elements.append(section);
        } else if (type.toString() == QLatin1String("PAGE")) {
            auto page = std::make_shared<TARNHelpPageElement>();
            page->title = title;
            page->URL = QUrl(sv::stringValue(content), QUrl::StrictMode);
            elements.append(page);
        }
    }
    return elements;
}
} // namespace

std::shared_ptr<TARNHelpIndexElement> parseHelpIndex(const QVariant& payload)
{
    const QVariantMap fields = payload.toMap();
    if (fields.value(QStringLiteral("type")).toString() != QLatin1String("INDEX"))
        return nullptr;
    auto index = std::make_shared<TARNHelpIndexElement>();
    index->sections
        = parseContents(fields.value(QStringLiteral("content")), 0).value_or(QList<TARNHelpElement::Pointer>());
    return index;
}

std::optional<QList<TARNHelpElement::Pointer>> parseHelpContents(const QVariant& contents)
{
    return parseContents(contents, 0);
}

} // namespace TARNHelpParser
