#include <ViewControllers/PlaneDetailView/PlaneDetailRelativeTime.h>

#include <TARNUI/RelativeTimeText.h>

namespace {

DetailTextRun run(const QString& text, const std::optional<RelativeTimeFont>& font)
{
    // A run without a font keeps the label's own: point size 0 stands for "none given".
    return font ? DetailTextRun { text, font->pointSize, font->weight } : DetailTextRun { text, 0, QFont::Normal };
}

} // namespace

DetailTextRuns relativeTimeAttributedString(const QDateTime& date, const std::optional<RelativeTimeFont>& timeFont,
    const std::optional<RelativeTimeFont>& wordFont, double now, const QStringList& preferredLanguages)
{
    const double then = date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000.0 : now;
    const RelativeTimeText text = RelativeTimeText::make(then, now, preferredLanguages);
    if (text.time.isEmpty())
        return { run(text.word, wordFont) };
    const std::optional<RelativeTimeFont> shownTimeFont
        = text.smallTime ? std::optional(RelativeTimeFont { 10, QFont::Normal }) : timeFont;
    if (text.wordFirst)
        return { run(text.word, wordFont), run(QStringLiteral(" "), wordFont), run(text.time, shownTimeFont) };
    return { run(text.time, shownTimeFont), run(QStringLiteral(" "), wordFont), run(text.word, wordFont) };
}
