#pragma once

#include <QString>

#include <optional>

// The quantities of the extended live data that carry a help button; a button's tag is the
// raw value of its item.
enum class DetailHelpItem {
    tas = 0,
    ias,
    vertRate,
    selectedAlt,
    rollAngle,
    magHeading,
    targetHeading,
    trackAngle,
    mach,
    squawk
};

struct DetailHelpText {
    QString title;
    QString text;
};

// The item of a help button's tag; none for a tag outside 0 to 9.
[[nodiscard]] std::optional<DetailHelpItem> detailHelpItemWithTag(int tag);
// The localised title and explanation of an item.
[[nodiscard]] DetailHelpText detailHelpText(DetailHelpItem item);
