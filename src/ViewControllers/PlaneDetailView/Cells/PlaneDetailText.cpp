#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailText.h>

namespace {

constexpr const char* kRunsProperty = "detailRunsKey";

QString keyOf(const DetailTextRuns& runs)
{
    QString key;
    for (const DetailTextRun& run : runs)
        key += run.text + QLatin1Char('\x1f') + QString::number(run.pointSize) + QLatin1Char(':')
            + QString::number(int(run.weight)) + QLatin1Char('\x1e');
    return key;
}

} // namespace

sv::AttributedString attributedText(const DetailTextRuns& runs)
{
    sv::AttributedString text;
    for (const DetailTextRun& run : runs) {
        sv::TextAttributes attributes;
        if (run.pointSize > 0) {
            QFont font;
            font.setPixelSize(int(std::lround(run.pointSize)));
            font.setWeight(run.weight);
            attributes.font = font;
        }
        text.append(run.text, attributes);
    }
    return text;
}

void setAttributedTextIfChanged(sv::AttributedLabel* label, const DetailTextRuns& runs)
{
    if (!label)
        return;
    const QString key = keyOf(runs);
    if (label->property(kRunsProperty).toString() == key)
        return;
    label->setProperty(kRunsProperty, key);
    label->setAttributedText(attributedText(runs));
}
