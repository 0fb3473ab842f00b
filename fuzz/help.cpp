// The help reply's payload: an index of sections and pages, nested to any depth.

#include "FuzzEntry.h"

#include <MenuAndAccount/TARNHelpElement.h>

namespace {

// What the help screens read of the tree: every title, every section's items, every address.
int walk(const QList<TARNHelpElement::Pointer>& elements, int depth)
{
    int count = 0;
    for (const auto& element : elements) {
        if (!element)
            __builtin_trap();
        (void)element->title.size();
        if (element->kind() == TARNHelpElement::Kind::Section)
            count += walk(static_cast<const TARNHelpSectionElement&>(*element).content, depth + 1);
        else if (element->kind() == TARNHelpElement::Kind::Page)
            (void)static_cast<const TARNHelpPageElement&>(*element).URL.toString();
        ++count;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QVariant payload = fuzz::json(data, size);
    if (const auto index = TARNHelpParser::parseHelpIndex(payload))
        walk(index->sections, 0);
    if (const auto contents = TARNHelpParser::parseHelpContents(payload))
        walk(*contents, 0);
    return 0;
}
