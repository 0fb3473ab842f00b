#pragma once

namespace sv {

// The device families the application was written for. A desktop window plays the tablet;
// started with `--idiom phone`, or narrower than a phone, it plays the phone.
enum class UserInterfaceIdiom { Phone, Pad };

enum class SizeClass { Unspecified, Compact, Regular };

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
