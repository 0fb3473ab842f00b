#include <ViewControllers/PlaneDetailView/DetailHelpItem.h>

#include <Platform/UI/Localization.h>

std::optional<DetailHelpItem> detailHelpItemWithTag(int tag)
{
    if (tag < int(DetailHelpItem::tas) || tag > int(DetailHelpItem::squawk))
        return std::nullopt;
    return DetailHelpItem(tag);
}

DetailHelpText detailHelpText(DetailHelpItem item)
{
    const auto text = [](const char* title, const char* body) {
        return DetailHelpText { sv::localizedString(title), sv::localizedString(body) };
    };
    switch (item) {
    case DetailHelpItem::tas:
        return text("True Airspeed",
            "The true airspeed (or TAS) of an aircraft is the speed of the aircraft relative to the airmass in which "
            "it is flying.");
    case DetailHelpItem::ias:
        return text("Indicated Airspeed",
            "Indicated airspeed (or IAS) is the airspeed read directly from the airspeed indicator on an aircraft, "
            "driven by "
            "the pitot-static system.");
    case DetailHelpItem::vertRate:
        return text("Vertical Rate",
            "The Vert Rate (or Rate of Climb) is an aircraft's vertical speed \u2013 the rate of altitude change with "
            "respect "
            "to time. It is measured in feet per minute.");
    case DetailHelpItem::selectedAlt:
        return text("Selected Altitude", "The altitude which is manually entered into the autopilot system.");
    case DetailHelpItem::rollAngle:
        return text("Roll Angle",
            "The roll angle (also known as the bank angle on a fixed-wing aircraft) indicates the amount of turn "
            "around the "
            "roll axis of an aircraft.");
    case DetailHelpItem::magHeading:
        return text("Magnetic Heading",
            "The Magnetic Heading refers to the heading of the aircraft in relation to magnetic north.");
    case DetailHelpItem::targetHeading:
        return text("Target Heading", "The heading which is manually entered into the autopilot system.");
    case DetailHelpItem::trackAngle:
        return text("Track Angle",
            "The Track Angle of an aircraft refers to the angle of travel with regards to the path travelled over "
            "ground.");
    case DetailHelpItem::mach:
        return text(
            "Mach", "Speed relative to the speed of sound where the speed of Mach 1 is equal to the speed of sound.");
    case DetailHelpItem::squawk:
        return text("Squawk", "Also known as transponder code.  This identifies the aircraft to Air Traffic control.");
    }
    return {};
}
