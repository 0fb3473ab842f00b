#pragma once

namespace sv {

// The device families the application was written for. A desktop window plays the tablet;
// started with `--idiom phone`, or narrower than a phone, it plays the phone.
enum class UserInterfaceIdiom { Phone, Pad };

enum class SizeClass { Unspecified, Compact, Regular };

// Kept for the screens that still answer these questions; a desktop window never rotates.
enum class StatusBarStyle { Default = 0, LightContent = 1 };
enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };
// One bit per orientation, 1 << orientation: portrait, upside down and both landscapes make 30.
inline constexpr unsigned kInterfaceOrientationMaskAll = 30;

struct TraitCollection {
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Pad;
    SizeClass horizontalSizeClass = SizeClass::Regular;
    SizeClass verticalSizeClass = SizeClass::Regular;

    [[nodiscard]] bool isCompactInEitherDirection() const
    {
        return horizontalSizeClass == SizeClass::Compact || verticalSizeClass == SizeClass::Compact;
    }
    friend bool operator==(const TraitCollection&, const TraitCollection&) = default;
};

} // namespace sv
