#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

// The help documents the service publishes, as a tree: an index of sections, sections of pages
// and further sections, pages with an address.
class TARNHelpElement {
public:
    enum class Kind { Index, Section, Page };
    using Pointer = std::shared_ptr<const TARNHelpElement>;

    virtual ~TARNHelpElement() = default;
    [[nodiscard]] virtual Kind kind() const = 0;

    QString title;
};

class TARNHelpSectionElement : public TARNHelpElement {
public:
    [[nodiscard]] Kind kind() const override { return Kind::Section; }
    // Sections and pages, in the order received.
    QList<Pointer> content;
};

class TARNHelpIndexElement : public TARNHelpElement {
public:
    [[nodiscard]] Kind kind() const override { return Kind::Index; }
    // The index's items as the service sent them: sections, and pages standing at the top.
    QList<Pointer> sections;
};

class TARNHelpPageElement : public TARNHelpElement {
public:
    [[nodiscard]] Kind kind() const override { return Kind::Page; }
    // Invalid when the service's address could not be read.
    QUrl URL;
};

namespace TARNHelpParser {

// The index of a help reply's payload; nothing unless its "type" is "INDEX".
[[nodiscard]] std::shared_ptr<TARNHelpIndexElement> parseHelpIndex(const QVariant& payload);
// The items of a "content" array; nothing when it is not an array. Items without a "type" or
// "content", or of another type, are skipped.
[[nodiscard]] std::optional<QList<TARNHelpElement::Pointer>> parseHelpContents(const QVariant& contents);

} // namespace TARNHelpParser
